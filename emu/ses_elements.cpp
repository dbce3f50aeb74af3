#include "ses_elements.h"

#include <algorithm>
#include <map>
#include <string>

#include "bytes.h"
#include "system_log.h"
#include "enclosure_state.h"

namespace kiv::emu {
namespace {

using nlohmann::json;

// A bit of an element: byte 0..3 and mask; mask 0 when the element has none.
struct Bit {
  u8 byte = 0, mask = 0;
};

// Where each element type keeps its state and its IDENT and FAIL bits, in
// the status element and in the control element.
struct KindBits {
  u8 type;
  const char* key;  // under "elements" of the enclosure state
  Bit ident;        // the same place in status and control elements
  Bit failStatus, failControl;
};

const KindBits kKinds[] = {
    {ELEMENT_DEVICE_SLOT, "slots", {2, 0x02}, {}, {}},
    {ELEMENT_POWER_SUPPLY, "powerSupplies", {1, 0x80}, {3, 0x40}, {3, 0x40}},
    {ELEMENT_COOLING, "fans", {1, 0x80}, {3, 0x40}, {3, 0x40}},
    {ELEMENT_TEMPERATURE, "temperatureSensors", {1, 0x80}, {1, 0x40}, {1, 0x40}},
    {ELEMENT_AUDIBLE_ALARM, "alarms", {1, 0x80}, {1, 0x40}, {1, 0x40}},
    {ELEMENT_ESC_ELECTRONICS, "controllers", {1, 0x80}, {1, 0x40}, {1, 0x40}},
    {ELEMENT_ENCLOSURE, "enclosureElement", {1, 0x80}, {3, 0x02}, {3, 0x02}},  // FAILURE REQUESTED
    {ELEMENT_VOLTAGE, "voltageSensors", {1, 0x80}, {1, 0x40}, {1, 0x40}},
    {ELEMENT_SAS_EXPANDER, "sasExpanders", {1, 0x80}, {1, 0x40}, {1, 0x40}},
    {ELEMENT_SAS_CONNECTOR, "sasConnectors", {1, 0x80}, {3, 0x40}, {3, 0x40}},
};

const KindBits* kindOf(u8 type) {
  for (const auto& k : kKinds)
    if (k.type == type) return &k;
  return nullptr;
}

// Common status byte 0 and control byte 0.
constexpr u8 DISABLE = 0x20, DISABLED = 0x20;

u8 codeOf(const std::string& status) {
  static const std::map<std::string, u8> codes = {
      {"unsupported", CODE_UNSUPPORTED},
      {"ok", CODE_OK},
      {"critical", CODE_CRITICAL},
      {"noncritical", CODE_NONCRITICAL},
      {"unrecoverable", CODE_UNRECOVERABLE},
      {"notInstalled", CODE_NOT_INSTALLED},
      {"unknown", CODE_UNKNOWN},
      {"notAvailable", CODE_NOT_AVAILABLE},
      {"noAccess", CODE_NO_ACCESS},
      {"reserved", CODE_RESERVED},
  };
  auto it = codes.find(status);
  return it == codes.end() ? u8(CODE_UNKNOWN) : it->second;
}

// The state of one element; an empty object when the state has none (state
// saved before the element kind existed).
}  // namespace

const json& elementState(const SesPageContext& s, const char* key, int index) {
  static const json none = json::object();
  auto els = s.state.find("elements");
  if (els == s.state.end()) return none;
  auto list = els->find(key);
  if (list == els->end() || !list->is_array() || index < 0 || size_t(index) >= list->size()) return none;
  const json& e = (*list)[size_t(index)];
  return e.is_object() ? e : none;
}

namespace {

json& mutableStateOf(SesPageContext& s, const char* key, int index) {
  json& list = s.state["elements"][key];
  if (!list.is_array()) list = json::array();
  while (list.size() <= size_t(index)) list.push_back(json::object());
  return list[size_t(index)];
}

bool flag(const json& e, const char* key) { return e.value(key, false); }

bool present(const SesPageContext& s, const std::string& id) {
  return !s.command.isPresent || s.command.isPresent(id);
}

void put(Element& el, Bit b, bool on) {
  if (on && b.mask) el[b.byte] |= b.mask;
}
bool get(const u8* el, Bit b) { return b.mask && (el[b.byte] & b.mask); }

// Severity of a code for the overall element: the higher, the worse.
int severity(u8 code) {
  switch (code) {
    case CODE_UNRECOVERABLE: return 3;
    case CODE_CRITICAL: return 2;
    case CODE_NONCRITICAL: return 1;
    default: return 0;
  }
}

// Fan speed codes 1 (lowest) to 7 (highest); 0 stopped.
u8 speedCode(int rpm) { return rpm <= 0 ? 0 : u8(std::clamp(1 + rpm / 2000, 1, 7)); }

}  // namespace

const DiskSpec* diskInSlot(SesPageContext& s, int slot) {
  for (const auto& d : s.enclosure.disks)
    if (d.slot == slot && present(s, d.id)) return &d;
  return nullptr;
}

const DiskPath* diskPathOf(const SesPageContext& s, const DiskSpec& d) {
  for (const auto& p : d.paths) {
    if (s.sim.address.port >= 0 && p.address.port == s.sim.address.port) return &p;
    if (!s.sim.raid.controller.empty() && p.raid.controller == s.sim.raid.controller) return &p;
  }
  return nullptr;
}

Element elementStatus(SesPageContext& s, u8 type, int index) {
  Element el{};
  const KindBits* kind = kindOf(type);
  if (!kind) return el;  // unsupported
  const json& st = elementState(s, kind->key, index);
  u8 code = codeOf(st.value("status", "ok"));
  put(el, kind->ident, flag(st, "ident"));
  put(el, kind->failStatus, flag(st, "failRequested"));
  bool disabled = flag(st, "disabled");
  // A disabled slot reads as a device switched off, not as DISABLED.
  if (disabled && type != ELEMENT_DEVICE_SLOT) el[0] |= DISABLED;

  switch (type) {
    case ELEMENT_DEVICE_SLOT:
      if (!diskInSlot(s, index)) code = CODE_NOT_INSTALLED;
      el[1] = u8(index);  // slot address
      if (flag(st, "remove")) el[2] |= 0x04;           // RMV
      if (flag(st, "fault")) el[3] |= 0x40;            // FAULT SENSED
      if (flag(st, "faultRequested")) el[3] |= 0x20;   // FAULT REQSTD
      if (flag(st, "deviceOff") || disabled) el[3] |= 0x10;  // DEVICE OFF
      if (disabled && code != CODE_NOT_INSTALLED) code = CODE_NOT_AVAILABLE;
      break;
    case ELEMENT_POWER_SUPPLY: {
      bool ac = flag(st, "acFail"), dc = flag(st, "dcFail");
      if (ac) el[3] |= 0x02;
      if (dc) el[3] |= 0x01;
      if (ac || dc) el[3] |= 0x40;  // FAIL
      if (flag(st, "off")) el[3] |= 0x10;  // OFF
      else if (code != CODE_NOT_INSTALLED) el[3] |= 0x20;  // RQSTED ON
      break;
    }
    case ELEMENT_COOLING: {
      int rpm = st.value("rpm", 0);
      u32 speed = std::min<u32>(u32(std::max(rpm, 0)) / 10, 0x7FF);  // units of 10 rpm
      el[1] |= u8(speed >> 8);
      el[2] = u8(speed);
      el[3] |= speedCode(rpm);
      if (rpm <= 0 && code != CODE_NOT_INSTALLED) el[3] |= 0x10;  // OFF
      break;
    }
    case ELEMENT_TEMPERATURE: {
      el[2] = u8(std::clamp(st.value("celsius", 30) + 20, 0, 255));
      bool under = flag(st, "under");
      if (code == CODE_CRITICAL) el[3] |= under ? 0x02 : 0x08;     // UT / OT FAILURE
      if (code == CODE_NONCRITICAL) el[3] |= under ? 0x01 : 0x04;  // UT / OT WARNING
      break;
    }
    case ELEMENT_VOLTAGE: {
      int tens = std::clamp(st.value("millivolts", 12000) / 10, -32768, 32767);
      putBe16(&el[2], u32(u16(s16(tens))));
      bool under = flag(st, "under");
      if (code == CODE_CRITICAL) el[1] |= under ? 0x01 : 0x02;     // CRIT UNDER / OVER
      if (code == CODE_NONCRITICAL) el[1] |= under ? 0x04 : 0x08;  // WARN UNDER / OVER
      break;
    }
    case ELEMENT_ESC_ELECTRONICS:
      if (size_t(index) >= s.enclosure.sims.size() || !present(s, s.enclosure.sims[size_t(index)].id))
        code = CODE_NOT_INSTALLED;
      else if (disabled)
        code = CODE_NOT_AVAILABLE;  // shut down
      if (index == s.simIndex) el[2] |= 0x01;  // REPORT: the element of the SIM answering
      break;
    case ELEMENT_SAS_CONNECTOR:
      el[1] |= u8(st.value("type", 5) & 0x7F);
      el[2] = u8(st.value("link", 0xFF));
      break;
    default:
      break;
  }
  el[0] |= code;
  return el;
}

Element overallStatus(SesPageContext& s, u8 type, int count) {
  u8 worst = CODE_OK;
  for (int i = 0; i < count; ++i) {
    u8 code = elementStatus(s, type, i)[0] & 0x0F;
    if (severity(code) > severity(worst)) worst = code;
  }
  return Element{worst, 0, 0, 0};
}

// The event both SIMs log when a control request fails a unit or asks for
// a disk's removal.
void logRequestedEvent(SesPageContext& s, u8 type, int index) {
  switch (type) {
    case ELEMENT_COOLING: appendEnclosureEvent(s, EVENT_FAN_FAILED, u8(index)); break;
    case ELEMENT_POWER_SUPPLY: appendEnclosureEvent(s, u8(EVENT_SUPPLY_FAILED + index), 0); break;
    case ELEMENT_ESC_ELECTRONICS: appendEnclosureEvent(s, u8(EVENT_SIM_FAILED + index), 0); break;
    case ELEMENT_DEVICE_SLOT: appendEnclosureEvent(s, EVENT_DISK_REMOVED, u8(index)); break;
    default: break;
  }
}

void applyElementControl(SesPageContext& s, u8 type, int index, const u8* control) {
  const KindBits* kind = kindOf(type);
  if (!kind) return;
  json& st = mutableStateOf(s, kind->key, index);
  if (kind->ident.mask) st["ident"] = get(control, kind->ident);
  if (kind->failControl.mask) {
    bool fail = get(control, kind->failControl);
    if (fail && !st.value("failRequested", false)) logRequestedEvent(s, type, index);
    st["failRequested"] = fail;
  }
  bool disable = (control[0] & DISABLE) != 0;
  if (type == ELEMENT_DEVICE_SLOT) {
    bool off = (control[3] & 0x10) != 0;  // DEVICE OFF
    bool remove = (control[2] & 0x04) != 0;  // RQST REMOVE
    if (remove && !st.value("remove", false)) logRequestedEvent(s, type, index);
    st["remove"] = remove;
    st["faultRequested"] = (control[3] & 0x20) != 0;  // RQST FAULT
    // A disabled slot stays disabled while the request keeps its device off.
    disable = disable || (off && flag(st, "disabled"));
    st["deviceOff"] = off || disable;
  }
  if (type == ELEMENT_ESC_ELECTRONICS && flag(st, "disabled") && !disable) restartSim(s.state, index);
  st["disabled"] = disable;
}

bool simShutDown(const json& enclosureState, int sim) {
  auto els = enclosureState.find("elements");
  if (els == enclosureState.end() || !els->is_object()) return false;
  auto list = els->find("controllers");
  if (list == els->end() || !list->is_array() || sim < 0 || size_t(sim) >= list->size()) return false;
  const json& e = (*list)[size_t(sim)];
  return e.is_object() && e.value("disabled", false);
}

void setElementEnabled(SesPageContext& s, u8 type, int index, bool enabled) {
  const KindBits* kind = kindOf(type);
  if (!kind) return;
  json& st = mutableStateOf(s, kind->key, index);
  if (type == ELEMENT_ESC_ELECTRONICS && flag(st, "disabled") && enabled) restartSim(s.state, index);
  st["disabled"] = !enabled;
  if (type == ELEMENT_DEVICE_SLOT) st["deviceOff"] = !enabled;
}

}  // namespace kiv::emu
