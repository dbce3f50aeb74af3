// The commands for the SATA interposer cards on disk slots and for the SAS
// port counters of disks. All but getInterposerInfo take one disk item (a
// range) and run the same frame: a header per JBOD, then a row per disk
// reached through its path SIM.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli.h"
#include "core/api/api.h"
#include "core/api/firmware.h"
#include "core/discovery/handle_scan.h"
#include "core/discovery/startup.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "core/ops/interposer.h"
#include "win32.h"

namespace {

// Dash rule widths: 64 for the SAS counter table, 76 for the SATA counter and PHY tables.
constexpr int kRuleSas = 64, kRuleWide = 76;
// Pauses in milliseconds: 1 s after each PHY write and read-back, 3 s after each interposer
// download, and 5 s after the download pass and after each card reset.
constexpr DWORD kVerifyPauseMs = 1000, kDownloadPauseMs = 3000, kSettlePauseMs = 5000;

void rule(int n) {
  std::printf("%s\n", std::string(size_t(n), '-').c_str());
}

// Values of the PHY setting commands (up to seven), as given on the command line.
struct PhyValues {
  // Sized for the longest set, the seven SATA values. count, set by parsePhyValues, is how many
  // values are written and compared. Read commands pass a default object whose values go unused.
  u32 v[kInterposerPhyControlSp1Values] = {};
  u32 count = 0;
  int kind = INTERPOSER_PHY_CONTROL;
};

// One disk of the frame, reached through its path SIM.
struct DiskRow {
  // sim is the one diskPathSim chose; record() and hasCard() look the disk up again on every call.
  int jbod, sim, disk;
  DiskRecord* record() const { return cli_getDiskRecord(jbod, sim, disk); }
  bool hasCard() const { return hasInterposer(jbod, sim, disk); }
};

// A disk without a card has nothing to read or change: not a failure. One
// whose card discovery could not read is a failed read.
int noCard(const DiskRow& d) {
  // The failed read is tested first, so a card that discovery could not read gives CLI_READ_FAILED
  // instead of passing as "no card".
  if (interposerReadFailed(d.record())) {
    std::printf("The interposer card of disk%d could not be read.\n", d.disk);
    return CLI_READ_FAILED;
  }
  std::printf("disk%d has no supported interposer card installed.\n", d.disk);
  return CLI_OK;
}

struct DiskCommand {
  // The exact argc the command needs; runDiskCommand rejects any other count.
  int argc;
  // Printed once, after discovery, for the single JBOD of the item; null prints no header.
  void (*header)(int jbod, const PhyValues& values);
  // printf format of the row prefix: the disk number (or JBOD and disk with withJbod).
  const char* prefix;
  // True when prefix takes the JBOD and the disk, false when it takes the disk only.
  bool withJbod;
  const char* notValid;  // the line for a disk no SIM reaches; null: the usual one
  // CLI_OK, or CLI_READ_FAILED / CLI_REFUSED when the disk's read or
  // change did not happen (the line says so).
  int (*work)(const DiskRow& d, const PhyValues& values);
};

// --- Headers ---------------------------------------------------------------------

void sasCounterHeader(int jbod, const PhyValues&) {
  std::printf("[ Interposer Error Count of JBOD %d ]\n", jbod);
  rule(kRuleSas);
  std::printf("Disk  SASPORT |%10s |%10s |%10s | %10s \n", "INV DWORD", "DISPARITY", "LOSS SYNC",
              "RESET FAIL");
  rule(kRuleSas);
}

void sataCounterHeader(int jbod, const PhyValues&) {
  std::printf("[ Interposer SATA Error Count of JBOD %d ]\n", jbod);
  rule(kRuleWide);
  // There are two header lines because sataCounters breaks its row before the fifth counter: the
  // first four names sit above the first line of values and the rest above the second.
  std::printf("     | %s | %s | %s | %s \n", "   RECV ERROR  ", " TRANSMIT ERROR", "   LINK DOWN  ",
              "DISPARITY ERROR");
  std::printf("Disk |-----------------+-----------------+----------------+-----------------\n");
  std::printf("     | %s | %s | %s \n", "   INV DWORD   ", "   LOSS DWORD  ", "SPEED NEGOTIATE");
  rule(kRuleWide);
}

void sasPhyHeader(int jbod, const PhyValues&) {
  std::printf("[ PHY Setting of JBOD %d ]\n", jbod);
  rule(kRuleWide);
  std::printf("Disk  Phy| %s | %s | %s\n", "TxAmplitudeAllSpeeds", "TxPost-EmphasisAllSpeeds",
              "TxPre-Emphasis");
  rule(kRuleWide);
}

void sataPhyHeader(int jbod, const PhyValues&) {
  std::printf("[ SATA PHY Setting of JBOD %d ]\n", jbod);
  rule(kRuleWide);
  std::printf("Disk | %s | %s | %s\n", "TxAmplitude 1.5G", "TxAmplitude 3G", "TxAmplitude 6G");
  std::printf("     | %s | %s | %s\n", "TxPostEmph  1.5G", "TxPostEmph  3G", "TxPostEmph  6G");
  std::printf("     | %s\n", "TxPreEmphasis");
  rule(kRuleWide);
}

// The set headers echo the parsed values before any disk is touched. The SAS one shows v[0..2],
// which parsePhyValues also copied for PHY 1.
void setSasPhyHeader(int jbod, const PhyValues& p) {
  std::printf("[ SetPHY Setting of JBOD %d ]\n", jbod);
  std::printf("TxAmplitudeAllSpeeds = 0x%x\n", p.v[0]);
  std::printf("TxPost-EmphasisAllSpeeds = 0x%x\n", p.v[1]);
  std::printf("TxPre-Emphasis = 0x%x\n\n", p.v[2]);
}

// Values in command-line order: amplitude for 1.5G, 3G and 6G, post-emphasis for the same speeds,
// then pre-emphasis.
void setSataPhyHeader(int jbod, const PhyValues& p) {
  std::printf("[ Set SATA PHY Setting of JBOD %d ]\n", jbod);
  std::printf("TxAmp for 1.5G = 0x%x\n", p.v[0]);
  std::printf("TxAmp for 3G = 0x%x\n", p.v[1]);
  std::printf("TxAmp for 6G = 0x%x\n\n", p.v[2]);
  std::printf("TxPostEmphasis for 1.5G = 0x%x\n", p.v[3]);
  std::printf("TxPostEmphasis for 3G = 0x%x\n", p.v[4]);
  std::printf("TxPostEmphasis for 6G = 0x%x\n\n", p.v[5]);
  std::printf("TxPreEmphasis = 0x%x\n\n", p.v[6]);
}

// --- Per-disk work ----------------------------------------------------------------

int sasCounters(const DiskRow& d, const PhyValues&) {
  DiskRecord* rec = d.record();
  // A disk flagged DISK_SATA has no SAS port counters; it gets a line and CLI_OK, not a failure.
  if (rec->flags & DISK_SATA) {
    std::printf("disk%d is not SAS disk or Bridged-SATA disk\n", d.disk);
    return CLI_OK;
  }
  // Room for the counters of two ports.
  u32 c[2 * kSasPortCounters] = {};
  int r = getSasPortErrorCounters(rec, c, 2 * kSasPortCounters);
  // r is the number of counters returned. Fewer than one port's worth, including a negative error,
  // counts as a failed read.
  if (r < int(kSasPortCounters)) {  // a failure, or a page without a port
    std::printf("Get error count error. (%d)\n", r);
    return CLI_READ_FAILED;
  }
  // One row per whole port returned. Port 0 continues the prefix line and later ports are indented
  // to line up; each row shows the first four counters under the four header columns.
  for (int port = 0; port < r / int(kSasPortCounters); ++port) {  // the ports returned
    const u32* p = c + port * kSasPortCounters;
    std::printf(port == 0 ? "%6d   " : "      %6d   ", port);
    std::printf("0x%08x  0x%08x  0x%08x  0x%08x \n", p[0], p[1], p[2], p[3]);
  }
  return CLI_OK;
}

int sataCounters(const DiskRow& d, const PhyValues&) {
  if (!d.hasCard()) return noCard(d);
  // Only r < 0 is a failure. The row breaks before the fifth counter to match the two-line header.
  u32 c[8] = {};
  int r = getInterposerErrorCounters(d.record(), c, 8, INTERPOSER_SIDE_SATA);
  if (r < 0) {
    std::printf("Get error count error. (%d)\n", r);
    return CLI_READ_FAILED;
  }
  for (u32 i = 0; i < kSataLinkCounters; ++i) {
    if (i == 4) std::printf("\n      ");
    std::printf("    0x%08x    ", c[i]);
  }
  std::printf("\n");
  return CLI_OK;
}

int clearSataCounters(const DiskRow& d, const PhyValues&) {
  if (!d.hasCard()) return noCard(d);
  // Any nonzero return counts as a refused change.
  int r = clearInterposerSataErrorCount(d.record());
  if (r != 0) {
    std::printf("fail. ret = %d\n", r);
    return CLI_REFUSED;
  }
  std::printf("done\n");
  return CLI_OK;
}

// Reads the settings of one kind; prints why not and gives false on failure.
bool readPhy(const DiskRow& d, u32* out, u32 count, int kind) {
  int r = getInterposerPhySetting(d.record(), out, count, kind);
  if (r < 0) std::printf("Get PHY setting error. (%d)\n", r);
  // Only a negative return is a failure.
  return r >= 0;
}

int sasPhy(const DiskRow& d, const PhyValues&) {
  if (!d.hasCard()) return noCard(d);
  u32 v[kInterposerPhyControlValues] = {};
  if (!readPhy(d, v, kInterposerPhyControlValues, INTERPOSER_PHY_CONTROL)) return CLI_READ_FAILED;
  // The values hold two PHYs of three each: PHY 0 at v[0..2] and PHY 1 at v[3..5], printed as two
  // rows under amplitude, post-emphasis and pre-emphasis.
  for (int phy = 0; phy < 2; ++phy) {
    const u32* p = v + 3 * phy;
    std::printf(phy == 0 ? "  0" : "       1");
    std::printf("           0x%x", p[0]);
    std::printf("                    0x%x", p[1]);
    std::printf("                    0x%x\n", p[2]);
  }
  return CLI_OK;
}

int sataPhy(const DiskRow& d, const PhyValues&) {
  if (!d.hasCard()) return noCard(d);
  u32 v[kInterposerPhyControlSp1Values] = {};
  if (!readPhy(d, v, kInterposerPhyControlSp1Values, INTERPOSER_PHY_CONTROL_SP1))
    return CLI_READ_FAILED;
  // Seven values in three rows, laid out as in sataPhyHeader: the three amplitudes, the three
  // post-emphasis values, then pre-emphasis.
  std::printf("       0x%x", v[0]);
  std::printf("                0x%x", v[1]);
  std::printf("                0x%x\n", v[2]);
  std::printf("            0x%x", v[3]);
  std::printf("                0x%x", v[4]);
  std::printf("                0x%x\n", v[5]);
  std::printf("            0x%x\n", v[6]);
  return CLI_OK;
}

// The card keeps the settings only when they read back the same.
int writeAndVerifyPhy(const DiskRow& d, const PhyValues& p) {
  if (!d.hasCard()) return noCard(d);
  DiskRecord* rec = d.record();
  // The return of the write is not used; only the read-back decides the result.
  setInterposerPhySetting(rec, p.v, p.count, p.kind);
  std::printf("done.");
  std::printf("\tCheck settings...");
  u32 back[kInterposerPhyControlSp1Values] = {};
  int result = CLI_REFUSED;
  if (getInterposerPhySetting(rec, back, p.count, p.kind) < 0) {
    std::printf("read back fail!!\n");
  } else {
    bool same = true;
    // Compares the first count values and stops at the first difference. Any difference, or a
    // failed read-back, leaves CLI_REFUSED.
    for (u32 i = 0; i < p.count && same; ++i) same = back[i] == p.v[i];
    std::printf(same ? "OK.\n" : "Fail!!\n");
    if (same) result = CLI_OK;
  }
  // The pause follows every attempt on a disk with a card, whatever the result.
  Sleep(kVerifyPauseMs);
  return result;
}

// argv[2] as one item of disks; null for anything else (a SIM range must
// never restart interposer cards).
FruListPtr parseDisks(const char* text) {
  FruListPtr list{parseFruSpecList(text)};
  // Exactly one item, and it must be disks. A SIM item, several items or unparsable text give
  // null, and so CLI_BAD_ARGS.
  if (!list || list->next || list->type != FRU_DISK) return nullptr;
  return list;
}

// The decimal values from argv[3] on; false when one is no number or does
// not fit its field.
bool parsePhyValues(char** argv, int count, int kind, PhyValues& p) {
  p.kind = kind;
  for (int i = 0; i < count; ++i) {
    int value = 0;
    const char* text = argv[3 + i];
    // Values start at argv[3], and runSetPhy has already checked argc. A value for which
    // parseDecimal returns zero or less, or a negative value, rejects the whole command.
    if (parseDecimal(text, &value) <= 0 || value < 0) return false;
    p.v[i] = u32(value);
  }
  // The SAS form takes three values and sends them for both PHYs: `3 2 1` becomes v = {3, 2, 1, 3,
  // 2, 1}.
  if (kind == INTERPOSER_PHY_CONTROL)  // the three values for PHY 0 and PHY 1
    for (int i = 0; i < 3; ++i) p.v[3 + i] = p.v[i];
  p.count = kind == INTERPOSER_PHY_CONTROL ? kInterposerPhyControlValues
                                           : kInterposerPhyControlSp1Values;
  // The range check covers the full set to be written, copies included.
  if (!interposerPhyValuesFit(p.v, p.count, kind)) {
    std::printf("Values out of range: amplitude 0-15, post-emphasis 0-7, pre-emphasis 0-3.\n");
    return false;
  }
  return true;
}

// The frame: every disk of the item gets its row and the walk goes on after
// a failure; the result is the first failing disk's status, else CLI_OK.
int runDiskCommand(int argc, char** argv, const DiskCommand& c, const PhyValues& values) {
  // Arguments are checked before discovery, so bad text never starts it.
  if (argc != c.argc) return CLI_BAD_ARGS;
  FruListPtr list = parseDisks(argv[2]);
  if (!list) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  int jbod = list->jbod;
  if (c.header) c.header(jbod, values);
  FirstFailure failed;
  for (int d = list->first; d <= list->last; ++d) {
    // The SIM mask is read again for each disk. A zero mask ends the whole walk with the result of
    // noUsableSim, ahead of any failure noted earlier.
    int mask = getSimMask(jbod);
    if (mask == 0) return noUsableSim(jbod);
    // The prefix is printed before the path is known, so every message below finishes the same
    // row.
    if (c.withJbod) std::printf(c.prefix, jbod, d);
    else std::printf(c.prefix, d);
    int sim = diskPathSim(jbod, mask, d);
    // Only a disk without a path SIM is checked for an unread SIM. If one is found, this disk
    // counts as a failed read and the walk goes on.
    if (int unread = sim < 0 ? unreadPathSim(jbod, mask, d) : -1; unread >= 0) {
      failed.note(diskBehindUnreadSim(d, unread, DiskLine::Row));
      continue;
    }
    // No path and no unread SIM: the disk is reported as not valid but is not counted as a
    // failure.
    if (sim < 0) {
      if (c.notValid) std::printf("%s", c.notValid);
      else std::printf("disk%d is not valid\n", d);
      continue;
    }
    // The status from work is noted; only the first failure is kept.
    failed.note(c.work(DiskRow{jbod, sim, d}, values));
  }
  return failed.status();
}

int runPlain(int argc, char** argv, const DiskCommand& c) {
  return runDiskCommand(argc, argv, c, PhyValues{});
}

int runSetPhy(int argc, char** argv, const DiskCommand& c, int count, int kind) {
  if (argc != c.argc) return CLI_BAD_ARGS;
  PhyValues values;
  // The values are parsed before runDiskCommand checks the disk item and starts discovery, so bad
  // values stop the command first.
  if (!parsePhyValues(argv, count, kind, values)) return CLI_BAD_ARGS;
  return runDiskCommand(argc, argv, c, values);
}

// --- Interposer downloads ------------------------------------------------------------

// The image file whole; null with the result on failure.
std::unique_ptr<u8[]> readImage(const char* path, s64& size, int& result) {
  // A negative size means the file is never opened.
  size = regularFileSize(path);
  u32 file = size < 0 ? INVALID_HANDLE_VALUE : fileOpen(path);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("Can not open file %s!!!\n", path);
    result = CLI_FILE_OPEN;
    return nullptr;
  }
  // The handle closes on every return below.
  HandleCloser closer{file};
  if (!imageLengthFits(path, size)) {
    result = CLI_LENGTH_ERROR;
    return nullptr;
  }
  std::unique_ptr<u8[]> image(new (std::nothrow) u8[size_t(size)]);
  if (!image) {
    std::printf("Can't allocate memory for firmware file\n");
    result = CLI_NO_MEMORY;
    return nullptr;
  }
  // The count from fileRead is compared with the whole size, so a short read fails just like an
  // error.
  if (fileRead(file, image.get(), u32(size)) != size) {  // a short read is a failure too
    std::printf("Can not read file %s!!!\n", path);
    result = CLI_FILE_READ;
    return nullptr;
  }
  result = CLI_OK;
  return image;
}

constexpr int kModeFirmware = 0, kModeBootloader = 1;

}  // namespace

// --- Handlers ------------------------------------------------------------------------

int showInterposerInfo(int jbod) {
  // A JBOD without a usable SIM ends the listing with the result of noUsableSim.
  int mask = getSimMask(jbod);
  if (mask == 0) return noUsableSim(jbod);
  int result = CLI_OK;
  // Every disk slot is visited. result keeps the latest failing status, and the listing goes on
  // after it.
  for (int d = 0; d < cli_getFruCount(jbod, FRU_DISK); ++d) {
    int sim = diskPathSim(jbod, mask, d);
    // Without a path SIM, a normal disk whose SIM could not be read is a failure; any other disk
    // without a path is listed as Unknown.
    if (int unread = sim < 0 ? unreadNormalDiskSim(jbod, mask, d) : -1; unread >= 0) {
      result = diskBehindUnreadSim(d, unread, DiskLine::Listing);
      continue;
    }
    if (sim < 0) {
      std::printf("[Disk%d]\nUnknown.\n", d);
      continue;
    }
    // A disk that is not STATUS_NORMAL through its path SIM is skipped without a line.
    if (cli_getFruStatus(jbod, sim, FRU_DISK, d) != STATUS_NORMAL) continue;
    const DiskRecord* rec = cli_getDiskRecord(jbod, sim, d);
    if (interposerReadFailed(rec)) {
      std::printf("[Disk%d]\nThe interposer card could not be read.\n", d);
      result = CLI_READ_FAILED;
      continue;
    }
    // No record, or an interposerType of zero, is listed as Unknown rather than counted as a
    // failure.
    if (!rec || rec->interposer.interposerType == 0) {
      std::printf("[Disk%d]\nUnknown.\n", d);
      continue;
    }
    const InterposerInfo& i = rec->interposer;
    std::printf("[Disk%d]\nChip Identifier: %s\n", d, i.ChipIdentifier);
    std::printf("Chip Revision: %s\n", i.ChipRevision);
    std::printf("BootloaderVersion: %s\n", i.BootloaderVersion);
    std::printf("FirmwareRevision: %s\n", i.FirmwareRevision);
    std::printf("ConfigDataVersion: %s\n", i.ConfigDataVersion);
  }
  return result;
}

int main_get_interposer_info(int argc, char** argv) {
  if (argc != 3) return CLI_BAD_ARGS;
  // Here discovery runs before the JBOD list is parsed, so a bad list still triggers a discovery
  // before CLI_BAD_ARGS.
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  JbodListPtr list{parseJbodList(argv[2])};
  if (!list) return CLI_BAD_ARGS;
  FirstFailure failed;
  // Each listed JBOD is shown in turn, and the first failing status passes through listingResult.
  for (const JbodList* j = list.get(); j; j = j->next) {
    std::printf("get jbod %d interposer info\n", j->jbod);
    failed.note(showInterposerInfo(j->jbod));
  }
  return listingResult(failed.status());
}

int upgradeInterposerImage(int argc, char** argv, int mode) {
  // The image is read before discovery, so a missing or rejected file fails without touching any
  // enclosure.
  if (argc != 4) return CLI_BAD_ARGS;
  FruListPtr list{parseFruSpecList(argv[2])};
  if (!list || list->next) return CLI_BAD_ARGS;
  s64 size = 0;
  int read = CLI_OK;
  std::unique_ptr<u8[]> image = readImage(argv[3], size, read);
  if (!image) return read;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  int jbod = list->jbod;
  if (getSimMask(jbod) == 0) return noUsableSim(jbod);
  // An item that is not disks prints a skip line and succeeds.
  if (list->type != FRU_DISK) {
    std::printf("Wrong FRU type for JBOD %d, skip.\n", jbod);
    return CLI_OK;
  }
  const char* what = mode == kModeFirmware ? "firmware" : "bootloader";
  // downloaded[d - first] records whether disk d took the whole image, for the reset pass.
  std::vector<bool> downloaded;
  FirstFailure failed;
  for (int d = list->first; d <= list->last; ++d) {
    int sim = diskPathSim(jbod, getSimMask(jbod), d);
    // A disk without a path SIM stops the whole command at once, before the reset pass, so cards
    // already downloaded are not reset.
    if (sim < 0) {
      std::printf("jbod%d.disk%d is not valid\n", jbod, d);
      failed.note(CLI_NO_PATH);
      return failed.status();
    }
    bool ok = false;
    if (hasInterposer(jbod, sim, d)) {
      std::printf("\nUpdating jbod%d.disk%d interposer card %s: \n", jbod, d, what);
      DiskRecord* rec = cli_getDiskRecord(jbod, sim, d);
      // A nonzero return from the download is itself noted as the failure.
      int r = mode == kModeFirmware ? interposerDownloadFirmware(rec, image.get(), u32(size))
                                    : interposerDownloadBootloader(rec, image.get(), u32(size));
      if (r != 0) {
        std::printf("...fail. (ret: %d)\n", r);
        failed.note(r);
      } else {
        std::printf("...done.\n");
        ok = true;
      }
      // The pause follows each attempted download, whether it failed or not.
      Sleep(kDownloadPauseMs);
    } else if (interposerReadFailed(cli_getDiskRecord(jbod, sim, d))) {
      std::printf("The interposer card of jbod%d.disk%d could not be read.\n", jbod, d);
      failed.note(CLI_READ_FAILED);
    } else {
      // A disk without a card gets a line, does not count as a failure, and is marked as not
      // downloaded.
      std::printf("jbod%d.disk%d has no supported interposer card installed.\n", jbod, d);
    }
    downloaded.push_back(ok);
  }
  // One settling pause after the whole pass, before any reset.
  Sleep(kSettlePauseMs);
  std::printf("\n");
  if (mode == kModeFirmware) {
    // Only a card that took the whole image restarts: a partial one keeps its old firmware.
    for (int d = list->first; d <= list->last; ++d) {
      if (!downloaded[size_t(d - list->first)]) continue;
      // The path SIM is looked up again for the reset; a disk that has lost it stops the pass.
      int sim = diskPathSim(jbod, getSimMask(jbod), d);
      if (sim < 0) {
        std::printf("jbod%d.disk%d is not valid\n", jbod, d);
        failed.note(CLI_NO_PATH);
        return failed.status();
      }
      std::printf("Resetting jbod%d.disk%d...", jbod, d);
      int r = resetInterposer(cli_getDiskRecord(jbod, sim, d));
      // The return of each reset is noted, and each reset is followed by a settling pause.
      std::printf(r != 0 ? "fail\n" : "done\n");
      failed.note(r);
      Sleep(kSettlePauseMs);
    }
  } else {
    // Bootloader downloads get no reset here; the message asks for a power cycle instead.
    std::printf("\nPlease power-cycle each interposer card to take effect.\n");
  }
  return failed.status();
}

int main_upgrade_interposer(int argc, char** argv) {
  return upgradeInterposerImage(argc, argv, kModeFirmware);
}
int main_upgrade_interposer_bootloader(int argc, char** argv) {
  return upgradeInterposerImage(argc, argv, kModeBootloader);
}

int main_get_sas_disk_err_cnt(int argc, char** argv) {
  // Read commands take exactly three words: the program, the command and the disk item.
  return runPlain(argc, argv, {3, sasCounterHeader, "%4d  ", false, nullptr, sasCounters});
}
int main_get_interposer_err_cnt_sata(int argc, char** argv) {
  return runPlain(argc, argv, {3, sataCounterHeader, "%4d  ", false, nullptr, sataCounters});
}
int main_clr_interposer_err_cnt_sata(int argc, char** argv) {
  // The clear command has no header. Its prefix takes the JBOD and the disk, and a disk without a
  // path ends that line with "disk is not valid".
  return runPlain(argc, argv,
                  {3, nullptr, "Clear JBOD %d Disk %d interposer error count...", true,
                   "disk is not valid\n", clearSataCounters});
}
int main_get_interposer_phy_setting(int argc, char** argv) {
  return runPlain(argc, argv, {3, sasPhyHeader, "%4d ", false, nullptr, sasPhy});
}
int main_get_interposer_phy_setting_sata(int argc, char** argv) {
  return runPlain(argc, argv, {3, sataPhyHeader, "%4d ", false, nullptr, sataPhy});
}
int main_set_interposer_phy_setting(int argc, char** argv) {
  // argc 6: the disk item plus three values, which are sent for both PHYs.
  return runSetPhy(argc, argv,
                   {6, setSasPhyHeader, "Apply setting for disk %d...", false, nullptr,
                    writeAndVerifyPhy},
                   3, INTERPOSER_PHY_CONTROL);
}
int main_set_interposer_phy_setting_sata(int argc, char** argv) {
  // argc 10: the disk item plus seven SATA values.
  return runSetPhy(argc, argv,
                   {10, setSataPhyHeader, "Apply setting for disk %d...", false, nullptr,
                    writeAndVerifyPhy},
                   7, INTERPOSER_PHY_CONTROL_SP1);
}
