// The commands that change something on an enclosure: locator LEDs,
// enable, disable, remove, the SIM clock, the nickname, the SIM SAS address
// and the identity fields (serial numbers, system part number, FRU
// revision). Each checks its arguments, runs one discovery pass and acts
// through the per-enclosure interface.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "core/api/api.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "core/discovery/startup.h"
#include "numbering.h"
#include "win32.h"

namespace {

// A SIM that was the only one left: its shutdown is refused (CLI_REFUSED at exit).
constexpr int kLastSim = -1000;

int toggleCode(int result) {
  switch (result) {
    case TOGGLE_DONE: return CLI_OK;
    case TOGGLE_NO_REQUEST: return CLI_NOT_SUPPORTED;
    case TOGGLE_LAST_SIM: return kLastSim;
    default: return CLI_REFUSED;
  }
}

bool uninstalledOrFailedDisk(int type, int status) {
  return status == STATUS_UNINSTALLED || (type == FRU_DISK && status == STATUS_FAILED);
}

// --- The per-FRU operations -----------------------------------------------------------

// The checks every per-FRU operation starts with: the kind (fans only are
// refused, or all but SIMs and disks), the JBOD and the index. CLI_OK with
// the working SIM set, or the FRU's code.
int checkFru(int jbod, int type, int index, bool simsAndDisksOnly, int& sim) {
  bool kind = simsAndDisksOnly ? type == FRU_SIM || type == FRU_DISK : type != FRU_FAN;
  if (!kind) return CLI_NOT_SUPPORTED;
  int mask = getSimMask(jbod);
  if (mask == 0) return CLI_NO_JBOD;
  if (index < 0 || index >= cli_getFruCount(jbod, type)) return CLI_NO_FRU;
  sim = workingSim(mask);
  return CLI_OK;
}

int setFruIndicator(int jbod, int type, int index, int on) {
  int sim = 0;
  if (int r = checkFru(jbod, type, index, false, sim); r != CLI_OK) return r;
  if (uninstalledOrFailedDisk(type, cli_getFruStatus(jbod, sim, type, index)))
    return CLI_STATUS_NOT_OK;
  int state = cli_getIndicatorState(jbod, sim, type, index);
  if (state < 0) return CLI_NOT_SUPPORTED;
  if (state == on) return CLI_ALREADY;
  return toggleCode(cli_toggleIndicator(jbod, sim, type, index));
}

int setFruEnable(int jbod, int type, int index, int enable) {
  int sim = 0;
  if (int r = checkFru(jbod, type, index, true, sim); r != CLI_OK) return r;
  // A SIM the enclosure reports as not installed (pulled out) is not there to
  // switch; a disk slot that reads uninstalled may be one disabled before.
  if (type == FRU_SIM && cli_getFruStatus(jbod, sim, type, index) == STATUS_UNINSTALLED)
    return CLI_STATUS_NOT_OK;
  int state = cli_getEnableState(jbod, sim, type, index);
  if (state < 0) return CLI_NOT_SUPPORTED;
  if (state == enable) return CLI_ALREADY;
  return toggleCode(cli_toggleEnable(jbod, sim, type, index));
}

int removeFru(int jbod, int type, int index, int expected) {
  int sim = 0;
  if (int r = checkFru(jbod, type, index, true, sim); r != CLI_OK) return r;
  if (uninstalledOrFailedDisk(type, cli_getFruStatus(jbod, sim, type, index)))
    return CLI_STATUS_NOT_OK;
  int state = cli_getRemoveState(jbod, sim, type, index);
  if (state < 0) return CLI_NOT_SUPPORTED;
  if (state != expected) return CLI_ALREADY;
  return toggleCode(cli_toggleRemove(jbod, sim, type, index));
}

// --- The walkers ------------------------------------------------------------------------

// The line of each code; every format takes the JBOD number, the FRU name
// and the walk's word ("on"/"off", "En"/"Dis", "en"/"dis") by position.
struct WalkTexts {
  const char* done;
  const char* notSupported;
  const char* notOk;
  const char* already;
  const char* refused;
  const char* words[2];      // flag 0, flag 1
  const char* lowWords[2];   // the same, in the not-supported and already lines
};

constexpr const char* kNoSuchJbod = "No such JBOD - JBOD%d.\n";
constexpr const char* kNoSuchFru = "No such FRU - JBOD%1$d %2$s.\n";
constexpr const char* kLastSimLine = "JBOD%1$d %2$s is the only SIM present: it is not shut down.\n";

constexpr WalkTexts kIndicatorTexts{
    "The Indicator for JBOD%1$d %2$s has been turned %3$s.\n",
    "JBOD%1$d %2$s is not supported the identicated function.\n",
    "The status for JBOD%1$d %2$s is not OK.\n",
    "The Indicator for JBOD%1$d %2$s is already %3$s.\n",
    "The enclosure refused the indicator request for JBOD%1$d %2$s.\n",
    {"off", "on"},
    {"off", "on"}};
constexpr WalkTexts kEnableTexts{
    "%3$sable JBOD%1$d %2$s is done.\n",
    "JBOD%1$d %2$s is not supported the %3$sable function.\n",
    "The status for JBOD%1$d %2$s is not OK.\n",
    "JBOD%1$d %2$s is already %3$sabled.\n",
    "The enclosure refused the %3$sable request for JBOD%1$d %2$s.\n",
    {"Dis", "En"},
    {"dis", "en"}};
constexpr WalkTexts kRemoveTexts{
    "Remove JBOD%1$d %2$s is done.\n",
    "JBOD%1$d %2$s is not supported the remove function.\n",
    "JBOD%1$d %2$s status is not ok.\n",
    "JBOD%1$d %2$s is already removed.\n",
    "The enclosure refused the remove request for JBOD%1$d %2$s.\n",
    {"", ""},
    {"", ""}};

using FruOperation = int (*)(int jbod, int type, int index, int flag);

void printWalkLine(const WalkTexts& t, int code, int jbod, const char* name, int flag) {
  const char* word = t.words[flag ? 1 : 0];
  const char* format = nullptr;
  switch (code) {
    case CLI_OK: format = t.done; break;
    case CLI_NO_FRU: format = kNoSuchFru; break;
    case CLI_NOT_SUPPORTED: format = t.notSupported; word = t.lowWords[flag ? 1 : 0]; break;
    case CLI_STATUS_NOT_OK: format = t.notOk; break;
    case CLI_ALREADY: format = t.already; word = t.lowWords[flag ? 1 : 0]; break;
    case kLastSim: format = kLastSimLine; break;
    default: format = t.refused; word = t.lowWords[flag ? 1 : 0]; break;
  }
  std::printf(format, jbod, name, word);
}

// Runs the operation on every FRU of the list and prints a line for each. A
// JBOD without usable SIMs ends the walk: CLI_NO_JBOD for a number past the
// list, CLI_READ_FAILED for a listed one whose status no SIM gave. Otherwise the
// result is the code of the first FRU that was neither done nor already in
// that state; when every FRU was, CLI_OK, or with `lastAlready` the last
// FRU's code (CLI_ALREADY when it was already in that state).
int walkFrus(const FruSpec* list, FruOperation op, const WalkTexts& texts, int flag, bool lastAlready) {
  int last = CLI_OK;
  FirstFailure failed;
  for (const FruSpec* f = list; f; f = f->next) {
    for (int i = f->first; i <= f->last; ++i) {
      int code = op(f->jbod, f->type, i, flag);
      if (code == CLI_NO_JBOD) {
        if (f->jbod < getJbodCount()) return noUsableSim(f->jbod);
        std::printf(kNoSuchJbod, f->jbod);
        return CLI_NO_JBOD;
      }
      char name[kNameKeySize] = {};
      cli_getFruNameKey(f->jbod, f->type, i, name);
      printWalkLine(texts, code, f->jbod, name, flag);
      if (code == CLI_OK) Sleep(1000);
      if (code == kLastSim) code = CLI_REFUSED;
      last = code;
      if (code != CLI_ALREADY) failed.note(code);
    }
  }
  if (failed.status() != CLI_OK) return failed.status();
  return lastAlready ? last : CLI_OK;
}

// --- Argument forms ---------------------------------------------------------------------

// One JBOD ("jbodN"): true with jbod set.
bool parseOneJbod(const char* text, int& jbod) {
  JbodListPtr j{parseJbodList(text)};
  if (!j || j->next) return false;
  jbod = j->jbod;
  return true;
}

bool alphanumeric(const char* text) {
  for (const char* c = text; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
  return true;
}

bool printable(const char* text) {
  for (const char* c = text; *c; ++c)
    if (*c < 0x20 || *c > 0x7E) return false;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x" and exactly `digits` hexadecimal digits.
bool hexLiteral(const char* text, size_t digits) {
  if (std::strlen(text) != 2 + digits || text[0] != '0' || text[1] != 'x') return false;
  for (size_t i = 0; i < digits; ++i)
    if (hexDigit(text[2 + i]) < 0) return false;
  return true;
}

// --- SAS address ------------------------------------------------------------------------

constexpr int kSasAddressBytes = 8;

// Refuses what would make the address clash or be invalid: zero, not a NAA 5
// address, or the address of the other SIM of the enclosure.
bool validSasAddress(const u8 a[kSasAddressBytes]) {
  bool zero = true;
  for (int i = 0; i < kSasAddressBytes; ++i) zero = zero && a[i] == 0;
  return !zero && (a[0] >> 4) == 5;
}

bool peerHasAddress(int jbod, int sim, const u8 a[kSasAddressBytes]) {
  int peer = 1 - sim;
  if (!(getSimMask(jbod) & (1 << peer))) return false;
  u8 peerAddress[kSasAddressBytes];
  return getSimSasAddress(jbod, peer, peerAddress) == 0 &&
         std::memcmp(peerAddress, a, kSasAddressBytes) == 0;
}

// --- The identity writes through one or both SIMs ----------------------------------------

struct IdentityValue {
  const char* text;
  std::string data;  // the bytes written
  u8 byte;           // the revision
};

struct IdentityCommand {
  bool namesEnclosure;     // the value becomes the serial the enclosure goes by
  const char* okFormat;    // with the value text
  const char* failFormat;  // with the value text, then " (SIM %d)\n" or "\n"
  bool anyNonZeroFails;    // else a positive result is the length the model expects
  int order[2];            // the SIMs of the both-SIMs form, in writing order
  bool pauseBetween;
  // The value test: CLI_OK with the value filled in, or the command's result.
  int (*check)(const char* text, IdentityValue& v);
  int (*write)(int jbod, int sim, const IdentityValue& v);
};

int checkSystemSerial(const char* text, IdentityValue& v) {
  if (std::strlen(text) != 10) {
    std::printf("Serial number length must be 10!\n");
    return CLI_LENGTH_ERROR;
  }
  if (!alphanumeric(text)) return CLI_BAD_ARGS;
  v.data = text;
  return CLI_OK;
}

// A part number shorter than 11 characters is sent as 11 bytes, zero-filled.
int checkSystemPartNo(const char* text, IdentityValue& v) {
  if (std::strlen(text) >= 20) {
    std::printf("Part number length must be less than 20!\n");
    return CLI_LENGTH_ERROR;
  }
  v.data = text;
  if (v.data.size() < 11) v.data.resize(11, '\0');
  return CLI_OK;
}

int checkRevision(const char* text, IdentityValue& v) {
  int value = 0;
  if (!hexLiteral(text, 2) || !hexToInt(&value, text) || value < 0 || value > 0xFF) {
    std::printf("Bad format for revision. Input 1-byte hex.\n");
    return CLI_BAD_ARGS;
  }
  v.byte = static_cast<u8>(value);
  return CLI_OK;
}

int writeSystemSerial(int jbod, int sim, const IdentityValue& v) {
  return cli_setFruSerialNo(jbod, sim, FRU_SES, 0, v.data.data(), static_cast<int>(v.data.size()));
}
int writeSystemPartNo(int jbod, int sim, const IdentityValue& v) {
  return cli_setFruPartNo(jbod, sim, FRU_SES, 0, v.data.data(), static_cast<int>(v.data.size()));
}
int writeRevision(int jbod, int sim, const IdentityValue& v) {
  return cli_setFruRevision(jbod, sim, FRU_SES, 0, v.byte);
}

constexpr IdentityCommand kSystemSerial{true,  "Set %s serial no. ok.\n", "Set %s serial no. failed.",
                                        false, {0, 1}, false, checkSystemSerial, writeSystemSerial};
constexpr IdentityCommand kSystemPartNo{false, "Set %s part no. ok.\n", "Set %s part no. failed.",
                                        false, {1, 0}, true, checkSystemPartNo, writeSystemPartNo};
constexpr IdentityCommand kRevision{false, "Set FRU revision to %s ok.\n",
                                    "Set FRU revision to %s failed.", true, {0, 1}, false,
                                    checkRevision, writeRevision};

// The writes through the SIMs (sim -1: both, in the command's order): CLI_OK
// after the last, or the first failure's message and result.
int writeIdentity(const IdentityCommand& cmd, int jbod, int sim, const IdentityValue& value) {
  int sims[2] = {sim < 0 ? cmd.order[0] : sim, cmd.order[1]};
  int writes = sim < 0 ? 2 : 1;
  for (int w = 0; w < writes; ++w) {
    if (w > 0 && cmd.pauseBetween) Sleep(1000);
    int r = cmd.write(jbod, sims[w], value);
    if (r == 0) continue;
    if (r > 0 && !cmd.anyNonZeroFails) {
      std::printf("Serial length error(should be %d)!\n", r);
      return CLI_LENGTH_ERROR;
    }
    std::printf(cmd.failFormat, value.text);
    if (sim < 0) std::printf(" (SIM %d)\n", sims[w]);
    else std::printf("\n");
    return r;
  }
  std::printf(cmd.okFormat, value.text);
  return CLI_OK;
}

int runIdentityCommand(const IdentityCommand& cmd, int argc, char** argv) {
  int jbod = 0;
  if ((argc != 4 && argc != 5) || !parseOneJbod(argv[2], jbod)) return CLI_BAD_ARGS;
  int sim = -1;  // both SIMs
  const char* text = argv[3];
  if (argc == 5) {
    if (parseDecimal(argv[3], &sim) == 0) {
      std::printf("Target SIM ID format error.\n");
      return CLI_BAD_ARGS;
    }
    if (sim != 0 && sim != 1) {
      std::printf("Target SIM ID should be 0 or 1.\n");
      return CLI_BAD_ARGS;
    }
    text = argv[4];
  }
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  int mask = getSimMask(jbod);
  if (sim >= 0 && !(mask & (1 << sim))) {
    std::printf("SIM %d does not exist.\n", sim);
    return CLI_NO_JBOD;
  }
  if (sim < 0 && mask != 3) {
    std::printf("JBOD %d's both SIM should be connect. ", jbod);
    std::printf("Missing SIM: ");
    if (!(mask & 1)) std::printf(" SIM0");
    if (!(mask & 2)) std::printf(" SIM1");
    std::printf("\n");
    return CLI_NO_JBOD;
  }
  IdentityValue value{text, {}, 0};
  if (int r = cmd.check(text, value); r != CLI_OK) return r;
  if (!cli_isExtCtrlPageSupported(jbod)) {
    std::printf("This JBOD doesn't support this method.\n");
    return CLI_METHOD_NOT_SUPPORTED;
  }
  if (cmd.namesEnclosure && refusedForSerialInUse(jbod, text)) return CLI_NUMBERING_UNSURE;
  return writeFollowingSerial(jbod, [&] { return writeIdentity(cmd, jbod, sim, value); });
}

}  // namespace

// One SIM ("jbodN.simS"): true with jbod and sim set.
bool parseOneSim(const char* text, int& jbod, int& sim) {
  FruListPtr f{parseFruSpecList(text)};
  if (!f || f->next || f->type != FRU_SIM || f->first != f->last) return false;
  jbod = f->jbod;
  sim = f->first;
  return true;
}

// The named SIM of a JBOD after discovery: CLI_OK, or the no-JBOD or no-FRU result.
int checkNamedSim(int jbod, int sim) {
  int mask = getSimMask(jbod);
  if (mask == 0) return noUsableSim(jbod);
  if (!(mask & (1 << sim))) return noSuchFru(jbod, FRU_SIM, sim);
  return CLI_OK;
}

// --- Handlers -----------------------------------------------------------------------------

namespace {

int indicatorCommand(int argc, char** argv, int on) {
  if (argc < 3) return CLI_BAD_ARGS;
  if (FruListPtr list{parseFruSpecList(argv[2])}) {
    if (int r = discoverEnclosures(); r != CLI_OK) return r;
    return walkFrus(list.get(), setFruIndicator, kIndicatorTexts, on, true);
  }
  JbodListPtr jbods{parseJbodList(argv[2])};
  if (!jbods) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  // The enclosure's own LED, of the first listed JBOD only, without a message.
  int code = setFruIndicator(jbods->jbod, FRU_SES, 0, on);
  return code == kLastSim ? CLI_REFUSED : code;
}

int walkCommand(int argc, char** argv, FruOperation op, const WalkTexts& texts, int flag) {
  if (argc < 3) return CLI_BAD_ARGS;
  FruListPtr list{parseFruSpecList(argv[2])};
  if (!list) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  return walkFrus(list.get(), op, texts, flag, false);
}

}  // namespace

int main_indicator_on(int argc, char** argv) { return indicatorCommand(argc, argv, 1); }
int main_indicator_off(int argc, char** argv) { return indicatorCommand(argc, argv, 0); }
int main_enable(int argc, char** argv) { return walkCommand(argc, argv, setFruEnable, kEnableTexts, 1); }
int main_disable(int argc, char** argv) { return walkCommand(argc, argv, setFruEnable, kEnableTexts, 0); }
int main_remove(int argc, char** argv) { return walkCommand(argc, argv, removeFru, kRemoveTexts, 0); }

void printClock(const u8 bcd[6]) {
  auto dec = [](u8 b) { return (b >> 4) * 10 + (b & 0x0F); };
  std::printf("%04d/%02d/%02d %02d:%02d:%02d\n", 2000 + dec(bcd[0]), dec(bcd[1]), dec(bcd[2]),
              dec(bcd[3]), dec(bcd[4]), dec(bcd[5]));
}

int main_date(int argc, char** argv) {
  int jbod = 0, sim = 0, t[6] = {};
  if (argc < 3 || !parseOneSim(argv[2], jbod, sim) || argc == 4) return CLI_BAD_ARGS;
  if (argc >= 5 && !parseDateTime(argv[3], argv[4], t)) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  if (int r = checkNamedSim(jbod, sim); r != CLI_OK) return r;
  if (argc == 3) {
    u8 bcd[6] = {};
    int r = cli_getTime(jbod, sim, bcd);
    if (r != 0) {
      std::printf("Get jbod%d.sim%d time error.\n", jbod, sim);
      if (r == TIME_NOT_A_DATE) return CLI_READ_FAILED;
      return r == 1 ? CLI_METHOD_NOT_SUPPORTED : r;
    }
    printClock(bcd);
    return CLI_OK;
  }
  if (cli_setTime(jbod, sim, t[0], t[1], t[2], t[3], t[4], t[5]) == 0) {
    std::printf("Fail to set the time and date for jbod%d.sim%d.\n", jbod, sim);
    return CLI_REFUSED;
  }
  Sleep(1000);
  std::printf("The time and date for jbod%d.sim%d has been set.\n", jbod, sim);
  return CLI_OK;
}

int main_nickname(int argc, char** argv) {
  int jbod = 0;
  if (argc < 3 || !parseOneJbod(argv[2], jbod)) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  int mask = getSimMask(jbod);
  if (mask == 0) return noUsableSim(jbod);
  int sim = workingSim(mask);
  if (argc == 3) {
    u16 id = 0;
    char text[kNicknameBufferSize] = {};
    int r = getSimNickName(jbod, sim, &id, text, sizeof text);
    if (r != 0) {
      std::printf("Read %s nickname failed.\n", argv[2]);
      return r;
    }
    // The identifier as the page holds it in memory: byte 15, then byte 14.
    char code[3] = {static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), '\0'};
    std::printf("%s %s\n", text, code);
    return CLI_OK;
  }
  const char* name = argv[3];
  if (std::strlen(name) > kNicknameBufferSize - 1) {
    std::printf("Nickname length too long.\n");
    return CLI_LENGTH_ERROR;
  }
  if (!printable(name)) {
    std::printf("Nickname must be printable text.\n");
    return CLI_BAD_ARGS;
  }
  int r = setSimNickName(jbod, sim, name, static_cast<int>(std::strlen(name)));
  std::printf(r != 0 ? "Set %s nickname failed.\n" : "Set %s nickname. ok.\n", argv[2]);
  return r;
}

int main_set_sas_address(int argc, char** argv) {
  int jbod = 0, sim = 0;
  if (argc < 4 || !parseOneSim(argv[2], jbod, sim) || !hexLiteral(argv[3], 16))
    return CLI_BAD_ARGS;
  u8 address[kSasAddressBytes];
  for (int i = 0; i < kSasAddressBytes; ++i) address[i] = parseHexByte(argv[3] + 2 + 2 * i);
  if (!validSasAddress(address)) {
    std::printf("A SAS address must be a non-zero NAA 5 address (0x5...).\n");
    return CLI_BAD_ARGS;
  }
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  if (int r = checkNamedSim(jbod, sim); r != CLI_OK) return r;
  if (peerHasAddress(jbod, sim, address)) {
    std::printf("%s is the SAS address of jbod%d.sim%d.\n", argv[3], jbod, 1 - sim);
    return CLI_BAD_ARGS;
  }
  int r = cli_setSasAddress(jbod, sim, address);
  if (r != 0) {
    std::printf("Write SAS address to jbod%d.sim%d failed.\n", jbod, sim);
    return r;
  }
  Sleep(10000);
  std::printf("Write SAS address to jbod%d.sim%d ok.\n", jbod, sim);
  std::printf("Please reboot jbod%d.sim%d.\n", jbod, sim);
  return CLI_OK;
}

int main_set_serial_no(int argc, char** argv) {
  if (argc < 4) return CLI_BAD_ARGS;
  int jbod = 0, type = FRU_SES, index = 0;
  bool jbodForm = false;
  if (FruListPtr f{parseFruSpecList(argv[2])}) {
    if (f->next || f->first != f->last) return CLI_BAD_ARGS;
    jbod = f->jbod;
    type = f->type;
    index = f->first;
  } else if (parseOneJbod(argv[2], jbod)) {
    jbodForm = true;
  } else {
    return CLI_BAD_ARGS;
  }
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  int mask = getSimMask(jbod);
  if (mask == 0) return noUsableSim(jbod);
  int sim = type == FRU_SIM ? index : workingSim(mask);
  const char* text = argv[3];
  if (!alphanumeric(text)) return CLI_BAD_ARGS;
  if (jbodForm && cli_isExtCtrlPageSupported(jbod)) {
    std::printf("Using this method to set System SN is not supported on this JBOD.\n");
    return CLI_METHOD_NOT_SUPPORTED;
  }
  if (jbodForm && refusedForSerialInUse(jbod, text)) return CLI_NUMBERING_UNSURE;
  int r = writeFollowingSerial(
      jbod, [&] { return cli_setFruSerialNo(jbod, sim, type, index, text, static_cast<int>(std::strlen(text))); });
  if (r == 0) {
    std::printf("Set %s serial no. ok.\n", argv[2]);
    return CLI_OK;
  }
  if (r > 0) {
    std::printf("Serial length error(should be %d)!\n", r);
    return CLI_LENGTH_ERROR;
  }
  if (r == -1) {
    char name[kNameKeySize] = {};
    cli_getFruNameKey(jbod, type, index, name);
    std::printf("No such FRU - JBOD%d %s - or the FRU is not supported the function.\n", jbod, name);
    return CLI_METHOD_NOT_SUPPORTED;
  }
  std::printf("Set %s serial no. failed.\n", argv[2]);
  return r;
}

int main_set_mirq_system_sn(int argc, char** argv) {
  return runIdentityCommand(kSystemSerial, argc, argv);
}
int main_set_mirq_system_pn(int argc, char** argv) {
  return runIdentityCommand(kSystemPartNo, argc, argv);
}
int main_set_fru_revision(int argc, char** argv) { return runIdentityCommand(kRevision, argc, argv); }
