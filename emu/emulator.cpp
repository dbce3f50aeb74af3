/*
 * Emulates the rig's enclosure SIMs and disks as SCSI devices behind the platform's device
 * backend. open hands out a port object or a physical-drive object, and both pass every command to
 * execute. execute works inside a scoped transaction on the JSON state in store_ (clock, absent
 * list, faults, per-target and per-enclosure state): it applies matching faults, runs the handler
 * through dispatch and turns its reply or exception into an Outcome. Process-only state
 * (processState_, processEnclosures_, eventsTakenHere_) and the in-memory command log sit beside
 * the store. The methods that read or change state take the recursive lock_, so nested calls such
 * as EmuClock into nowMs, or open into present, take it again without deadlock.
 */
#include "emulator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bytes.h"
#include "fd_io.h"
#include "net.h"
#include "model_pages.h"
#include "enclosure_clock.h"
#include "enclosure_state.h"
#include "ses_elements.h"
#include "shown_text.h"
#include "sim_firmware.h"
#include "state_entries.h"

namespace kiv::emu {
namespace {

using nlohmann::json;

// Returned for requests an object does not serve: a disk path the OS's disk driver owns, an
// address query on a port, or inquiry data on a drive.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr u8 STATUS_GOOD = 0x00, STATUS_CHECK_CONDITION = 0x02, STATUS_BUSY = 0x08;
// inquiryData resizes each standard inquiry to this length, cutting a longer one and zero-padding
// a shorter one.
constexpr size_t PORT_INQUIRY_BYTES = 36;  // what the port driver keeps of each unit

// The command log for appending, opened without waiting for a FIFO's
// reader; -1 with errno set when it cannot be opened.
int openLogFile(const std::string& path) {
  // O_NONBLOCK makes opening a FIFO without a reader fail at once with ENXIO instead of blocking.
  // O_CLOEXEC keeps the descriptor out of child processes.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
  struct stat st;
  // A failed open returns -1 with open's errno for appendToLogFile to report.
  if (fd < 0 || ::fstat(fd, &st) != 0) return fd;
  // A reader there: lines wait for it like any writer's. One that leaves
  // fails the write (EPIPE) instead of ending the program.
  if (S_ISFIFO(st.st_mode)) platform::netGuardSigpipe();
  // Clearing O_NONBLOCK after the open makes later writes wait like a normal writer's rather than
  // fail with EAGAIN when the FIFO is full.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The virtual clock ms later; it stops at the end of what the enclosure clock
// can show. The time it moved on.
u64 advanceClock(json& st, u64 ms) {
  u64 now = st["clockMs"].get<u64>();
  // Example: with now 10 ms short of kClockSpanMs and ms 50, moved is 10. The clock stops at
  // kClockSpanMs and the caller gets 10, not 50.
  u64 moved = std::min(ms, kClockSpanMs - now);
  st["clockMs"] = now + moved;
  return moved;
}

// Not there: in the rig's absent list, or pulled out by a fault.
bool isAbsent(const json& st, const std::string& id) {
  // A pulled-out fault counts before the absent list; a state without a faults key skips this
  // check.
  if (auto faults = st.find("faults"); faults != st.end() && pulled(*faults, id)) return true;
  for (const auto& a : st["absent"])
    if (a == id) return true;
  return false;
}

// A SIM that was shut down answers nothing until its peer enables it again
// or the rig is reset.
bool isShutDown(const json& st, const Target& t) {
  // Only SES targets with an enclosure can be shut down, so a disk never is.
  if (t.kind != TargetKind::Ses || !t.enclosure) return false;
  auto encs = st.find("enclosures");
  if (encs == st.end()) return false;
  auto enc = encs->find(t.enclosure->id);
  return enc != encs->end() && simShutDown(*enc, t.simIndex);
}

// nullptr for a disk, which has no enclosure, or when the state holds no entry for the target's
// enclosure.
const json* enclosureStateOf(const json& st, const Target& t) {
  if (!t.enclosure) return nullptr;
  auto all = st.find("enclosures");
  if (all == st.end()) return nullptr;
  auto e = all->find(t.enclosure->id);
  return e == all->end() ? nullptr : &*e;
}

// A SIM restarting after a download: its peer's status page shows it not installed.
bool restartingNow(const json& st, const Target& t) {
  const json* enc = enclosureStateOf(st, t);
  // Needs t.sim, so only SIMs ever restart; a missing clock reads as 0.
  return t.sim && enc && simRestarting(*enc, t.simIndex, st.value("clockMs", u64(0)));
}

// Gone: absent or pulled, shut down, or restarting.
bool goneNow(const json& st, const Target& t) {
  return isAbsent(st, t.id) || isShutDown(st, t) || restartingNow(st, t);
}

// The revision a target reports now (see standardInquiry).
std::string revisionNow(const json& st, const Target& t) {
  // A SIM's revision comes from its enclosure state at the current time, or from the rig when that
  // state is missing. Every target built by the constructor has a sim or a disk, so t.disk is set
  // here.
  u64 now = st.value("clockMs", u64(0));
  if (t.sim) {
    const json* enc = enclosureStateOf(st, t);
    return enc ? simRevisionNow(*enc, *t.sim, t.simIndex, now) : t.sim->revision;
  }
  auto targets = st.find("targets");
  // A disk's "revision" in its targets entry overrides the rig's value.
  if (targets == st.end() || !targets->contains(t.id)) return t.disk->revision;
  return targets->at(t.id).value("revision", t.disk->revision);
}

// Rebuilds the list without id, adds id back only when absent, and sorts. The id therefore appears
// at most once, and the same set of absent ids always gives the same array whatever the call
// order. A non-string entry makes get throw.
void setPresence(json& st, const std::string& id, bool present) {
  json& absent = st["absent"];
  json next = json::array();
  for (const auto& a : absent)
    if (a != id) next.push_back(a);
  if (!present) next.push_back(id);
  std::vector<std::string> sorted = next.get<std::vector<std::string>>();
  std::sort(sorted.begin(), sorted.end());
  absent = sorted;
}

// Example: port 2 with path 0, target 5, lun 0 gives "scsi2:0:5:0", the via label in the command
// log.
std::string addressText(int port, const Address& a) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "scsi%d:%u:%u:%u", port, a.path, a.target, a.lun);
  return buf;
}

}  // namespace

// The virtual clock as the program measures its waits with it. A sleep the
// virtual clock cannot take whole at its stop still counts as the time it
// asked for: that part is kept here, for this process alone, so no wait on
// this clock stands still while the enclosures' time stays at the stop.
class Emulator::EmuClock : public platform::Clock {
 public:
  explicit EmuClock(Emulator& e) : emu_(e) {}
  // Adds the part of sleeps taken past the clock's stop, so this reading keeps rising after the
  // virtual clock stops.
  u64 nowMs() override {
    std::lock_guard<std::recursive_mutex> g(emu_.lock_);
    return emu_.nowMs() + pastStopMs_;
  }
  void sleepMs(u32 ms) override {
    std::lock_guard<std::recursive_mutex> g(emu_.lock_);
    // Example: 30 ms before the stop, sleepMs(100) moves the virtual clock 30 and adds 70 here, so
    // nowMs rises by the full 100. advanceMs never returns more than ms, so the subtraction cannot
    // wrap.
    pastStopMs_ += ms - emu_.advanceMs(ms);
  }

 private:
  Emulator& emu_;
  u64 pastStopMs_ = 0;  // guarded by the emulator's lock
};

// "\\.\scsiN:": the units on port N, addressed by path, target and lun.
class PortObject : public platform::DeviceObject {
 public:
  PortObject(Emulator& e, int port) : emu_(e), port_(port) {}

  // The first target address equal to (port, path, target, lun) takes the command. Presence is not
  // checked here: execute answers ERROR_IO_DEVICE for a gone target.
  bool passThrough(const platform::ScsiCommand& cmd, platform::ScsiOutcome& out, DWORD& error) override {
    Address want{port_, cmd.pathId, cmd.targetId, cmd.lun};
    for (const Target& t : emu_.targets()) {
      auto addrs = t.addresses();
      for (size_t i = 0; i < addrs.size(); ++i) {
        if (addrs[i] != want) continue;
        // Index i is used for both the target's addresses and its disk paths, so addresses() must
        // list them in the disk's path order.
        if (t.disk && t.disk->paths[i].physicalDrive >= 0) {
          error = ERROR_INVALID_FUNCTION;  // the OS's disk driver owns it
          return false;
        }
        return finish(emu_.execute(t, int(i), cmd.cdb, cmd.cdbLen, cmd.direction, cmd.data,
                                   cmd.dataLen, addressText(port_, want)),
                      out, error);
      }
    }
    // This is the same error execute gives a gone target, so an absent unit and an empty address
    // look alike to the caller.
    error = ERROR_IO_DEVICE;  // selection timeout: nobody at that address
    return false;
  }

  // Fixed limits: at most 1 MiB per transfer, 257 pages, 4-byte buffer alignment (mask 3) and
  // tagged queuing.
  bool capabilities(IO_SCSI_CAPABILITIES& caps, DWORD&) override {
    caps.MaximumTransferLength = 0x100000;
    caps.MaximumPhysicalPages = 257;
    caps.AlignmentMask = 3;
    caps.TaggedQueuing = 1;
    return true;
  }

  // Lists only present targets, one entry per address on this port, each with the same 36-byte
  // inquiry. A path whose disk has a physical drive number is marked claimed.
  bool inquiryData(std::vector<platform::PortDevice>& devices, DWORD&) override {
    devices.clear();
    for (const Target& t : emu_.targets()) {
      if (!emu_.present(t)) continue;
      auto addrs = t.addresses();
      std::vector<u8> inq = standardInquiry(t, emu_.revisionOf(t));
      inq.resize(PORT_INQUIRY_BYTES);
      for (size_t i = 0; i < addrs.size(); ++i) {
        if (addrs[i].port != port_) continue;
        platform::PortDevice d;
        d.pathId = addrs[i].path;
        d.targetId = addrs[i].target;
        d.lun = addrs[i].lun;
        d.claimed = t.disk && t.disk->paths[i].physicalDrive >= 0;
        d.inquiry = inq;
        devices.push_back(d);
      }
    }
    // Sorting by path, target and lun makes the list independent of the rig's order of enclosures
    // and disks.
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
      return std::tie(a.pathId, a.targetId, a.lun) < std::tie(b.pathId, b.targetId, b.lun);
    });
    return true;
  }

  // A port has no single address to report.
  bool address(SCSI_ADDRESS&, DWORD& error) override {
    error = ERROR_INVALID_FUNCTION;
    return false;
  }

  // An undelivered outcome becomes the error code and false. Otherwise sense bytes beyond the size
  // of out.sense are dropped.
  static bool finish(const Outcome& o, platform::ScsiOutcome& out, DWORD& error) {
    if (!o.delivered) {
      error = o.error;
      return false;
    }
    out.status = o.status;
    out.transferred = o.transferred;
    out.senseLen = u8(std::min(o.sense.size(), sizeof out.sense));
    if (out.senseLen) std::memcpy(out.sense, o.sense.data(), out.senseLen);
    return true;
  }

 private:
  Emulator& emu_;
  int port_;
};

// "\\.\PhysicalDriveN": one path of a disk the OS has claimed.
class DriveObject : public platform::DeviceObject {
 public:
  // target_ refers into the emulator's targets_, which only the constructor fills, so it lives as
  // long as the emulator.
  DriveObject(Emulator& e, const Target& t, int path, int number)
      : emu_(e), target_(t), path_(path), number_(number) {}

  bool passThrough(const platform::ScsiCommand& cmd, platform::ScsiOutcome& out, DWORD& error) override {
    return PortObject::finish(emu_.execute(target_, path_, cmd.cdb, cmd.cdbLen, cmd.direction, cmd.data,
                                           cmd.dataLen, "PhysicalDrive" + std::to_string(number_)),
                              out, error);
  }
  // Same limits as a port, except TaggedQueuing is left as the caller set it.
  bool capabilities(IO_SCSI_CAPABILITIES& caps, DWORD&) override {
    caps.MaximumTransferLength = 0x100000;
    caps.MaximumPhysicalPages = 257;
    caps.AlignmentMask = 3;
    return true;
  }
  bool inquiryData(std::vector<platform::PortDevice>&, DWORD& error) override {
    error = ERROR_INVALID_FUNCTION;
    return false;
  }
  // Reports the rig address of this object's path, the same one the port object serves.
  bool address(SCSI_ADDRESS& addr, DWORD&) override {
    const Address& a = target_.disk->paths[size_t(path_)].address;
    addr.PortNumber = u8(a.port);
    addr.PathId = a.path;
    addr.TargetId = a.target;
    addr.Lun = a.lun;
    return true;
  }

 private:
  Emulator& emu_;
  const Target& target_;
  int path_;
  int number_;
};

// Example of a command line: "1500 ms disk0 via scsi2:0:5:0: [12 00 00 00 24 00] in 36/36 bytes,
// good". A controller entry with an operation prints only its operation after the colon.
std::string formatLogEntry(const LogEntry& e) {
  std::string cdb;
  char buf[64];
  for (u8 b : e.cdb) {
    std::snprintf(buf, sizeof buf, "%s%02x", cdb.empty() ? "" : " ", b);
    cdb += buf;
  }
  // Indexed by the entry's direction, clamped to 2, so any larger value prints "none".
  static const char* dirs[] = {"out", "in", "none"};
  std::string result;
  if (!e.delivered) {
    result = "transport failure";
  } else if (e.status == STATUS_GOOD) {
    result = "good";
  } else {
    std::snprintf(buf, sizeof buf, "status 0x%02x sense %x/%02x/%02x", e.status, e.senseKey, e.asc, e.ascq);
    result = buf;
  }
  // buf is reused here only after result has copied its text.
  std::snprintf(buf, sizeof buf, "%llu ms ", static_cast<unsigned long long>(e.atMs));
  if (!e.operation.empty()) return buf + e.device + " via " + e.via + ": " + e.operation;
  return buf + e.device + " via " + e.via + ": [" + cdb + "] " + dirs[std::min<u8>(e.direction, 2)] + " " +
         std::to_string(e.transferred) + "/" + std::to_string(e.requested) + " bytes, " + result;
}

// targets_ holds one SES target per SIM of each enclosure, then one per disk. It is built from
// rig_ after the move, and initialState() reads both rig_ and targets_, so both must be declared
// before store_. The state check compares any loaded state against a fresh initial state.
Emulator::Emulator(Rig rig, const std::string& statePath)
    : rig_(std::move(rig)),
      targets_([this] {
        std::vector<Target> out;
        for (const auto& e : rig_.enclosures)
          for (size_t i = 0; i < e.sims.size(); ++i)
            out.push_back(Target{e.sims[i].id, TargetKind::Ses, e.model->key, &e, int(i), &e.sims[i], nullptr});
        for (const auto& d : rig_.disks)
          out.push_back(Target{d.id, TargetKind::Disk, d.sata ? "sata" : "sas", nullptr, -1, nullptr, &d});
        return out;
      }()),
      store_(statePath, initialState(), {rig_.digest, rig_.bytesDigest}, "clockMs",
             [this, fresh = initialState()](const json& st) { return stateProblem(st, fresh, rig_); },
             simSideFiles(rig_)),
      clock_(std::make_unique<EmuClock>(*this)),
      raid_(makeRaidView(*this)) {
  // KIV_EMU_LOG names a file that gets one formatted line per logged command; an empty value is
  // ignored.
  if (const char* f = std::getenv("KIV_EMU_LOG"); f && *f) logFile_ = f;
  registerModelPages();
}

Emulator::~Emulator() {
  if (logFd_ >= 0) ::close(logFd_);
}

// Fresh state: zero clock, no faults, each enclosure's initial state from the rig, an empty object
// per target, and the targets the rig starts without already marked absent.
json Emulator::initialState() const {
  json st = {{"clockMs", 0}, {"absent", json::array()}, {"faults", json::array()},
             {"targets", json::object()}, {"enclosures", json::object()}, {"eventsTaken", json::array()}};
  for (const auto& e : rig_.enclosures) st["enclosures"][e.id] = e.initialState;
  for (const auto& t : targets_) {
    st["targets"][t.id] = json::object();
    if (t.initiallyAbsent()) setPresence(st, t.id, false);
  }
  return st;
}

std::unique_ptr<platform::DeviceObject> Emulator::open(const std::string& path, DWORD& error) {
  int port = platform::parsePortName(path);
  // Any port number below rig_.ports opens, even one with no units.
  if (port >= 0 && port < rig_.ports) return std::make_unique<PortObject>(*this, port);
  int drive = platform::parsePhysicalDriveName(path);
  // A drive name opens only while its disk is present; any other name gets ERROR_FILE_NOT_FOUND.
  if (drive >= 0) {
    for (const Target& t : targets_) {
      if (!t.disk) continue;
      for (size_t i = 0; i < t.disk->paths.size(); ++i)
        if (t.disk->paths[i].physicalDrive == drive && present(t))
          return std::make_unique<DriveObject>(*this, t, int(i), drive);
    }
  }
  error = ERROR_FILE_NOT_FOUND;
  return nullptr;
}

// Re-enumeration carries out the pending vanish and appear faults.
bool Emulator::reenumerate(DWORD&) {
  applyPresenceFaults();
  return true;
}

// Each Vanish and Appear fault is removed, whatever its count, once it is applied. They are
// applied in list order, so a later fault on the same device wins. A fault naming no rig device is
// dropped with no effect.
void Emulator::applyPresenceFaults() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  store_.transact([&](json& st) {
    json kept = json::array();
    for (const auto& j : st["faults"]) {
      Fault f = faultFromJson(j);
      // Only a device of the rig is ever out.
      if (f.kind == FaultKind::Vanish || f.kind == FaultKind::Appear) {
        if (findTarget(f.device)) setPresence(st, f.device, f.kind == FaultKind::Appear);
      } else {
        kept.push_back(j);
      }
    }
    st["faults"] = kept;
  });
}

// Returns the first fault of the kind whose device is one of controllers and whose count is not 0,
// as it was before the count drops. Example: count 1 is returned with count 1 and removed from the
// list. A negative count never runs out. Any fault left with count 0 is dropped.
std::optional<Fault> Emulator::takeControllerFault(FaultKind kind, const std::vector<std::string>& controllers) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return store_.transact([&](json& st) {
    std::optional<Fault> hit;
    json kept = json::array();
    for (const auto& j : st["faults"]) {
      Fault f = faultFromJson(j);
      if (!hit && f.kind == kind && f.count != 0 &&
          std::find(controllers.begin(), controllers.end(), f.device) != controllers.end()) {
        hit = f;
        if (f.count > 0) --f.count;
      }
      if (f.count != 0) kept.push_back(toJson(f));
    }
    st["faults"] = kept;
    return hit;
  });
}

// True only the first time for each controller until reset. The controller is kept in the saved
// eventsTaken list when the store can save, otherwise only in eventsTakenHere_ for this process.
bool Emulator::takeEvents(const std::string& controller) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return store_.transact([&](json& st) {
    json& taken = st["eventsTaken"];
    if (!taken.is_array()) taken = json::array();
    auto has = [&](const json& list) { return std::find(list.begin(), list.end(), controller) != list.end(); };
    if (has(taken) || has(eventsTakenHere_)) return false;
    // On a state that cannot be saved this process takes them once by itself.
    (store_.canSave() ? taken : eventsTakenHere_).push_back(controller);
    return true;
  });
}

// Logs a controller operation with its result (for example "op -> 0") at the current virtual time.
// Faults and state are untouched.
void Emulator::recordController(const std::string& controller, const std::string& operation, int result) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  LogEntry e;
  e.device = controller;
  e.via = "controller";
  e.operation = operation + " -> " + std::to_string(result);
  e.atMs = store_.read([](const json& st) { return st["clockMs"].get<u64>(); });
  record(std::move(e));
}

// Maps a rig SIM SAS address to the one its enclosure state gives now. An address of no SIM, or
// one whose enclosure has no state, comes back unchanged.
u64 Emulator::sasAddressNow(const json& st, u64 rigAddress) const {
  auto encs = st.find("enclosures");
  for (const auto& e : rig_.enclosures) {
    for (size_t i = 0; i < e.sims.size(); ++i) {
      if (e.sims[i].sasAddress != rigAddress) continue;
      if (encs == st.end() || !encs->contains(e.id)) return rigAddress;
      return simSasAddress(encs->at(e.id), e, int(i));
    }
  }
  return rigAddress;
}

platform::Clock& Emulator::clock() { return *clock_; }
platform::RaidView* Emulator::raidView() { return raid_.get(); }

std::string Emulator::name() const { return "the enclosure emulator (" + rig_.source + ")"; }

const Target* Emulator::findTarget(const std::string& id) const {
  for (const auto& t : targets_)
    if (t.id == id) return &t;
  return nullptr;
}

bool Emulator::present(const Target& t) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return store_.read([&](const json& st) { return !goneNow(st, t); });
}

std::string Emulator::revisionOf(const Target& t) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return store_.read([&](const json& st) { return revisionNow(st, t); });
}

Outcome Emulator::execute(const Target& t, int pathIndex, const u8* cdb, u8 cdbLen, u8 direction, u8* data,
                          u32 dataLen, const std::string& via) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  Outcome o;
  LogEntry entry;
  entry.device = t.id;
  entry.via = via;
  entry.cdb.assign(cdb, cdb + cdbLen);
  entry.direction = direction;
  entry.requested = dataLen;
  // A null buffer counts as no data, while the log still shows the length asked for.
  if (data == nullptr) dataLen = 0;

  // A command changes the faults, the clock, its own target's state and its
  // enclosure's state, nothing else.
  using Pointer = json::json_pointer;
  std::vector<Pointer> scope = {Pointer("/faults"), Pointer("/clockMs"), Pointer("/targets") / t.id};
  if (t.enclosure) scope.push_back(Pointer("/enclosures") / t.enclosure->id);
  store_.transactScoped(scope, [&](json& st) {
    // A gone target or an empty CDB leaves the faults untouched and is logged at the current time
    // as a transport failure.
    if (goneNow(st, t) || cdbLen == 0) {
      o.delivered = false;
      o.error = ERROR_IO_DEVICE;
      entry.atMs = st["clockMs"].get<u64>();
      return;
    }
    u8 opcode = cdb[0];
    int page = pageOf(cdb, cdbLen, direction, data, dataLen);

    // Latency of every matching fault, then the first other fault that matches.
    std::optional<Fault> hit;
    json faults = json::array();
    // Every matching Latency fault advances the clock and counts down. Among the other faults, the
    // first match with after > 0 counts after down and lets this command run; only the first match
    // with after 0 is hit. Example: Busy with after 2, count 1 lets two commands through, answers
    // the third BUSY, then drops out.
    for (const auto& j : st["faults"]) {
      Fault f = faultFromJson(j);
      if (matches(f, t.id, opcode, page)) {
        if (f.kind == FaultKind::Latency) {
          advanceClock(st, f.ms);
          if (f.count > 0) --f.count;
        } else if (!hit && f.after > 0) {
          --f.after;  // this command passes
        } else if (!hit) {
          hit = f;
          if (f.count > 0) --f.count;
        }
      }
      if (f.count != 0) faults.push_back(toJson(f));
    }
    st["faults"] = faults;
    entry.atMs = st["clockMs"].get<u64>();

    // The early returns below skip the handler, so the target's state stays unchanged, but the
    // fault list changes are kept.
    if (hit && hit->kind == FaultKind::TransportFailure) {
      o.delivered = false;
      o.error = ERROR_IO_DEVICE;
      return;
    }
    if (hit && hit->kind == FaultKind::Busy) {
      o.status = STATUS_BUSY;
      return;
    }
    if (hit && (hit->kind == FaultKind::UnitAttention || hit->kind == FaultKind::CheckCondition)) {
      o.status = STATUS_CHECK_CONDITION;
      o.sense = senseOf(*hit);
      return;
    }

    json noEnclosure = json::object();
    // For a disk, the handler gets a throwaway object in place of enclosure state, and anything it
    // writes there is lost.
    json& encState = t.enclosure ? st["enclosures"][t.enclosure->id] : noEnclosure;
    bool out = direction == SCSI_IOCTL_DATA_OUT;
    // A data-out list cut short reaches the device incomplete: it acts on
    // none of it, answers GOOD and counts only the bytes that moved. A cut
    // at or past the list's end cuts nothing: the command runs whole.
    if (hit && hit->kind == FaultKind::ShortTransfer && out && hit->bytes < dataLen) {
      o.transferred = hit->bytes;
      return;
    }
    // Process-only state per target and per enclosure, created on a target's first command. It is
    // not saved and only reset clears it.
    json& kept = processState_[t.id];
    if (kept.is_null()) kept = json::object();
    json noEnclosureKept = json::object();
    json& enclosureKept = t.enclosure ? processEnclosures_[t.enclosure->id] : noEnclosureKept;
    if (enclosureKept.is_null()) enclosureKept = json::object();
    CommandContext c{t,
                     pathIndex,
                     cdb,
                     cdbLen,
                     out ? data : nullptr,
                     out ? dataLen : 0,
                     st["targets"][t.id],
                     kept,
                     encState,
                     enclosureKept,
                     st["clockMs"].get<u64>(),
                     [this, &st](const std::string& id) {
                       const Target* other = findTarget(id);
                       return !isAbsent(st, id) && !(other && restartingNow(st, *other));
                     },
                     {},
                     0,
                     store_.path(),
                     store_.sideSteps()};
    c.canSave = [this] { return store_.canSave(); };
    c.rig = &rig_;
    c.sasAddressNow = [this, &st](u64 rigAddress) { return sasAddressNow(st, rigAddress); };
    // An address that belongs to no SIM counts as there.
    c.simThereAt = [this, &st](u64 rigAddress) {
      for (const Target& other : targets_)
        if (other.sim && other.sim->sasAddress == rigAddress) return !isAbsent(st, other.id);
      return true;
    };
    try {
      dispatch(c);
      if (direction == SCSI_IOCTL_DATA_IN) {
        // Example: a 100-byte response with allocation 36 and a 512-byte buffer copies and reports
        // 36 bytes. Data-out reports the whole buffer, and no-data reports 0.
        u32 n = std::min<u32>({u32(c.response.size()), c.allocation, dataLen});
        if (n) std::memcpy(data, c.response.data(), n);
        o.transferred = n;
      } else if (out) {
        o.transferred = dataLen;
      }
    } catch (const ScsiError& e) {
      o.status = STATUS_CHECK_CONDITION;
      o.sense = fixedSense(e.key, e.asc, e.ascq);
    } catch (const ScsiSense& e) {
      o.status = STATUS_CHECK_CONDITION;
      o.sense = e.bytes;
    } catch (const json::exception&) {
      // Sense key 4 (hardware error) with ASC 0x44 (internal target failure) stands for state the
      // handler could not read.
      o.status = STATUS_CHECK_CONDITION;  // state the handler could not read
      o.sense = fixedSense(0x4, 0x44, 0x00);
    }
    // A short transfer on data-in, or a cut at or past the list's end, lets the command run. Only
    // the reported count shrinks; the bytes already copied stay in the buffer.
    if (hit && hit->kind == FaultKind::ShortTransfer) o.transferred = std::min(o.transferred, hit->bytes);
  });

  entry.delivered = o.delivered;
  entry.status = o.status;
  entry.transferred = o.transferred;
  if (!o.sense.empty()) {
    // Response codes 0x72 and 0x73 are descriptor-format sense, with key, ASC and ASCQ in bytes 1
    // to 3. Fixed format keeps them in bytes 2, 12 and 13. Sense that is too short leaves the
    // entry's fields as they were.
    bool descriptor = (o.sense[0] & 0x7F) >= 0x72;
    if (descriptor && o.sense.size() >= 4) {
      entry.senseKey = o.sense[1] & 0x0F;
      entry.asc = o.sense[2];
      entry.ascq = o.sense[3];
    } else if (!descriptor && o.sense.size() >= 14) {
      entry.senseKey = o.sense[2] & 0x0F;
      entry.asc = o.sense[12];
      entry.ascq = o.sense[13];
    }
  }
  record(std::move(entry));
  return o;
}

void Emulator::record(LogEntry e) {
  // The file gets every line even when the in-memory log keeps none. The in-memory log drops its
  // oldest entry once logCapacity_ is reached.
  if (!logFile_.empty()) appendToLogFile(formatLogEntry(e));
  if (logCapacity_ == 0) return;
  if (log_.size() == logCapacity_) log_.pop_front();
  log_.push_back(std::move(e));
}

// The file stays open from the first line it takes to the end of the
// process (a FIFO's reader reads on until the program ends). Opening never
// waits: a FIFO without a reader is not written to.
void Emulator::appendToLogFile(const std::string& line) {
  // After a failure logFd_ is -1 again, so each later line tries the open anew; a FIFO that gains
  // a reader starts receiving lines.
  if (logFd_ < 0) logFd_ = openLogFile(logFile_);
  if (logFd_ >= 0 && platform::writeAll(logFd_, line + "\n")) return;
  int error = errno;
  if (logFd_ >= 0) ::close(logFd_);
  logFd_ = -1;
  // Commands go on when the file cannot be written; the process says so once.
  static std::atomic<bool> warned{false};
  // Only the first failure in the process prints a message. ENXIO is the open's error for a FIFO
  // with no reader.
  if (warned.exchange(true)) return;
  platform::printMessage("KIV_EMU_LOG=" + logFile_ + " cannot be written (" +
                         (error == ENXIO ? "a FIFO without a reader" : std::strerror(error)) +
                         "): the emulator's commands are not logged");
}

// Appends the fault without checking for duplicates.
void Emulator::addFault(const Fault& f) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  store_.transact([&](json& st) { st["faults"].push_back(toJson(f)); });
}

// An empty device clears every fault. Returns the number removed: for example two faults on
// "disk0" and one elsewhere, cleared for "disk0", returns 2 and keeps one.
int Emulator::clearFaults(const std::string& device) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return store_.transact([&](json& st) {
    json kept = json::array();
    int removed = 0;
    for (const auto& j : st["faults"]) {
      if (device.empty() || j.value("device", "") == device) ++removed;
      else kept.push_back(j);
    }
    st["faults"] = kept;
    return removed;
  });
}

// A copy of the target's saved state, or null JSON for an unknown id.
nlohmann::json Emulator::targetState(const std::string& id) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return store_.read([&](const json& st) { return st["targets"].value(id, json()); });
}

nlohmann::json Emulator::processState(const std::string& id) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return processState_.value(id, json());
}

std::vector<Fault> Emulator::faults() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return store_.read([&](const json& st) {
    std::vector<Fault> out;
    for (const auto& j : st["faults"]) out.push_back(faultFromJson(j));
    return out;
  });
}

// Returns the store to its initial state and clears process-only state and the in-memory log. The
// log file and logCapacity_ stay as they are.
void Emulator::reset() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  store_.reset();
  processState_ = json::object();
  processEnclosures_ = json::object();
  eventsTakenHere_ = json::array();
  log_.clear();
}

// A copy, oldest entry first.
std::vector<LogEntry> Emulator::commandLog() const {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return {log_.begin(), log_.end()};
}

void Emulator::clearLog() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  log_.clear();
}

// Shrinking drops the oldest entries first; 0 stops keeping entries.
void Emulator::setLogCapacity(size_t entries) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  logCapacity_ = entries;
  while (log_.size() > logCapacity_) log_.pop_front();
}

u64 Emulator::nowMs() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return store_.read([](const json& st) { return st["clockMs"].get<u64>(); });
}

// Returns the time actually moved, which is less than ms at the clock's stop.
u64 Emulator::advanceMs(u64 ms) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Only the clock changes: its field is rewritten in place.
  return store_.transactScoped({json::json_pointer("/clockMs")},
                               [&](json& st) { return advanceClock(st, ms); });
}

// A rig that fails to load gives its exception text. A failure to place or open the state file is
// reported with the state file's name when the path was found.
std::unique_ptr<Emulator> makeEmulator(const std::string& rigPath, std::string& error) {
  Rig rig;
  try {
    rig = loadRig(rigPath);
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
  for (const auto& w : rig.warnings) platform::printMessage(w);
  std::string statePath;
  try {
    statePath = StateStore::defaultPath(rigPath);
    return std::make_unique<Emulator>(std::move(rig), statePath);
  } catch (const std::exception& e) {
    // The state's place failed: the default directory, or the file.
    error = e.what();
    if (!statePath.empty()) error = "the state file cannot be used (" + stateFileName(statePath) + "): " + error;
    return nullptr;
  }
}

// Null when the active backend is not an emulator.
Emulator* activeEmulator() { return dynamic_cast<Emulator*>(&platform::backend()); }

namespace {
std::unique_ptr<platform::DeviceBackend> emulatorFactory(const std::string& rigPath, std::string& error) {
  return makeEmulator(rigPath, error);
}
}  // namespace

// Makes makeEmulator available to the platform as the way to build a backend from a rig path.
void registerEmulator() { platform::registerEmulatorFactory(emulatorFactory); }

}  // namespace kiv::emu
