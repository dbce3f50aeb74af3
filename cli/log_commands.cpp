// The system-log and PHY counter commands: syslog, clrsyslog, dumpsyslog,
// phyerrcnt and clrphyerrcnt. All but dumpsyslog work on one SIM.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli.h"
#include "core/api/api.h"
#include "core/diag/debug_log.h"
#include "core/diag/page_dump.h"
#include "core/discovery/handle_scan.h"
#include "core/discovery/startup.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "core/ops/element_ops.h"
#include "core/send/transport.h"
#include "core/tables/syslog.h"

namespace {

constexpr int kDefaultTolerance = 4;

// argv[2] as one SIM: "jbodN.simS".
bool parseOneSim(const char* text, int& jbod, int& sim) {
  FruListPtr frus{parseFruSpecList(text)};
  if (!frus || frus->next || frus->type != FRU_SIM || frus->first != frus->last) return false;
  jbod = frus->jbod;
  sim = frus->first;
  return true;
}

// The decimal number at the start of text; 1 when it starts with none, and
// INT_MAX when its digits go past an int (a number beyond any log).
int numberOrOne(const char* text) {
  int v = 0;
  if (parseDecimal(text, &v) > 0) return v;
  return text[0] >= '0' && text[0] <= '9' ? INT_MAX : 1;
}

// The shared start of the SIM commands: arguments, discovery, the JBOD and
// the SIM. CLI_OK with jbod and sim set, or the command's result; an absent
// SIM gives noSimResult (0: say so and give CLI_NO_FRU).
int openSim(int argc, char** argv, int& jbod, int& sim, int noSimResult = 0) {
  if (argc < 3 || !parseOneSim(argv[2], jbod, sim)) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  int mask = getSimMask(jbod);
  if (mask == 0) return noUsableSim(jbod);
  if ((mask & (1 << sim)) == 0) return noSimResult ? noSimResult : noSuchFru(jbod, FRU_SIM, sim);
  return CLI_OK;
}

// A capacity of 0, or a capacity answer or block that arrived cut short, is
// a value the enclosure did not give; other failing results pass through,
// and 1 is a model without the log.
int readError(int r) {
  std::printf("Read System Log error.\n");
  if (r == 0 || r == SEND_SHORT_TRANSFER) return CLI_READ_FAILED;
  return r < 0 ? r : CLI_METHOD_NOT_SUPPORTED;
}

// One cached entry: its position in the log, then its text with the source
// in place of the placeholder.
void printEntry(int jbod, int sim, int idx, int position) {
  std::printf("%04x ", position);
  char source[kMessageSourceSize] = {};
  cli_getMessageSourceKeyAt(jbod, sim, idx, source);
  char text[kMessageKeySize] = {};
  char line[kMessageKeySize + kMessageSourceSize];
  if (cli_getMessageKeyAt(jbod, sim, idx, text) && substituteSyslogSource(text, source, line, sizeof line))
    std::printf("%s\n", line);
  else
    std::printf("Unknown system log.\n");
}

// Walks the log block by block from the cached one, printing at most
// `count` entries. Each entry is labelled with the slot it occupies: a block
// begins where the SIM says it does, which need not be the slot asked for
// (over the log page an offset of 0 also asks for the first block, which the
// SIM answers from its oldest entry). A block without entries ends the walk,
// so a SIM that keeps answering empty blocks with `more` set cannot hold it.
int walkLog(int jbod, int sim, int cap, int count) {
  int n = cli_getMessageCnt(jbod, sim);
  if (n == 0) {
    std::printf("The system log for jbod%d.sim%d is empty.\n", jbod, sim);
    return CLI_OK;
  }
  while (n != 0) {
    int slot = cli_getMessageStartOffset(jbod, sim) % cap;
    for (int i = 0; i < n; ++i, slot = (slot + 1) % cap) {
      if (count == 0) return CLI_OK;
      printEntry(jbod, sim, i, slot);
      --count;
    }
    if (count == 0 || !cli_hasMoreMessage(jbod, sim)) return CLI_OK;
    int r = cli_updateMessageWithOffset(jbod, sim, slot);
    if (r != 0) return readError(r);
    n = cli_getMessageCnt(jbod, sim);
  }
  return CLI_OK;
}

}  // namespace

int main_syslog(int argc, char** argv) {
  int jbod, sim;
  if (int r = openSim(argc, argv, jbod, sim); r != CLI_OK) return r;
  int cap = cli_getMessageCapacity(jbod, sim);
  if (cap < 1) return readError(cap);
  int count = cap, r;
  if (argc == 5) {
    int start = numberOrOne(argv[3]);
    if (start > cap) {
      std::printf("Start offset is overflow (maximun : %d)\n", cap);
      return CLI_LENGTH_ERROR;
    }
    // More than the whole log is the whole log.
    count = std::min(numberOrOne(argv[4]), cap);
    r = cli_updateMessageWithOffset(jbod, sim, start);
  } else {
    r = cli_updateMessage(jbod, sim);
  }
  if (r != 0) return readError(r);
  if (argc == 4 && std::strcmp(argv[3], "-y") == 0) {
    std::printf("%d\n", cli_getMessageCnt(jbod, sim) != 0 ? 1 : 0);
    return CLI_OK;
  }
  return walkLog(jbod, sim, cap, count);
}

namespace {

// The frame of the two clear commands: the SIM, the request, the message.
int clearThroughSim(int argc, char** argv, int noSimResult, int (*clear)(int jbod, int sim),
                    const char* failed, const char* done) {
  int jbod, sim;
  if (int r = openSim(argc, argv, jbod, sim, noSimResult); r != CLI_OK) return r;
  int r = clear(jbod, sim);
  std::printf(r != 0 ? failed : done, jbod, sim);
  return r;
}

}  // namespace

int main_clear_syslog(int argc, char** argv) {
  return clearThroughSim(argc, argv, CLI_BAD_ARGS, cli_clrSysLog,
                         "Fail to clear the system log for jbod%d.sim%d.\n",
                         "The system log for jbod%d.sim%d has been cleared.\n");
}

int main_clear_phy_err_cnt(int argc, char** argv) {
  return clearThroughSim(argc, argv, 0, cli_clrPhyErrCnt,
                         "Fail to clear PHY error count for jbod%d.sim%dd.\n",
                         "The PHY error count for jbod%d.sim%d has been cleared.\n");
}

int main_phy_err_cnt(int argc, char** argv) {
  int jbod, sim;
  if (int r = openSim(argc, argv, jbod, sim); r != CLI_OK) return r;
  int phys = cli_getPhyCount(jbod), counters = cli_getErrCntPerPhy(jbod);
  std::vector<u8> table(static_cast<size_t>(phys) * counters * 4);
  int r = getPhyErrCnt(jbod, sim, table.data(), static_cast<int>(table.size()));
  if (r != 0) {
    std::printf("Get jbod%d.sim%d PHY error count failed %d.\n", jbod, sim, r);
    return r;
  }
  if (argc > 3 && std::strcmp(argv[3], "-y") == 0) {
    int tolerance = kDefaultTolerance;
    if (argc == 6 && std::strcmp(argv[4], "-t") == 0) {
      int v = 0;
      if (parseDecimal(argv[5], &v) > 0) tolerance = v;
    }
    debugLog(3, "PHY error count torelance = %d\n", tolerance);
    bool over = isPhyErrCntOverLimit(tolerance, phys, counters, table.data(), table.size());
    std::printf("%s", over ? "1" : "0");
    return CLI_OK;
  }
  std::printf("PHY");
  for (int i = 0; i < counters; ++i) std::printf(" %s", cli_getErrCntName(jbod, i));
  std::printf("\n");
  dumpPhyErrorCounters(0, phys, counters, table.data(), static_cast<int>(table.size()));
  return CLI_OK;
}

namespace {

constexpr char kLogFileHeader[16] = "DUV Log Ver 1.0";  // with its zero byte
constexpr int kLogFileEntriesAt = 64;
constexpr int kLogFileSkipped = 3;  // 16-byte blocks after the header

// Prints the entries of an open log file, or says why it is no log file.
int dumpLogFile(u32 file, const char* path) {
  if (fileSize(file) < kLogFileEntriesAt) {
    std::printf("Invalid system log file!!!\n");
    return CLI_BAD_LOG_FILE;
  }
  char header[sizeof kLogFileHeader];
  if (fileRead(file, header, sizeof header) < static_cast<int>(sizeof header)) {
    std::printf("System log file read error!!!\n");
    return CLI_BAD_LOG_FILE;
  }
  if (std::memcmp(header, kLogFileHeader, sizeof header) != 0) {
    std::printf("Invalid system log file!!!\n");
    return CLI_BAD_LOG_FILE;
  }
  u8 skipped[16];
  for (int i = 0; i < kLogFileSkipped; ++i) fileRead(file, skipped, sizeof skipped);
  SyslogRecord e;
  int entries = 0;
  while (fileRead(file, &e, sizeof e) == static_cast<int>(sizeof e)) {
    ++entries;
    std::printf("%04x/%02x/%02x %02x:%02x:%02x\t", 0x2000 | e.year, e.month, e.day, e.hour,
                e.minute, e.second);
    char source[kMessageSourceSize] = {};
    formatSyslogSource(-1, e.EID, e.TID, source, sizeof source);
    char line[kMessageKeySize + kMessageSourceSize];
    if (substituteSyslogSource(getSyslogText(e.EID), source, line, sizeof line))
      std::printf("%s", line);
    std::printf("\n");
  }
  if (entries == 0) std::printf("The system log in %s is empty.", path);
  return CLI_OK;
}

}  // namespace

int main_dump_syslog(int argc, char** argv) {
  if (argc != 3) return CLI_BAD_ARGS;
  const char* path = argv[2];
  // Opening a FIFO would wait for a writer, and a device never ends.
  if (pathKind(path) == PathKind::Other) {
    std::printf("Can not read file %s: it is no regular file (a directory, a FIFO or a device)!!!\n",
                path);
    return CLI_FILE_OPEN;
  }
  u32 file = fileOpen(path);
  if (file == static_cast<u32>(-1)) {
    std::printf("Can not read file %s!!!\n", path);
    return CLI_FILE_OPEN;
  }
  int r = dumpLogFile(file, path);
  closeDeviceHandle(file);
  return r;
}
