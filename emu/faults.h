// Injected faults: per device, optionally narrowed to one opcode and one
// page, each lasting a number of commands. They live in the rig's state, so
// a fault set by one process (kivemu fault ...) hits the next program.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kiv_types.h"

namespace kiv::emu {

enum class FaultKind {
  Busy,              // status BUSY
  UnitAttention,     // CHECK CONDITION, sense key 6 in the chosen form
  CheckCondition,    // CHECK CONDITION with the given sense
  TransportFailure,  // the request never reaches the device: DeviceIoControl fails
  ShortTransfer,     // the data phase stops after `bytes`
  Vanish,            // the device is gone after the next re-enumeration
  Appear,            // the device is there after the next re-enumeration
  Pull,              // the device is pulled out: gone at once, until the fault is removed
  Latency,           // each matching command takes `ms` of virtual time
  // On a RAID controller (the fault's device is the controller's id); each
  // call of that kind uses up one count.
  SdkConfigError,     // the Adaptec configuration cannot be read (API error `code`)
  SdkNoSystem,        // the configuration holds no system
  SdkCountError,      // the controller count cannot be read
  SdkEventsError,     // reading the adapter's events fails (API error `code`)
  SdkEventBuffer,     // no storage for the event buffer
  SdkRescanBusy,      // a rescan of the adapter answers busy
  SdkRescanError,     // a rescan of the adapter fails
  SlVersionError,     // StoreLib: the library version (failure `code`)
  SlInitError,        // StoreLib: initialisation
  SlInfoError,        // StoreLib: the controller's information
  SlPdlistError,      // StoreLib: the controller's device list
  SlPdlistOvercount,  // StoreLib: the device list claims `code` entries
  SlUninitError,      // StoreLib: uninitialisation
};

// What a kind of fault is added on: a device (its commands), or a RAID
// controller of one kind (the calls of its library).
enum class FaultTarget { Device, Adaptec, MegaRaid };
FaultTarget faultTarget(FaultKind k);
// Whether a kind applies to a controller rather than to a device's commands.
bool isControllerKind(FaultKind k);

enum class SenseForm { Fixed, Deferred, Descriptor };

struct Fault {
  std::string device;  // target id
  FaultKind kind = FaultKind::Busy;
  int opcode = -1;  // -1: any command
  int page = -1;    // -1: any page (INQUIRY VPD page, diagnostic page)
  int count = 1;    // commands still to hit; -1: every one
  SenseForm form = SenseForm::Fixed;
  u8 key = 0, asc = 0, ascq = 0;
  std::vector<u8> sense;  // CheckCondition: raw sense bytes, in place of key/asc/ascq
  u32 bytes = 0;          // ShortTransfer
  u32 ms = 0;             // Latency
  int after = 0;          // matching commands that pass untouched before the fault hits
  int code = 0;           // controller kinds: the failure code or the claimed count
};

// A fault of that kind with the defaults: unit attention "power on, reset"
// (29h/00h), check condition HARDWARE ERROR "internal target failure"
// (44h/00h), latency on every command.
Fault makeFault(const std::string& device, FaultKind kind);

const char* kindName(FaultKind k);
std::optional<FaultKind> parseKind(const std::string& name);
const char* formName(SenseForm f);
std::optional<SenseForm> parseForm(const std::string& name);

nlohmann::json toJson(const Fault& f);
// Throws std::runtime_error naming what is wrong with a record.
Fault faultFromJson(const nlohmann::json& j);
std::string describe(const Fault& f);

// The sense data a fault answers with.
std::vector<u8> senseOf(const Fault& f);
std::vector<u8> fixedSense(u8 key, u8 asc, u8 ascq);

// Whether a list of fault records (as the state keeps them) pulls that device out.
bool pulled(const nlohmann::json& faults, const std::string& device);

// The page a command names, for fault matching; -1 when it names none.
int pageOf(const u8* cdb, u8 cdbLen, u8 direction, const u8* data, u32 dataLen);
// Whether commands of that opcode name a page (INQUIRY, RECEIVE and SEND
// DIAGNOSTIC): a fault narrowed to a page and another opcode never fires.
bool opcodeNamesPage(int opcode);

// Does the fault apply to this command? `page` is -1 for commands without one.
bool matches(const Fault& f, const std::string& device, u8 opcode, int page);

}  // namespace kiv::emu
