// kivemu: inspects and drives the enclosure emulator on a rig (see kUsage).
// The rig defaults to $KIV_RIG; the state lives where the programs find it.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emulator.h"
#include "shown_text.h"
#include "standard_output.h"

namespace {

using namespace kiv::emu;
using kiv::platform::printMessage;
using kiv::platform::shownWhole;

// Goes to stdout on help, which exits 0, and to stderr with no command and after every UsageError,
// which exit 1. run and fault implement what it describes, so a change to a command, an option or
// a range must be made in both places.
const char* kUsage =
    "usage: kivemu [--rig FILE] COMMAND [ARGUMENTS] [OPTIONS]\n"
    "The rig is FILE, else $KIV_RIG; its state is $KIV_EMU_STATE, else a file per rig under\n"
    "$TMPDIR/kivemu-<uid>/. Each command takes only the options shown with it.\n"
    "  list                                   devices of the rig and their state\n"
    "  inquiry DEVICE [PAGE] [--len N] [--path N] [--raw]\n"
    "                                         standard INQUIRY, or the VPD page PAGE\n"
    "  diag DEVICE PAGE [--len N] [--raw]     a diagnostic page of a SIM\n"
    "  send-diag DEVICE HEX                   SEND DIAGNOSTIC with the page given in hex\n"
    "  log DEVICE PAGE [--len N] [--raw]      a log page of a disk (cumulative values)\n"
    "  state DEVICE                           what the device keeps (SSH configuration, card downloads...)\n"
    "  fault add DEVICE KIND [--opcode N] [--page N] [--count N] [--after N] [KIND's options]\n"
    "                                         a fault on the device's commands; KIND and its options:\n"
    "      busy, transport-failure, vanish, appear\n"
    "      unit-attention, check-condition    --form fixed|deferred|descriptor --key N --asc N --ascq N\n"
    "                                         --sense HEX\n"
    "      short-transfer                     --bytes N\n"
    "      latency                            --ms N\n"
    "      pull                               no option: the device is pulled out at once (answers\n"
    "                                         nothing, is listed nowhere) until fault clear or reset\n"
    "      --opcode N: only commands of that opcode; --page N: only commands naming that page, which\n"
    "      INQUIRY (0x12, a VPD page) and RECEIVE and SEND DIAGNOSTIC (0x1c, 0x1d) do: with another\n"
    "      --opcode the fault would never fire and is refused; --count N: commands it hits (-1: every\n"
    "      one); --after N: matching commands that pass before it hits\n"
    "  fault add CONTROLLER KIND [--count N] [--code N]\n"
    "                                         a fault on the controller's library calls (--code: the\n"
    "                                         failure code, or the number of devices claimed)\n"
    "      an Adaptec controller: sdk-config-error sdk-no-system sdk-count-error sdk-events-error\n"
    "                             sdk-event-buffer sdk-rescan-busy sdk-rescan-error\n"
    "      a MegaRAID controller: sl-version-error sl-init-error sl-info-error sl-pdlist-error\n"
    "                             sl-pdlist-overcount sl-uninit-error\n"
    "      (a kind of the other controller would never fire and is refused)\n"
    "  fault clear [DEVICE|CONTROLLER]        removes faults (all without an argument)\n"
    "  fault list\n"
    "  reset                                  the rig's initial state\n"
    "  help, --help, -h                       this text\n"
    "Answers are written as hex (16 bytes a line), or as bytes with --raw.\n"
    "Exit status: 0 done; 1 a bad command line, or a fault that would never fire (this text\n"
    "follows the message); 2 another failure (standard output that cannot be written among\n"
    "them); 3 the device did not complete the command (its status on standard error); 20 the\n"
    "rig cannot be loaded, or the state file cannot be used or written (as for every program\n"
    "on the rig).\n";

// Deliberately not derived from std::exception, so runCommandLine catches it separately: a message
// plus the usage text and status 1, against status 2 for other exceptions.
struct UsageError {
  std::string what;
};

// strtol with base 0 accepts decimal, 0x hex and leading-zero octal: "0x1c" is 28 and "010" is 8.
// The empty check matters because strtol on "" leaves end at the terminator and returns 0.
// Trailing text such as "12k" fails because *end is 'k'. Both bounds are inclusive.
long number(const std::string& s, long lo, long hi) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0' || v < lo || v > hi)
    throw UsageError{"bad number \"" + s + "\" (" + std::to_string(lo) + ".." + std::to_string(hi) + ")"};
  return v;
}

// Positional words and --name value options.
struct Args {
  std::vector<std::string> words;
  // Keys have the leading "--" removed; a repeated option keeps its last value.
  std::map<std::string, std::string> opts;
  // --raw takes no value, so it is never put into opts.
  bool raw = false;
  bool help = false;  // --help or -h given
  bool has(const std::string& k) const { return opts.count(k) != 0; }
  // The default is returned unchecked; only a value that was actually given goes through number
  // and its range.
  long num(const std::string& k, long lo, long hi, long dflt) const {
    return has(k) ? number(opts.at(k), lo, hi) : dflt;
  }
};

// Options and words may come in any order. Every "--" word except --raw and --help consumes the
// next argument as its value, even one that starts with "--": "--len --raw" sets len to "--raw",
// which number then refuses. Single-dash words other than -h, such as "-5", become positional
// words.
Args parse(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string w = argv[i];
    if (w == "--raw") a.raw = true;
    else if (w == "--help" || w == "-h") a.help = true;
    else if (w.rfind("--", 0) == 0) {
      // A value-taking option as the last argument has nothing to consume.
      if (i + 1 >= argc) throw UsageError{w + " needs a value"};
      a.opts[w.substr(2)] = argv[++i];
    } else a.words.push_back(w);
  }
  return a;
}

// In hex form a newline follows every 16th byte and the last byte, so 20 bytes give a line of 16
// and then a line of 4. An empty answer prints nothing, not even a newline.
void writeAnswer(const std::vector<u8>& bytes, bool raw) {
  if (raw) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return;
  }
  for (size_t i = 0; i < bytes.size(); ++i)
    std::printf("%02x%s", bytes[i], (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ");
}

// An unknown id is a usage error, so the command line fails with status 1 and the usage text.
const Target& device(Emulator& emu, const std::string& id) {
  const Target* t = emu.findTarget(id);
  if (!t) throw UsageError{"no device \"" + id + "\" in the rig (see kivemu list)"};
  return *t;
}

// The controller a fault of that kind goes on: one of the kind's make.
const std::string& controller(Emulator& emu, const std::string& id, FaultKind kind) {
  const ControllerSpec* c = emu.rig().findController(id);
  if (!c) throw UsageError{"no controller \"" + id + "\" in the rig"};
  bool adaptecKind = faultTarget(kind) == FaultTarget::Adaptec;
  if (c->adaptec != adaptecKind)
    throw UsageError{std::string(kindName(kind)) + " is a fault of " + (adaptecKind ? "an Adaptec" : "a MegaRAID") +
                     " controller; " + id + " is " + (c->adaptec ? "an Adaptec" : "a MegaRAID") +
                     " controller, where it would never fire"};
  return c->id;
}

// False, with the failure on standard error, unless the command completed GOOD.
bool report(const Target& t, const Outcome& o) {
  if (!o.delivered) {
    std::fprintf(stderr, "%s: transport failure (error %u)\n", t.id.c_str(), o.error);
    return false;
  }
  if (o.status != 0) {
    std::fprintf(stderr, "%s: status 0x%02x, sense:", t.id.c_str(), o.status);
    for (u8 b : o.sense) std::fprintf(stderr, " %02x", b);
    std::fprintf(stderr, "\n");
    return false;
  }
  return true;
}

// The buffer is sized to the allocation length placed in the CDB. The answer is cut down to
// o.transferred, so a short-transfer fault prints fewer bytes. On failure nothing goes to stdout
// and the status is 3.
int send(Emulator& emu, const Target& t, int path, const std::vector<u8>& cdb, u32 len, bool raw) {
  std::vector<u8> buf(len);
  Outcome o = emu.execute(t, path, cdb.data(), u8(cdb.size()), 1, buf.data(), len, "kivemu");
  if (!report(t, o)) return 3;
  buf.resize(o.transferred);
  writeAnswer(buf, raw);
  return 0;
}

int list(Emulator& emu) {
  const Rig& rig = emu.rig();
  std::printf("rig %s, %d port(s), state %s, virtual time %llu ms\n", shownWhole(rig.source).c_str(), rig.ports,
              shownWhole(emu.statePath()).c_str(), static_cast<unsigned long long>(emu.nowMs()));
  for (const auto& e : rig.enclosures)
    std::printf("enclosure %s: model %s (%s %s), serial %s, logical id %016llx\n", e.id.c_str(),
                e.model->key, e.vendor.c_str(), e.product.c_str(), e.serial.c_str(),
                static_cast<unsigned long long>(e.logicalId));
  for (const Target& t : emu.targets()) {
    std::string where;
    auto addrs = t.addresses();
    for (size_t i = 0; i < addrs.size(); ++i) {
      char buf[64];
      // A SIM has one RAID path that is shown for each of its addresses. A disk uses the path of
      // the same index, which needs at least as many paths as addresses.
      const RaidPath& raid = t.sim ? t.sim->raid : t.disk->paths[i].raid;
      // An empty controller name means no RAID entry for this address, and a negative port means
      // no SCSI address. Either part may be missing. A full address reads like "ctl0:c0:d3/dev7,
      // scsi2:0:3:0", with ", " between parts once where is non-empty.
      if (!raid.controller.empty()) {
        std::snprintf(buf, sizeof buf, "%s%s:c%u:d%u/dev%u", where.empty() ? "" : ", ", raid.controller.c_str(),
                      raid.channel, raid.device, raid.deviceId);
        where += buf;
      }
      if (addrs[i].port >= 0) {
        std::snprintf(buf, sizeof buf, "%sscsi%d:%u:%u:%u", where.empty() ? "" : ", ", addrs[i].port,
                      addrs[i].path, addrs[i].target, addrs[i].lun);
        where += buf;
      }
      if (t.disk && t.disk->paths[i].physicalDrive >= 0)
        where += " (claimed: PhysicalDrive" + std::to_string(t.disk->paths[i].physicalDrive) + ")";
    }
    // Only a disk that names an enclosure gets the "in ... slot N" suffix.
    std::string what = t.sim ? "SIM of " + t.enclosure->id
                             : std::string(t.disk->sata ? "SATA" : "SAS") + " disk " + t.disk->vendor + " " +
                                   t.disk->product +
                                   (t.disk->enclosure.empty() ? ""
                                                              : " in " + t.disk->enclosure + " slot " +
                                                                    std::to_string(t.disk->slot));
    std::printf("  %-10s %-8s %s  at %s\n", t.id.c_str(), emu.present(t) ? "present" : "absent", what.c_str(),
                where.c_str());
  }
  auto faults = emu.faults();
  for (const auto& f : faults) std::printf("fault: %s\n", describe(f).c_str());
  return 0;
}

// Spaces, commas and colons are dropped before the digits are paired, even in the middle of a
// byte: "1 c" gives 0x1c and "1d:00,10" gives {0x1d, 0x00, 0x10}. Any other character, an empty or
// odd digit count, or more than most bytes is a usage error.
std::vector<u8> hexBytes(const std::string& s, size_t most) {
  std::vector<u8> out;
  std::string digits;
  for (char c : s)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    else if (c != ' ' && c != ',' && c != ':') throw UsageError{"bad hex \"" + s + "\""};
  if (digits.empty() || digits.size() % 2 || digits.size() > 2 * most) throw UsageError{"bad hex \"" + s + "\""};
  for (size_t i = 0; i < digits.size(); i += 2) out.push_back(u8(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

int fault(Emulator& emu, const Args& a) {
  if (a.words.size() < 2) throw UsageError{"fault needs add, clear or list"};
  const std::string& what = a.words[1];
  if (what == "list") {
    for (const auto& f : emu.faults()) std::printf("%s\n", describe(f).c_str());
    return 0;
  }
  if (what == "clear") {
    // With no argument the id is empty and every fault is cleared. A controller id is tried before
    // a device id, and an id that is neither fails in device.
    std::string id = a.words.size() <= 2                      ? ""
                     : emu.rig().findController(a.words[2]) ? a.words[2]
                                                            : device(emu, a.words[2]).id;
    std::printf("%d fault(s) removed\n", emu.clearFaults(id));
    return 0;
  }
  // add needs exactly the words fault, add, ID and KIND; anything extra or missing ends up here.
  if (what != "add" || a.words.size() != 4) throw UsageError{"fault add DEVICE KIND"};
  auto kind = parseKind(a.words[3]);
  if (!kind) throw UsageError{"unknown fault kind \"" + a.words[3] + "\""};
  Fault f = makeFault(isControllerKind(*kind) ? controller(emu, a.words[2], *kind) : device(emu, a.words[2]).id,
                      *kind);
  // a.has("rig") counts 0 or 1, so any option besides --rig is refused. --raw and --help are not
  // stored in opts and pass.
  if (*kind == FaultKind::Pull && a.opts.size() > size_t(a.has("rig")))
    throw UsageError{"pull takes no options: the device stays out until fault clear or reset"};
  // Each option replaces makeFault's default only when it is given. Options are stored whatever
  // the kind; only pull refuses them.
  f.opcode = int(a.num("opcode", -1, 255, f.opcode));
  f.page = int(a.num("page", -1, 255, f.page));
  if (f.page >= 0 && f.opcode >= 0 && !opcodeNamesPage(f.opcode))
    throw UsageError{"--page: commands of opcode " + a.opts.at("opcode") +
                     " name no page, so the fault would never fire"};
  f.count = int(a.num("count", -1, 1000000, f.count));
  // -1 means every matching command; 0 is refused because the fault would never hit.
  if (f.count == 0) throw UsageError{"--count 0 would never apply"};
  if (a.has("form")) {
    auto form = parseForm(a.opts.at("form"));
    if (!form) throw UsageError{"unknown sense form \"" + a.opts.at("form") + "\""};
    f.form = *form;
  }
  f.key = u8(a.num("key", 0, 15, f.key));
  f.asc = u8(a.num("asc", 0, 255, f.asc));
  f.ascq = u8(a.num("ascq", 0, 255, f.ascq));
  if (a.has("sense")) f.sense = hexBytes(a.opts.at("sense"), 24);  // what the sense area holds
  f.bytes = u32(a.num("bytes", 0, 0x7FFFFFFF, f.bytes));
  f.ms = u32(a.num("ms", 0, 0x7FFFFFFF, f.ms));
  f.after = int(a.num("after", 0, 1000000, f.after));
  f.code = int(a.num("code", -0x7FFFFFFF, 0x7FFFFFFF, f.code));
  // The fault is printed as stored, so the user sees the defaults that makeFault filled in.
  emu.addFault(f);
  std::printf("fault: %s\n", describe(f).c_str());
  return 0;
}

int run(const Args& a) {
  // --rig takes precedence over KIV_RIG. The rig and the command are both checked before loading,
  // so these usage errors never touch the state file.
  std::string rigPath = a.has("rig") ? a.opts.at("rig") : (std::getenv("KIV_RIG") ? std::getenv("KIV_RIG") : "");
  if (rigPath.empty()) throw UsageError{"no rig: give --rig FILE or set KIV_RIG"};
  if (a.words.empty()) throw UsageError{"no command"};
  std::string error;
  auto emu = makeEmulator(rigPath, error);
  // A load failure prints only the message, without usage, and returns the rig-wide status (20 in
  // kUsage).
  if (!emu) {
    printMessage("kivemu: " + error);
    return kiv::platform::EXIT_EMULATOR_FAILED;
  }
  const std::string& cmd = a.words[0];
  // list and reset ignore any words after the command.
  if (cmd == "list") return list(*emu);
  if (cmd == "reset") {
    emu->reset();
    std::printf("state of %s reset\n", shownWhole(rigPath).c_str());
    return 0;
  }
  if (cmd == "fault") return fault(*emu, a);
  if (cmd == "inquiry" && (a.words.size() == 2 || a.words.size() == 3)) {
    const Target& t = device(*emu, a.words[1]);
    // With a page the CDB sets EVPD (byte 1 = 1) and the page code; without one it asks for
    // standard INQUIRY data.
    int page = a.words.size() == 3 ? int(number(a.words[2], 0, 255)) : -1;
    u32 len = u32(a.num("len", 1, 65535, 255));
    // The upper bound is the address count minus 1. A device with no addresses gives a range of
    // 0..-1, which refuses any --path, while the unchecked default 0 is still used.
    int path = int(a.num("path", 0, long(t.addresses().size()) - 1, 0));
    // The allocation length is big-endian in bytes 3-4: --len 300 gives 0x01 0x2c.
    std::vector<u8> cdb = {0x12, u8(page >= 0 ? 1 : 0), u8(page >= 0 ? page : 0), u8(len >> 8), u8(len), 0};
    return send(*emu, t, path, cdb, len, a.raw);
  }
  if (cmd == "diag" && a.words.size() == 3) {
    const Target& t = device(*emu, a.words[1]);
    u8 page = u8(number(a.words[2], 0, 255));
    u32 len = u32(a.num("len", 1, 65535, 65535));
    // Byte 1 = 0x01 sets PCV so that byte 2 names the page. The default length of 65535 is the
    // largest the 16-bit field holds. Every diag goes down path 0.
    std::vector<u8> cdb = {0x1C, 0x01, page, u8(len >> 8), u8(len), 0};
    return send(*emu, t, 0, cdb, len, a.raw);
  }
  if (cmd == "send-diag" && a.words.size() == 3) {
    const Target& t = device(*emu, a.words[1]);
    std::vector<u8> page = hexBytes(a.words[2], 65535);
    // 0x10 is the PF bit. The parameter list length is the page size, and hexBytes caps that at
    // 65535 so it fits bytes 3-4.
    std::vector<u8> cdb = {0x1D, 0x10, 0, u8(page.size() >> 8), u8(page.size()), 0};
    // Here the buffer carries the page out to the device; on success nothing is printed and the
    // status is 0.
    Outcome o = emu->execute(t, 0, cdb.data(), 6, 0, page.data(), u32(page.size()), "kivemu");
    return report(t, o) ? 0 : 3;
  }
  if (cmd == "log" && a.words.size() == 3) {
    const Target& t = device(*emu, a.words[1]);
    u8 page = u8(number(a.words[2], 0, 63));
    u32 len = u32(a.num("len", 1, 65535, 65535));
    // LOG SENSE byte 2 holds the page control in bits 6-7 and the page code in bits 0-5. 0x40 asks
    // for cumulative values, and page 0x2f becomes 0x6f; the page is limited to 0..63 so it fits
    // in six bits.
    std::vector<u8> cdb = {0x4D, 0, u8(0x40 | page), 0, 0, 0, 0, u8(len >> 8), u8(len), 0};
    return send(*emu, t, 0, cdb, len, a.raw);
  }
  if (cmd == "state" && a.words.size() == 2) {
    // Printed as JSON with two-space indentation.
    std::printf("%s\n", emu->targetState(device(*emu, a.words[1]).id).dump(2).c_str());
    return 0;
  }
  // Known commands with the wrong number of words also end up here.
  throw UsageError{"unknown command or wrong arguments: " + cmd};
}

// The command line run: its exit status.
int runCommandLine(int argc, char** argv) {
  // parse runs before any help check, so a malformed option such as a trailing "--len" fails with
  // status 1 even when -h is given.
  try {
    Args a = parse(argc, argv);
    // -h or --help anywhere, or "help" as the first word, prints usage to stdout with status 0; no
    // words at all prints it to stderr with status 1.
    bool help = a.help || (!a.words.empty() && a.words[0] == "help");
    if (help || a.words.empty()) {
      std::fputs(kUsage, help ? stdout : stderr);
      return help ? 0 : 1;
    }
    return run(a);
  } catch (const UsageError& e) {
    printMessage("kivemu: " + e.what);
    std::fputs(kUsage, stderr);
    return 1;
  } catch (const std::exception& e) {
    printMessage(std::string("kivemu: ") + e.what());
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!kiv::platform::openClosedStandardDescriptors("kivemu")) return 2;
  // runCommandLine's status goes through statusAfterOutput, and 2 is passed as the status for
  // output that cannot be written, as kUsage describes.
  return kiv::platform::statusAfterOutput(runCommandLine(argc, argv), "kivemu", 2);
}
