// The emulated SCSI targets and the extension points that give them their
// behaviour: command handlers per opcode, VPD pages, and SES diagnostic
// pages, each registered for a kind of target and optionally one model.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kiv_types.h"
#include "rig.h"
#include "state_store.h"

namespace kiv::emu {

enum class TargetKind { Ses, Disk };

// One logical unit of the rig: a SIM (enclosure services device) or a disk.
struct Target {
  std::string id;  // "<enclosure>.sim<n>" or the disk's id
  TargetKind kind = TargetKind::Disk;
  std::string model;  // the enclosure's model key; "sas" or "sata" for disks
  const EnclosureSpec* enclosure = nullptr;
  int simIndex = -1;
  const SimSpec* sim = nullptr;
  const DiskSpec* disk = nullptr;

  std::vector<Address> addresses() const;
  bool initiallyAbsent() const { return sim ? sim->absent : disk->absent; }
};

// CHECK CONDITION with fixed-format current sense data; handlers throw it.
struct ScsiError {
  u8 key, asc, ascq;
};
// CHECK CONDITION with sense bytes of the handler's making (ATA registers...).
struct ScsiSense {
  std::vector<u8> bytes;
};
constexpr u8 SENSE_NO_SENSE = 0x0, SENSE_NOT_READY = 0x2, SENSE_ILLEGAL_REQUEST = 0x5,
             SENSE_UNIT_ATTENTION = 0x6;
inline ScsiError invalidOpcode() { return {SENSE_ILLEGAL_REQUEST, 0x20, 0x00}; }
inline ScsiError invalidFieldInCdb() { return {SENSE_ILLEGAL_REQUEST, 0x24, 0x00}; }
inline ScsiError invalidFieldInParameters() { return {SENSE_ILLEGAL_REQUEST, 0x26, 0x00}; }
inline ScsiError parameterListLengthError() { return {SENSE_ILLEGAL_REQUEST, 0x1A, 0x00}; }

// What a handler sees of one command. State objects are persisted with the
// rig: change them and the next command (in any process) sees the change.
// The process states are not: what a request leaves for the read that
// follows it stays with the process, so that reading changes no saved state.
struct CommandContext {
  const Target& target;
  int pathIndex;  // which of a disk's paths carried the command
  const u8* cdb;
  u8 cdbLen;
  const u8* dataOut;  // data sent to the device (direction OUT)
  u32 dataOutLen;
  nlohmann::json& targetState;     // per target
  nlohmann::json& processState;    // per target, this process only
  nlohmann::json& enclosureState;  // the SIM's enclosure (shared by both SIMs); null for disks
  nlohmann::json& processEnclosureState;  // per enclosure, this process only
  u64 nowMs;                       // virtual time
  // Whether a device of the rig (target id) is present now: a status page
  // shows a pulled disk or SIM as not installed.
  std::function<bool(const std::string& id)> isPresent;

  // The data-in answer: the whole response; the emulator cuts it to the
  // allocation length and the host's buffer.
  std::vector<u8> response;
  u32 allocation = 0;
  // The rig's state file: larger data (firmware images) lives in files beside it.
  std::string stateFile;
  // What the command does to those files goes with its change of the state.
  SideSteps& files;
  // Whether a change of the state can be saved (a read-only file cannot).
  std::function<bool()> canSave = {};
  // The address a SIM of the rig (by its rig address) answers with now: a
  // written address replaces the rig's once the SIM restarted.
  std::function<u64(u64 rigAddress)> sasAddressNow = {};
  // Whether the SIM of the rig at that rig address is there (not pulled or
  // absent); true for an address that is no SIM's. A port cabled to a SIM
  // that is not there reports nothing attached.
  std::function<bool(u64 rigAddress)> simThereAt = {};
  // The rig the target is part of.
  const Rig* rig = nullptr;
  void respond(std::vector<u8> bytes, u32 alloc) {
    response = std::move(bytes);
    allocation = alloc;
  }
};

using CommandHandler = std::function<void(CommandContext&)>;
using VpdBuilder = std::function<std::vector<u8>(CommandContext&)>;

// An SES diagnostic page: the reader builds the page that RECEIVE DIAGNOSTIC
// RESULTS returns; the writer applies a page that SEND DIAGNOSTIC delivers
// (the whole parameter list, its page length already checked against what
// arrived). A page without a writer refuses SEND DIAGNOSTIC.
struct SesPageContext {
  CommandContext& command;
  const EnclosureSpec& enclosure;
  const SimSpec& sim;
  int simIndex;
  nlohmann::json& state;  // the enclosure's state
};
using SesPageReader = std::function<std::vector<u8>(SesPageContext&)>;
using SesPageWriter = std::function<void(SesPageContext&, const u8* page, u32 len)>;

// Registration. An empty model applies to every model of the kind; a
// model-specific entry wins over the general one. Registering again replaces.
void registerCommand(TargetKind kind, const std::string& model, u8 opcode, CommandHandler h);
// The handler that serves the opcode for the model now (its own, else the
// general one); empty when there is none. A module that adds to a command
// another module serves registers a handler that passes the rest on to it.
CommandHandler registeredCommand(TargetKind kind, const std::string& model, u8 opcode);
void registerVpdPage(TargetKind kind, const std::string& model, u8 page, VpdBuilder b);
// What the page length field (bytes 2..3) of a page SEND DIAGNOSTIC
// delivers counts: the bytes after the 4-byte header, as SES pages have it,
// or the whole page, as some vendor requests do.
enum class SesLength { AfterHeader, WholePage };
// What a page SEND DIAGNOSTIC delivers is: a control page changes the SIM
// (and is kept as the last one it received, `lastSentBytes`); a request
// only asks for what the next read of the page answers.
enum class SesWrite { Control, Request };
void registerSesPage(const std::string& model, u8 page, SesPageReader reader,
                     SesPageWriter writer = {}, SesLength length = SesLength::AfterHeader,
                     SesWrite write = SesWrite::Control);

// A count that reads advance (a status sequence the rig scripts, a page that
// grows): the reads before this one, up to `last`, the count from which on
// reads change nothing; such reads are not counted. The saved state keeps
// it in saved[key]; when the state cannot be saved (a read-only file) the
// process counts on by itself from where the saved state left it, in
// kept[key], so that the read changes nothing saved.
u64 countRead(CommandContext& c, nlohmann::json& saved, nlohmann::json& kept, const char* key, u64 last);

// Runs one command on a target through the registered handlers; throws
// ScsiError for a CHECK CONDITION.
void dispatch(CommandContext& c);

// The SES pages a SIM of this model supports, in ascending order.
std::vector<u8> sesPagesOf(const std::string& model);

// Builders other pages reuse.
// With the revision the target reports now; empty: the rig's.
std::vector<u8> standardInquiry(const Target& t, const std::string& revision = "");
void putText(u8* dst, const std::string& text, size_t width);  // blank-padded
void putNaa(u8* dst, u64 naa);

}  // namespace kiv::emu
