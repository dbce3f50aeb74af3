#include "rig.h"

#include "enclosure_clock.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace kiv::emu {
namespace {

using nlohmann::json;

// One JSON object of the rig: typed getters that name the key on failure,
// and a final check that every key present was one the reader knows.
class Fields {
 public:
  Fields(const json& j, std::string where, const std::string& source)
      : j_(j), where_(std::move(where)), source_(source) {
    if (!j_.is_object()) fail(where_, "must be an object");
  }

  [[noreturn]] void fail(const std::string& key, const std::string& what) const {
    throw RigError(source_ + ": " + key + ": " + what);
  }
  std::string keyPath(const std::string& key) const {
    return where_.empty() ? key : where_ + "." + key;
  }
  bool has(const std::string& key) {
    known_.insert(key);
    return j_.contains(key);
  }
  const json& at(const std::string& key) {
    if (!has(key)) fail(keyPath(key), "missing");
    return j_.at(key);
  }

  std::string text(const std::string& key, size_t minLen, size_t maxLen) {
    const json& v = at(key);
    if (!v.is_string()) fail(keyPath(key), "must be a string");
    std::string s = v.get<std::string>();
    if (s.size() < minLen || s.size() > maxLen)
      fail(keyPath(key), "must be " + std::to_string(minLen) + " to " + std::to_string(maxLen) +
                             " characters");
    for (char c : s)
      if (c < 0x20 || c > 0x7E) fail(keyPath(key), "must be printable ASCII");
    return s;
  }
  std::string text(const std::string& key, size_t minLen, size_t maxLen, const std::string& dflt) {
    return has(key) ? text(key, minLen, maxLen) : dflt;
  }
  s64 integer(const std::string& key, s64 lo, s64 hi) {
    const json& v = at(key);
    if (!v.is_number_integer()) fail(keyPath(key), "must be an integer");
    s64 n = v.get<s64>();
    if (v.is_number_unsigned() && v.get<u64>() > u64(INT64_MAX)) n = INT64_MAX;
    if (n < lo || n > hi)
      fail(keyPath(key), "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    return n;
  }
  s64 integer(const std::string& key, s64 lo, s64 hi, s64 dflt) {
    return has(key) ? integer(key, lo, hi) : dflt;
  }
  bool flag(const std::string& key, bool dflt) {
    if (!has(key)) return dflt;
    const json& v = j_.at(key);
    if (!v.is_boolean()) fail(keyPath(key), "must be true or false");
    return v.get<bool>();
  }
  // 16 hex digits, as SAS addresses and NAA identifiers are written.
  u64 hex64(const std::string& key) {
    std::string s = text(key, 16, 16);
    u64 v = 0;
    for (char c : s) {
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) fail(keyPath(key), "must be 16 hexadecimal digits");
      v = (v << 4) | u64(d);
    }
    return v;
  }
  const json& array(const std::string& key, size_t minLen, size_t maxLen) {
    const json& v = at(key);
    if (!v.is_array()) fail(keyPath(key), "must be an array");
    if (v.size() < minLen || v.size() > maxLen)
      fail(keyPath(key), "must hold " + std::to_string(minLen) + " to " + std::to_string(maxLen) +
                             " entries");
    return v;
  }
  std::string choice(const std::string& key, const std::set<std::string>& allowed,
                     const std::string& dflt) {
    if (!has(key)) return dflt;
    std::string s = text(key, 0, 64);
    if (!allowed.count(s)) {
      std::string list;
      for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
      fail(keyPath(key), "must be one of " + list);
    }
    return s;
  }
  void finish() const {
    for (auto it = j_.begin(); it != j_.end(); ++it)
      if (!known_.count(it.key())) fail(keyPath(it.key()), "unknown key");
  }

 private:
  const json j_;  // a copy: callers pass temporaries
  std::string where_;
  const std::string& source_;
  std::set<std::string> known_;
};

std::string indexed(const std::string& base, size_t i) {
  return base + "[" + std::to_string(i) + "]";
}

Address readAddress(Fields& f, int ports) {
  Address a;
  a.port = int(f.integer("port", 0, ports - 1));
  a.path = u8(f.integer("path", 0, 7));
  a.target = u8(f.integer("target", 0, 254));
  a.lun = u8(f.integer("lun", 0, 7, 0));
  return a;
}

// A port address, a place behind a controller, or (portToo) both.
void readPlace(Fields& f, const Rig& rig, bool portToo, Address& address, RaidPath& raid) {
  address.port = -1;
  if (f.has("controller")) {
    raid.controller = f.text("controller", 1, 32);
    const ControllerSpec* c = rig.findController(raid.controller);
    if (!c) f.fail(f.keyPath("controller"), "no controller " + raid.controller);
    if (c->adaptec) {
      raid.channel = u32(f.integer("channel", 0, 255, 0));
      raid.device = u32(f.integer("device", 0, 65535));
    } else {
      raid.deviceId = u16(f.integer("deviceId", 0, 65534));
      raid.enclDeviceId = u16(f.integer("enclDeviceId", 0, 65535, 0xFFFF));
    }
    if (!portToo || !f.has("port")) return;
  }
  address = readAddress(f, rig.ports);
}

ControllerSpec readController(const json& j, const std::string& where, const Rig& rig) {
  Fields f(j, where, rig.source);
  ControllerSpec c;
  c.id = f.text("id", 1, 32);
  c.adaptec = f.choice("kind", {"adaptec", "megaraid"}, "") == "adaptec";
  if (!f.has("kind")) f.fail(f.keyPath("kind"), "missing");
  for (const auto& other : rig.controllers)
    if (other.adaptec == c.adaptec) ++c.index;
  if (c.adaptec) {
    c.pciVendor = u16(f.integer("pciVendor", 0, 0xFFFF, c.pciVendor));
    c.pciDevice = u16(f.integer("pciDevice", 0, 0xFFFF, c.pciDevice));
    c.pciSubVendor = u16(f.integer("pciSubVendor", 0, 0xFFFF, c.pciSubVendor));
    c.pciSubDevice = u16(f.integer("pciSubDevice", 0, 0xFFFF, c.pciSubDevice));
    const json& events = f.has("events") ? f.array("events", 0, 64) : json::array();
    for (size_t i = 0; i < events.size(); ++i) {
      Fields e(events[i], f.keyPath(indexed("events", i)), rig.source);
      RaidEventSpec ev;
      ev.type = u32(e.integer("type", 0, 0xFFFFFFFF));
      ev.subtype = u32(e.integer("subtype", 0, 0xFFFFFFFF, 0));
      ev.subtypeCode = u32(e.integer("subtypeCode", 0, 0xFFFFFFFF, 0));
      ev.logicalDrive = u32(e.integer("logicalDrive", 0, 0x7FFFFFFF, 0x7FFFFFFF));
      ev.text = e.text("text", 0, 200, "");
      e.finish();
      c.events.push_back(ev);
    }
  } else {
    c.productName = f.text("productName", 0, 80, "MegaRAID SAS");
    if (f.has("version")) {
      const json& v = f.array("version", 2, 2);
      Fields texts(json{{"major", v[0]}, {"minor", v[1]}}, f.keyPath("version"), rig.source);
      c.versionMajor = texts.text("major", 0, 8);
      c.versionMinor = texts.text("minor", 0, 4);
    }
    const json& comps = f.has("components") ? f.array("components", 0, 16) : json::array();
    for (size_t i = 0; i < comps.size(); ++i) {
      Fields k(comps[i], f.keyPath(indexed("components", i)), rig.source);
      c.components.push_back({k.text("name", 0, 8, ""), k.text("version", 0, 32, ""),
                              k.text("buildDate", 0, 16, ""), k.text("buildTime", 0, 16, "")});
      k.finish();
    }
    const json& others = f.has("otherDevices") ? f.array("otherDevices", 0, 64) : json::array();
    for (size_t i = 0; i < others.size(); ++i) {
      Fields o(others[i], f.keyPath(indexed("otherDevices", i)), rig.source);
      OtherDevice d;
      d.deviceId = u16(o.integer("deviceId", 0, 65534));
      d.enclDeviceId = u16(o.integer("enclDeviceId", 0, 65535, 0xFFFF));
      d.type = u8(o.integer("type", 0, 31));
      o.finish();
      c.otherDevices.push_back(d);
    }
  }
  f.finish();
  return c;
}

// Element kinds a rig may give initial state for: the rig key (also the
// key of the enclosure state), the model's element type, and the values an
// element object may hold with their defaults.
struct ElementValue {
  const char* key;
  enum Kind { Flag, Integer } kind;
  s64 lo, hi, dflt;
};
struct ElementKind {
  const char* key;
  u8 type;
  std::vector<ElementValue> values;
};
const std::vector<ElementKind>& elementKinds() {
  using V = ElementValue;
  const V ident{"ident", V::Flag, 0, 1, 0};
  static const std::vector<ElementKind> kinds = {
      {"slots", ELEMENT_DEVICE_SLOT,
       {ident, {"remove", V::Flag, 0, 1, 0}, {"fault", V::Flag, 0, 1, 0}, {"deviceOff", V::Flag, 0, 1, 0},
        {"linkSpeed", V::Integer, 0, 3, 3}}},
      {"fans", ELEMENT_COOLING, {ident, {"rpm", V::Integer, 0, 20470, 5000}}},
      {"powerSupplies", ELEMENT_POWER_SUPPLY,
       {ident, {"acFail", V::Flag, 0, 1, 0}, {"dcFail", V::Flag, 0, 1, 0}}},
      {"temperatureSensors", ELEMENT_TEMPERATURE,
       {ident, {"celsius", V::Integer, -19, 235, 30}, {"under", V::Flag, 0, 1, 0}}},
      {"voltageSensors", ELEMENT_VOLTAGE,
       {ident, {"millivolts", V::Integer, -327680, 327670, 12000}, {"under", V::Flag, 0, 1, 0}}},
      {"alarms", ELEMENT_AUDIBLE_ALARM, {ident}},
      {"controllers", ELEMENT_ESC_ELECTRONICS, {ident}},
      {"enclosureElement", ELEMENT_ENCLOSURE, {ident}},
      {"sasConnectors", ELEMENT_SAS_CONNECTOR,
       {ident, {"type", V::Integer, 0, 127, 5}, {"link", V::Integer, 0, 255, 255}}},
      {"sasExpanders", ELEMENT_SAS_EXPANDER, {ident}},
  };
  return kinds;
}

const std::set<std::string>& elementStatuses() {
  static const std::set<std::string> s = {"ok", "critical", "noncritical", "unrecoverable",
                                          "notInstalled", "unknown", "notAvailable", "noAccess"};
  return s;
}

json readElement(Fields& f, const ElementKind& kind) {
  json e = json::object();
  e["status"] = f.choice("status", elementStatuses(), "ok");
  for (const auto& v : kind.values) {
    if (v.kind == ElementValue::Flag) e[v.key] = f.flag(v.key, v.dflt != 0);
    else e[v.key] = f.integer(v.key, v.lo, v.hi, v.dflt);
  }
  f.finish();
  return e;
}

// Identity of a field-replaceable unit as the String In page reports it.
json readFruId(Fields& f) {
  json id = {{"serial", f.text("serial", 0, 20, "")}, {"partNumber", f.text("partNumber", 0, 15, "")}};
  return id;
}

EnclosureSpec readEnclosure(const json& j, const std::string& where, const Rig& rig) {
  Fields f(j, where, rig.source);
  EnclosureSpec e;
  e.id = f.text("id", 1, 32);
  std::string modelKey = f.text("model", 1, 32);
  e.model = findModel(modelKey);
  if (!e.model) {
    std::string list;
    for (const auto& m : allModels()) list += (list.empty() ? "" : ", ") + std::string(m.key);
    f.fail(f.keyPath("model"), "unknown model \"" + modelKey + "\" (known: " + list + ")");
  }
  e.vendor = f.text("vendor", 1, 8, e.model->vendor);
  e.product = f.text("product", 1, 16, e.model->product);
  e.productCode = f.text("productCode", 4, 4, e.model->productCode);
  e.serial = f.text("serial", 1, 32);
  e.logicalId = f.hex64("logicalId");

  const json& sims = f.array("sims", 1, 2);
  for (size_t i = 0; i < sims.size(); ++i) {
    Fields s(sims[i], f.keyPath(indexed("sims", i)), rig.source);
    SimSpec sim;
    sim.id = e.id + ".sim" + std::to_string(i);
    readPlace(s, rig, true, sim.address, sim.raid);
    sim.sasAddress = s.hex64("sasAddress");
    sim.revision = s.text("revision", 4, 4);
    sim.platformRevision = u16(s.integer("platformRevision", 0, 65535));
    sim.absent = s.flag("absent", false);
    sim.fruId = readFruId(s);
    if (s.has("widePorts")) {
      const json& ports = s.array("widePorts", 0, 3);
      for (size_t k = 0; k < ports.size(); ++k) {
        Fields w(ports[k], s.keyPath(indexed("widePorts", k)), rig.source);
        WidePort wp;
        std::string type = w.choice("attached", {"none", "end", "expander"}, "none");
        wp.attachedType = type == "end" ? 1 : type == "expander" ? 2 : 0;
        if (w.has("sasAddress")) wp.attachedSasAddress = w.hex64("sasAddress");
        w.finish();
        sim.widePorts.push_back(wp);
      }
    }
    if (s.has("microcodeStatus")) {
      const json& codes = s.array("microcodeStatus", 1, 64);
      for (size_t k = 0; k < codes.size(); ++k) {
        if (!codes[k].is_number_integer() || codes[k].get<s64>() < 0 || codes[k].get<s64>() > 255)
          s.fail(s.keyPath(indexed("microcodeStatus", k)), "must be a status byte 0..255");
        sim.microcodeStatus.push_back(u8(codes[k].get<int>()));
      }
    }
    s.finish();
    e.sims.push_back(sim);
  }

  json state = json::object();
  state["nickname"] = f.text("nickname", 0, 32, "");
  // String In records: SIM 0, SIM 1, midplane, power supply and fan modules 0 and 1.
  json fru = json::array();
  for (const auto& sim : e.sims) fru.push_back(sim.fruId);
  while (fru.size() < 2) fru.push_back({{"serial", ""}, {"partNumber", ""}});
  fru.push_back({{"serial", e.serial.substr(0, 20)}, {"partNumber", f.text("partNumber", 0, 15, "")}});
  json modules = f.has("modules") ? f.array("modules", 0, 2) : json::array();
  for (size_t i = 0; i < 2; ++i) {
    if (i < modules.size()) {
      Fields m(modules[i], f.keyPath(indexed("modules", i)), rig.source);
      fru.push_back(readFruId(m));
      m.finish();
    } else {
      fru.push_back({{"serial", ""}, {"partNumber", ""}});
    }
  }
  state["fruIds"] = fru;
  // Error counters of the expander's PHYs from PHY 0: invalid dwords,
  // disparity errors, loss of dword sync, PHY reset problems.
  json counters = json::array();
  if (f.has("phyCounters")) {
    const json& list = f.array("phyCounters", 0, 255);
    for (size_t i = 0; i < list.size(); ++i) {
      std::string key = f.keyPath(indexed("phyCounters", i));
      if (!list[i].is_array() || list[i].size() != 4) f.fail(key, "must be 4 counters");
      for (const auto& c : list[i])
        if (!c.is_number_unsigned() || c.get<u64>() > 0xFFFFFFFFull) f.fail(key, "counters must be 0 to 4294967295");
      counters.push_back(list[i]);
    }
  }
  state["phyCounters"] = counters;
  // The enclosure clock read "time" at virtual time "timeSetAtMs".
  state["time"] = f.text("time", 19, 19, "2026-01-01 00:00:00");
  if (!parseDateTime(state["time"].get<std::string>()))
    f.fail(f.keyPath("time"), "must be a date \"YYYY-MM-DD hh:mm:ss\" from 2000 to 2099");
  state["timeSetAtMs"] = 0;
  json elements = json::object();
  for (const auto& kind : elementKinds()) {
    int count = elementCount(*e.model, kind.type);
    json list = json::array();
    if (f.has(kind.key)) {
      if (count == 0) f.fail(f.keyPath(kind.key), std::string("model ") + e.model->key + " has none");
      const json& given = f.array(kind.key, 0, size_t(count));
      for (size_t i = 0; i < given.size(); ++i) {
        Fields ef(given[i], f.keyPath(indexed(kind.key, i)), rig.source);
        list.push_back(readElement(ef, kind));
      }
    }
    while (list.size() < size_t(count)) {
      Fields ef(json::object(), "", rig.source);
      list.push_back(readElement(ef, kind));
    }
    elements[kind.key] = list;
  }
  state["elements"] = elements;
  e.initialState = state;
  f.finish();
  return e;
}

DiskSpec readDisk(const json& j, const std::string& where, const Rig& rig) {
  Fields f(j, where, rig.source);
  DiskSpec d;
  d.id = f.text("id", 1, 32);
  d.sata = f.choice("interface", {"sas", "sata"}, "sas") == "sata";
  d.interposer = f.text("interposer", 0, 32, "");
  if (!d.sata && !d.interposer.empty()) f.fail(f.keyPath("interposer"), "only a SATA disk has one");
  for (const char* key : {"interposerPageLength", "interposerFailOffset"})
    if (d.interposer.empty() && f.has(key)) f.fail(f.keyPath(key), "only an interposer has one");
  d.interposerPageLength = u32(f.integer("interposerPageLength", 118, 162, 162));
  if (!std::set<u32>{118, 142, 158, 162}.count(d.interposerPageLength))
    f.fail(f.keyPath("interposerPageLength"), "must be 118, 142, 158 or 162");
  d.interposerFailOffset = f.integer("interposerFailOffset", 0, 0xFFFFFF, -1);
  d.vendor = d.sata ? f.text("vendor", 1, 8, "ATA") : f.text("vendor", 1, 8);
  d.product = f.text("product", 1, 16);
  d.revision = f.text("revision", 4, 4);
  d.serial = f.text("serial", 1, 64);
  d.naa = f.hex64("naa");
  d.blocks = u64(f.integer("blocks", 1, INT64_MAX));
  d.blockLength = u32(f.integer("blockLength", 512, 65536, 512));
  d.absent = f.flag("absent", false);
  d.grownDefects = int(f.integer("grownDefects", 0, 63, 0));
  std::string portId = f.choice("portIdentifier", {"naa", "vendor", "none"}, "naa");
  d.portId = portId == "vendor" ? DiskSpec::PortId::Vendor
             : portId == "none" ? DiskSpec::PortId::None : DiskSpec::PortId::Naa;
  if (f.has("enclosure")) {
    d.enclosure = f.text("enclosure", 1, 32);
    d.slot = int(f.integer("slot", 0, 255));
  }
  const json& paths = f.array("paths", 1, 2);
  for (size_t i = 0; i < paths.size(); ++i) {
    Fields p(paths[i], f.keyPath(indexed("paths", i)), rig.source);
    DiskPath dp;
    readPlace(p, rig, false, dp.address, dp.raid);
    dp.sasAddress = p.hex64("sasAddress");
    dp.physicalDrive = int(p.integer("physicalDrive", 0, 999, -1));
    p.finish();
    d.paths.push_back(dp);
  }
  f.finish();
  return d;
}

// Checks across the rig: unique ids, addresses and drive numbers; disks in
// slots that exist.
void crossCheck(const Rig& rig) {
  std::map<Address, std::string> addresses;
  std::map<int, std::string> drives;
  std::set<std::string> ids;
  auto fail = [&](const std::string& key, const std::string& what) {
    throw RigError(rig.source + ": " + key + ": " + what);
  };
  std::map<std::tuple<std::string, u32, u32>, std::string> raidPlaces;
  auto claimRaid = [&](const RaidPath& r, const std::string& who, const std::string& key) {
    if (r.controller.empty()) return;
    const ControllerSpec* c = rig.findController(r.controller);
    auto place = c->adaptec ? std::make_tuple(r.controller, r.channel, r.device)
                            : std::make_tuple(r.controller, u32(r.deviceId), 0u);
    auto [it, fresh] = raidPlaces.emplace(place, who);
    if (!fresh) fail(key, "place behind " + r.controller + " already used by " + it->second);
  };
  auto claim = [&](const Address& a, const std::string& who, const std::string& key) {
    if (a.port < 0) return;
    auto [it, fresh] = addresses.emplace(a, who);
    if (!fresh) fail(key, "address already used by " + it->second);
  };
  for (const auto& c : rig.controllers) ids.insert(c.id);
  for (size_t i = 0; i < rig.enclosures.size(); ++i) {
    const auto& e = rig.enclosures[i];
    if (!ids.insert(e.id).second) fail(indexed("enclosures", i) + ".id", "duplicate id " + e.id);
    for (size_t s = 0; s < e.sims.size(); ++s)
    {
      std::string key = indexed("enclosures", i) + "." + indexed("sims", s);
      claim(e.sims[s].address, e.sims[s].id, key);
      claimRaid(e.sims[s].raid, e.sims[s].id, key);
    }
  }
  std::set<std::pair<std::string, int>> slots;
  for (size_t i = 0; i < rig.disks.size(); ++i) {
    const auto& d = rig.disks[i];
    std::string where = indexed("disks", i);
    if (!ids.insert(d.id).second) fail(where + ".id", "duplicate id " + d.id);
    if (!d.enclosure.empty()) {
      const EnclosureSpec* enc = nullptr;
      for (const auto& e : rig.enclosures)
        if (e.id == d.enclosure) enc = &e;
      if (!enc) fail(where + ".enclosure", "no enclosure " + d.enclosure);
      if (d.slot >= elementCount(*enc->model, ELEMENT_DEVICE_SLOT))
        fail(where + ".slot", "enclosure " + d.enclosure + " has no slot " + std::to_string(d.slot));
      if (!slots.insert({d.enclosure, d.slot}).second)
        fail(where + ".slot", "slot already holds a disk");
    }
    for (size_t p = 0; p < d.paths.size(); ++p) {
      std::string pk = where + "." + indexed("paths", p);
      claim(d.paths[p].address, d.id, pk);
      claimRaid(d.paths[p].raid, d.id, pk);
      int n = d.paths[p].physicalDrive;
      if (n >= 0 && !drives.emplace(n, d.id).second)
        fail(pk + ".physicalDrive", "PhysicalDrive" + std::to_string(n) + " already used");
    }
  }
}

}  // namespace

std::string digestOf(const std::string& bytes) {
  u64 h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

Rig parseRig(const std::string& text, const std::string& source) {
  Rig rig;
  rig.source = source;
  rig.digest = digestOf(text);
  json j;
  try {
    j = json::parse(text);
  } catch (const json::parse_error& e) {
    throw RigError(source + ": not valid JSON: " + e.what());
  }
  Fields top(j, "", source);
  rig.ports = int(top.integer("ports", 0, 64));
  if (top.has("controllers")) {
    const json& list = top.array("controllers", 0, 16);
    for (size_t i = 0; i < list.size(); ++i) {
      rig.controllers.push_back(readController(list[i], indexed("controllers", i), rig));
      for (size_t k = 0; k < i; ++k)
        if (rig.controllers[k].id == rig.controllers[i].id)
          top.fail(indexed("controllers", i) + ".id", "duplicate id " + rig.controllers[i].id);
    }
  }
  int adapters = 0;
  for (const auto& c : rig.controllers) adapters += c.adaptec ? 1 : 0;
  rig.adaptecControllerCount = int(top.integer("adaptecControllerCount", 0, 64, adapters));
  if (top.has("enclosures")) {
    const json& encs = top.array("enclosures", 0, 64);
    for (size_t i = 0; i < encs.size(); ++i)
      rig.enclosures.push_back(readEnclosure(encs[i], indexed("enclosures", i), rig));
  }
  if (top.has("disks")) {
    const json& disks = top.array("disks", 0, 1024);
    for (size_t i = 0; i < disks.size(); ++i)
      rig.disks.push_back(readDisk(disks[i], indexed("disks", i), rig));
  }
  top.finish();
  crossCheck(rig);
  for (auto& e : rig.enclosures)
    for (const auto& d : rig.disks)
      if (d.enclosure == e.id) e.disks.push_back(d);
  return rig;
}

Rig loadRig(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw RigError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return parseRig(text.str(), path);
}

}  // namespace kiv::emu
