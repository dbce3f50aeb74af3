/*
 * Defines fault records: the table of kind names and targets, the default values makeFault gives
 * each kind, conversion to and from JSON, and one-line descriptions. faultFromJson checks the type
 * and range of every field and throws a runtime_error naming the field, and toJson writes every
 * field faultFromJson reads. matches decides whether a device fault applies to one command, using
 * pageOf to find the page the command names. senseOf builds the sense bytes a sense-carrying fault
 * returns.
 */
#include "faults.h"

#include <cstdint>
#include <stdexcept>

#include "scsi_opcodes.h"
#include "win32.h"

namespace kiv::emu {
namespace {

// One row per kind: its JSON and describe name, and whether it acts on a device or on one
// controller family.
struct KindName {
  FaultKind kind;
  const char* name;
  FaultTarget target;
};
constexpr FaultTarget DEVICE = FaultTarget::Device, ADAPTEC = FaultTarget::Adaptec, MEGARAID = FaultTarget::MegaRaid;
// Every lookup is a linear search here; a kind missing from this table would count as a device
// fault and be named "?".
constexpr KindName kKinds[] = {
    {FaultKind::Busy, "busy", DEVICE},
    {FaultKind::UnitAttention, "unit-attention", DEVICE},
    {FaultKind::CheckCondition, "check-condition", DEVICE},
    {FaultKind::TransportFailure, "transport-failure", DEVICE},
    {FaultKind::ShortTransfer, "short-transfer", DEVICE},
    {FaultKind::Vanish, "vanish", DEVICE},
    {FaultKind::Appear, "appear", DEVICE},
    {FaultKind::Pull, "pull", DEVICE},
    {FaultKind::Latency, "latency", DEVICE},
    {FaultKind::SdkConfigError, "sdk-config-error", ADAPTEC},
    {FaultKind::SdkNoSystem, "sdk-no-system", ADAPTEC},
    {FaultKind::SdkCountError, "sdk-count-error", ADAPTEC},
    {FaultKind::SdkEventsError, "sdk-events-error", ADAPTEC},
    {FaultKind::SdkEventBuffer, "sdk-event-buffer", ADAPTEC},
    {FaultKind::SdkRescanBusy, "sdk-rescan-busy", ADAPTEC},
    {FaultKind::SdkRescanError, "sdk-rescan-error", ADAPTEC},
    {FaultKind::SlVersionError, "sl-version-error", MEGARAID},
    {FaultKind::SlInitError, "sl-init-error", MEGARAID},
    {FaultKind::SlInfoError, "sl-info-error", MEGARAID},
    {FaultKind::SlPdlistError, "sl-pdlist-error", MEGARAID},
    {FaultKind::SlPdlistOvercount, "sl-pdlist-overcount", MEGARAID},
    {FaultKind::SlUninitError, "sl-uninit-error", MEGARAID},
};

// The commands that name a page, and where they name it.
struct PagedCommand {
  u8 opcode;
  // Returns the page number, or -1 when this command names none.
  int (*page)(const u8* cdb, u8 direction, const u8* data, u32 dataLen);
};
// CDB byte 2 when bit 0 of byte 1 (EVPD, PCV) asks for a page.
int pageInCdb(const u8* cdb, u8, const u8*, u32) { return (cdb[1] & 0x01) ? int(cdb[2]) : -1; }
// The first byte of the page the command carries.
int pageInData(const u8*, u8 direction, const u8* data, u32 dataLen) {
  // SEND DIAGNOSTIC carries its page code as the first data byte, so only a non-empty outgoing
  // buffer names a page.
  return direction == SCSI_IOCTL_DATA_OUT && data && dataLen > 0 ? int(data[0]) : -1;
}
constexpr PagedCommand kPagedCommands[] = {
    {OP_INQUIRY, pageInCdb},  // a VPD page
    {OP_RECEIVE_DIAGNOSTIC, pageInCdb},
    {OP_SEND_DIAGNOSTIC, pageInData},
};

// Null for any opcode outside kPagedCommands, so such commands never name a page.
const PagedCommand* pagedCommand(int opcode) {
  for (const auto& c : kPagedCommands)
    if (c.opcode == opcode) return &c;
  return nullptr;
}

struct FormName {
  SenseForm form;
  const char* name;
};
constexpr FormName kForms[] = {
    {SenseForm::Fixed, "fixed"}, {SenseForm::Deferred, "deferred"}, {SenseForm::Descriptor, "descriptor"}};

}  // namespace

Fault makeFault(const std::string& device, FaultKind kind) {
  Fault f;
  f.device = device;
  f.kind = kind;
  // Sense defaults for the two sense-carrying kinds: key 6 for unit attention, key 4 for check
  // condition.
  if (kind == FaultKind::UnitAttention) {
    f.key = 0x6;
    f.asc = 0x29;
  } else if (kind == FaultKind::CheckCondition) {
    f.key = 0x4;
    f.asc = 0x44;
  } else if (kind == FaultKind::Latency || kind == FaultKind::Pull) {
    // Count -1 means the fault never runs out (describe shows "every command").
    f.count = -1;
  } else if (kind == FaultKind::SlPdlistOvercount) {
    f.code = 300;
  } else if (kind == FaultKind::SdkEventsError) {
    f.code = 3;
  } else if (isControllerKind(kind)) {
    f.code = 0x8101;
  }
  return f;
}

FaultTarget faultTarget(FaultKind k) {
  for (const auto& e : kKinds)
    if (e.kind == k) return e.target;
  return FaultTarget::Device;
}

// True for any kind whose table row targets Adaptec or MegaRaid.
bool isControllerKind(FaultKind k) { return faultTarget(k) != FaultTarget::Device; }

bool opcodeNamesPage(int opcode) { return pagedCommand(opcode) != nullptr; }

int pageOf(const u8* cdb, u8 cdbLen, u8 direction, const u8* data, u32 dataLen) {
  // pageInCdb reads cdb[2], so a CDB shorter than three bytes names no page.
  const PagedCommand* c = cdbLen >= 3 ? pagedCommand(cdb[0]) : nullptr;
  return c ? c->page(cdb, direction, data, dataLen) : -1;
}

const char* kindName(FaultKind k) {
  for (const auto& e : kKinds)
    if (e.kind == k) return e.name;
  return "?";
}
// Exact, case-sensitive match against the table names.
std::optional<FaultKind> parseKind(const std::string& name) {
  for (const auto& e : kKinds)
    if (name == e.name) return e.kind;
  return std::nullopt;
}
const char* formName(SenseForm f) {
  for (const auto& e : kForms)
    if (e.form == f) return e.name;
  return "?";
}
std::optional<SenseForm> parseForm(const std::string& name) {
  for (const auto& e : kForms)
    if (name == e.name) return e.form;
  return std::nullopt;
}

// Kind and form are written by name, and after and code are included, so faultFromJson reads the
// record back unchanged.
nlohmann::json toJson(const Fault& f) {
  return {{"device", f.device}, {"kind", kindName(f.kind)}, {"opcode", f.opcode},
          {"page", f.page},     {"count", f.count},         {"form", formName(f.form)},
          {"key", f.key},       {"asc", f.asc},             {"ascq", f.ascq},
          {"sense", f.sense},   {"bytes", f.bytes},         {"ms", f.ms},
          {"after", f.after}, {"code", f.code}};
}

namespace {

// A whole number of a fault record within its range; throws naming the field.
s64 number(const nlohmann::json& j, const char* key, s64 lo, s64 hi) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) throw std::runtime_error(std::string(key) + " must be a whole number");
  // An unsigned value above INT64_MAX becomes INT64_MAX, so it fails the range check instead of
  // wrapping to a negative number: 2^64-1 gives an error for any hi below INT64_MAX.
  s64 v = it->is_number_unsigned() && it->get<u64>() > u64(INT64_MAX) ? INT64_MAX : it->get<s64>();
  if (v < lo || v > hi)
    throw std::runtime_error(std::string(key) + " must be " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

std::string word(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) throw std::runtime_error(std::string(key) + " must be a string");
  return it->get<std::string>();
}

// Lists longer than this are refused in faultFromJson.
constexpr size_t MAX_SENSE = 252;  // what a sense area can hold

}  // namespace

// Every field is required except "after" and "code", which default to 0. Unlike makeFault, no
// per-kind defaults are applied; each value comes from the record.
Fault faultFromJson(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("a fault must be an object");
  Fault f;
  f.device = word(j, "device");
  auto kind = parseKind(word(j, "kind"));
  if (!kind) throw std::runtime_error("unknown fault kind \"" + word(j, "kind") + "\"");
  auto form = parseForm(word(j, "form"));
  if (!form) throw std::runtime_error("unknown sense form \"" + word(j, "form") + "\"");
  f.kind = *kind;
  f.form = *form;
  f.opcode = int(number(j, "opcode", -1, 255));
  f.page = int(number(j, "page", -1, 255));
  f.count = int(number(j, "count", -1, INT32_MAX));
  f.key = u8(number(j, "key", 0, 15));
  f.asc = u8(number(j, "asc", 0, 255));
  f.ascq = u8(number(j, "ascq", 0, 255));
  auto sense = j.find("sense");
  // An empty list is allowed and means senseOf builds the sense from form, key, asc and ascq.
  if (sense == j.end() || !sense->is_array() || sense->size() > MAX_SENSE)
    throw std::runtime_error("sense must be a list of at most " + std::to_string(MAX_SENSE) + " bytes");
  for (const auto& b : *sense) {
    // is_number_unsigned rejects negative and fractional entries; only whole numbers 0 to 255
    // pass.
    if (!b.is_number_unsigned() || b.get<u64>() > 255) throw std::runtime_error("sense must hold bytes 0 to 255");
    f.sense.push_back(u8(b.get<u64>()));
  }
  f.bytes = u32(number(j, "bytes", 0, UINT32_MAX));
  f.ms = u32(number(j, "ms", 0, UINT32_MAX));
  f.after = j.contains("after") ? int(number(j, "after", 0, INT32_MAX)) : 0;
  f.code = j.contains("code") ? int(number(j, "code", INT32_MIN, INT32_MAX)) : 0;
  return f;
}

// Example: device "d1", check condition, opcode 0x12, fixed form, count 2 gives "d1
// check-condition opcode 0x12 fixed sense 4/44/00, 2 more".
std::string describe(const Fault& f) {
  char buf[160];
  std::string s = f.device + " " + kindName(f.kind);
  if (f.opcode >= 0) {
    std::snprintf(buf, sizeof buf, " opcode 0x%02X", f.opcode);
    s += buf;
  }
  if (f.page >= 0) {
    std::snprintf(buf, sizeof buf, " page 0x%02X", f.page);
    s += buf;
  }
  switch (f.kind) {
    case FaultKind::UnitAttention:
    case FaultKind::CheckCondition:
      std::snprintf(buf, sizeof buf, " %s sense %X/%02X/%02X%s", formName(f.form), f.key, f.asc, f.ascq,
                    f.sense.empty() ? "" : " (raw)");
      s += buf;
      break;
    case FaultKind::ShortTransfer: s += " " + std::to_string(f.bytes) + " bytes"; break;
    case FaultKind::Latency: s += " " + std::to_string(f.ms) + " ms"; break;
    case FaultKind::SdkConfigError:
    case FaultKind::SdkEventsError:
    case FaultKind::SlVersionError:
    case FaultKind::SlInitError:
    case FaultKind::SlInfoError:
    case FaultKind::SlPdlistError:
    case FaultKind::SlUninitError: s += " code " + std::to_string(f.code); break;
    case FaultKind::SlPdlistOvercount: s += " claiming " + std::to_string(f.code) + " entries"; break;
    default: break;
  }
  // A pull has no count to show, and vanish and appear show none either.
  if (f.kind == FaultKind::Pull)
    s += ", until cleared";
  else if (f.kind != FaultKind::Vanish && f.kind != FaultKind::Appear)
    s += f.count < 0 ? ", every command" : ", " + std::to_string(f.count) + " more";
  if (f.after > 0) s += ", after " + std::to_string(f.after) + " passing";
  return s;
}

// 18 bytes: response code 0x70, additional length 10 at byte 7 (8 + 10 bytes in all), key in the
// low nibble of byte 2, ASC and ASCQ at bytes 12 and 13.
std::vector<u8> fixedSense(u8 key, u8 asc, u8 ascq) {
  std::vector<u8> s(18, 0);
  s[0] = 0x70;
  s[2] = key & 0x0F;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

std::vector<u8> senseOf(const Fault& f) {
  // Raw bytes, when given, replace form, key, asc and ascq entirely.
  if (!f.sense.empty()) return f.sense;
  switch (f.form) {
    // An 8-byte descriptor-format header with additional length 0, so it carries no descriptors.
    case SenseForm::Descriptor: return {0x72, u8(f.key & 0x0F), f.asc, f.ascq, 0, 0, 0, 0};
    case SenseForm::Deferred: {
      auto s = fixedSense(f.key, f.asc, f.ascq);
      // Deferred sense uses the fixed layout with response code 0x71.
      s[0] = 0x71;
      return s;
    }
    case SenseForm::Fixed: break;
  }
  return fixedSense(f.key, f.asc, f.ascq);
}

// Works on the saved JSON list, where kind is a name; any pull for the device counts, whatever its
// count.
bool pulled(const nlohmann::json& faults, const std::string& device) {
  for (const auto& j : faults)
    if (j.value("kind", "") == kindName(FaultKind::Pull) && j.value("device", "") == device) return true;
  return false;
}

// Count 0 means the fault is used up. A -1 opcode or page matches any; a fault with page 0x02
// never matches a command that names no page, because pageOf gives -1 for such a command.
bool matches(const Fault& f, const std::string& device, u8 opcode, int page) {
  if (f.count == 0 || f.device != device) return false;
  if (f.kind == FaultKind::Vanish || f.kind == FaultKind::Appear || isControllerKind(f.kind)) return false;
  if (f.kind == FaultKind::Pull) return false;  // it acts through the device's presence
  if (f.opcode >= 0 && f.opcode != opcode) return false;
  if (f.page >= 0 && f.page != page) return false;
  return true;
}

}  // namespace kiv::emu
