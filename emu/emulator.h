// The enclosure emulator: a DeviceBackend that stands in for a host's SCSI
// ports ("\\.\scsi%d:"), its OS disks ("\\.\PhysicalDrive%d") and the
// targets behind them, as a rig file describes them. State (element state,
// faults, presence, virtual time) lives with the rig across processes.
#pragma once
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device_backend.h"
#include "raid_view.h"
#include "faults.h"
#include "rig.h"
#include "state_store.h"
#include "target.h"

namespace kiv::emu {

// One command as the log records it.
struct LogEntry {
  std::string device;  // target id, or the controller's id for a controller call
  // "scsi0:0:8:0", "PhysicalDrive2", "direct", behind a controller
  // "arc0:a0:c0:d5" (adapter, channel, device) or "mr0:dev17" (device id)
  std::string via;
  std::string operation;  // a controller call ("syncRescan"...); empty for a command
  std::vector<u8> cdb;
  u8 direction = 0;      // SCSI_IOCTL_DATA_*
  u32 requested = 0;     // data buffer length
  u32 transferred = 0;   // bytes moved
  bool delivered = true; // false: transport failure
  u8 status = 0;
  u8 senseKey = 0, asc = 0, ascq = 0;
  u64 atMs = 0;  // virtual time when it completed
};
std::string formatLogEntry(const LogEntry& e);

// The result of one command.
struct Outcome {
  bool delivered = true;  // false: the request failed in transport (`error`)
  DWORD error = 0;
  u8 status = 0;
  u32 transferred = 0;
  std::vector<u8> sense;
};

class Emulator : public platform::DeviceBackend {
 public:
  Emulator(Rig rig, const std::string& statePath);
  ~Emulator() override;

  // DeviceBackend
  std::unique_ptr<platform::DeviceObject> open(const std::string& path, DWORD& error) override;
  bool reenumerate(DWORD& error) override;
  platform::Clock& clock() override;
  std::string name() const override;
  platform::RaidView* raidView() override;
  std::string stateFile() const override { return store_.path(); }

  const Rig& rig() const { return rig_; }
  const std::vector<Target>& targets() const { return targets_; }
  const Target* findTarget(const std::string& id) const;
  // Not pulled, and not a SIM restarting after a download.
  bool present(const Target& t);
  // The firmware revision the target reports now.
  std::string revisionOf(const Target& t);

  // Sends one command to a target (path index for disks) as it arrived at
  // the device; faults apply and the log records it.
  Outcome execute(const Target& t, int pathIndex, const u8* cdb, u8 cdbLen, u8 direction, u8* data,
                  u32 dataLen, const std::string& via = "direct");

  void addFault(const Fault& f);
  // Removes the faults of one device, or all with an empty id; the number removed.
  int clearFaults(const std::string& device = "");
  std::vector<Fault> faults();
  // A copy of what the handlers keep for one target (null for an unknown id).
  nlohmann::json targetState(const std::string& id);
  // A copy of what this process alone keeps for one target (a request the
  // next read follows); null when it keeps nothing.
  nlohmann::json processState(const std::string& id);

  // The rig's initial state for every process; the log is emptied too.
  void reset();

  // The last commands, oldest first: at most the log's capacity (the last
  // kDefaultLogCapacity unless set; 0 keeps none). $KIV_EMU_LOG has them all.
  static constexpr size_t kDefaultLogCapacity = 1024;
  std::vector<LogEntry> commandLog() const;
  void clearLog();
  void setLogCapacity(size_t entries);

  u64 nowMs();
  // Moves the virtual clock on by ms, or to its stop; the time it moved on.
  u64 advanceMs(u64 ms);

  const std::string& statePath() const { return store_.path(); }

  // Uses up one count of the first fault of that kind on one of the
  // controllers; the fault, or nothing.
  std::optional<Fault> takeControllerFault(FaultKind kind, const std::vector<std::string>& controllers);
  // Records a controller call with its result.
  void recordController(const std::string& controller, const std::string& operation, int result);
  // Hands over a controller's queued events once; false when taken before.
  // On a state that cannot be saved, once in each process.
  bool takeEvents(const std::string& controller);
  // Carries out the pending vanish and appear faults.
  void applyPresenceFaults();

 private:
  class EmuClock;
  friend class PortObject;
  friend class DriveObject;

  nlohmann::json initialState() const;
  void record(LogEntry e);
  void appendToLogFile(const std::string& line);
  // The address the rig's SIM with that rig address answers with in state st.
  u64 sasAddressNow(const nlohmann::json& st, u64 rigAddress) const;

  Rig rig_;
  std::vector<Target> targets_;
  StateStore store_;
  // Per target, what this process alone keeps (CommandContext::processState),
  // and per enclosure (CommandContext::processEnclosureState).
  nlohmann::json processState_ = nlohmann::json::object();
  nlohmann::json processEnclosures_ = nlohmann::json::object();
  // The controllers whose events this process took when the state could not
  // be saved (takeEvents).
  nlohmann::json eventsTakenHere_ = nlohmann::json::array();
  std::unique_ptr<EmuClock> clock_;
  std::unique_ptr<platform::RaidView> raid_;
  mutable std::recursive_mutex lock_;
  std::deque<LogEntry> log_;
  size_t logCapacity_ = kDefaultLogCapacity;
  std::string logFile_;  // $KIV_EMU_LOG: every command appended as a text line
  int logFd_ = -1;        // logFile_ open for appending, -1 until a line was written
};

// The emulator's RAID controllers as the platform's RAID view shows them.
std::unique_ptr<platform::RaidView> makeRaidView(Emulator& emulator);

// Builds the emulator for a rig file, its state where $KIV_EMU_STATE says
// (else the default place); null with a message on failure.
std::unique_ptr<Emulator> makeEmulator(const std::string& rigPath, std::string& error);

// The platform layer's backend when it is the emulator, else null.
Emulator* activeEmulator();

// Lets KIV_RIG select the emulator in this program. Call once at start.
void registerEmulator();

}  // namespace kiv::emu
