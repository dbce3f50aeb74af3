#include "state_entries.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "enclosure_clock.h"
#include "faults.h"
#include "interposer_pages.h"
#include "rig.h"
#include "sim_firmware.h"
#include "system_log.h"

namespace kiv::emu {
namespace {

using nlohmann::json;

// Whole numbers from lo to hi.
struct Range {
  s64 lo;
  u64 hi;
};

constexpr Range kByte{0, 0xFF}, kU24{0, 0xFFFFFF}, kU32{0, 0xFFFFFFFF}, kU64{0, UINT64_MAX};
// A count of commands: countedOnce stops it at its top.
constexpr Range kCount{0, kCountTop};
// A count of reads: a read past the point where reads change nothing is not
// counted (countRead), so any count holds.
constexpr Range kReads = kU64;
// A virtual time a download sets ahead of the clock: at most an hour busy
// and ten minutes restarting (the rig's bounds) past the clock's stop; a day
// bounds them, so nothing added to it wraps.
constexpr Range kDeadline{0, kClockSpanMs + 86400000};

enum class Kind { Object, List, Text, Flag, Whole };
// Whether an entry is there whenever the object that holds it is.
constexpr bool Always = true, Optional = false;

struct Row {
  std::string at;  // the entry's path: '*' stands for any key or index
  Kind kind;
  bool always = Optional;
  // A whole number's value; a list's length (any, unless a row says: a
  // list the fresh state holds and no row names keeps the fresh one's).
  Range range = kU64;
  // In place of `range`, bounds the rig gives: from the fresh state's
  // object that holds the entry.
  Range (*ofRig)(const json* freshOwner) = nullptr;
  std::vector<std::string> keys = {};  // `at` split at its slashes
};

// A system log's capacity never changes while the rig runs: a put sizes
// the ring by it.
Range rigCapacity(const json* freshLog) {
  u64 capacity = freshLog && freshLog->is_object() ? freshLog->value("capacity", u64(0)) : 0;
  return {s64(capacity), capacity};
}

// The slot a log writes next lies in its ring (0 in a ring of no slot).
Range slotInRing(const json* freshLog) {
  u32 slots = freshLog && freshLog->is_object() ? logSlots(*freshLog) : 0;
  return {0, slots > 0 ? slots - 1 : 0};
}

// A SIM's last images: one list per SIM of the enclosure, as the fresh
// enclosure's system logs are.
Range onePerSim(const json* freshEnclosure) {
  u64 sims = 0;
  if (freshEnclosure && freshEnclosure->is_object())
    if (auto logs = freshEnclosure->find("systemLogs"); logs != freshEnclosure->end()) sims = logs->size();
  return {s64(sims), sims};
}

using enum Kind;

// The entries commands add to a fresh state, and every entry that holds a
// number (clockMs and the faults aside: stateProblem checks them).
std::vector<Row> table() {
  std::vector<Row> rows = {
      // The lists that grow, and how far; every other list keeps the length
      // of the fresh state's (the elements of each kind, the system logs,
      // the FRU records, the lists kept per SIM or per expander). The faults
      // grow by one a fault added (stateProblem checks them). The devices
      // out (pulled or waiting to appear) and the RAID controllers whose
      // events were handed over: each of the rig's once (stateProblem).
      {"/absent", List},
      {"/absent/*", Text},
      {"/eventsTaken", List},
      {"/eventsTaken/*", Text},
      // A disk that ran an image: the revision it names and its port name
      // after it (the rig's naaAfterUpdate); the last control page a SIM
      // received, in hex.
      {"/targets/*/revision", Text},
      {"/targets/*/naa", Whole, Optional, kU64},
      {"/targets/*/lastSentBytes", Text},
      // A SIM's download: the page's mode and buffer bytes, its 32-bit image
      // length and bytes received, its status byte, the reads of a scripted
      // status sequence, when the image is checked and how that ends, which
      // download arrives and how many began.
      {"/targets/*/microcode", Object},
      {"/targets/*/microcode/mode", Whole, Optional, kByte},
      {"/targets/*/microcode/bufferId", Whole, Optional, kByte},
      {"/targets/*/microcode/total", Whole, Optional, kU32},
      {"/targets/*/microcode/received", Whole, Optional, kU32},
      {"/targets/*/microcode/status", Whole, Optional, kByte},
      {"/targets/*/microcode/scripted", Whole, Optional, kReads},
      {"/targets/*/microcode/completeAtMs", Whole, Optional, kDeadline},
      {"/targets/*/microcode/outcome", Text},
      {"/targets/*/microcode/download", Whole, Optional, {1, kU32.hi}},
      {"/targets/*/downloads", Whole, Optional, kU32},
      // A disk's firmware (maintenance.cpp): bytes of the image so far (a
      // 24-bit offset, in 32 bits), images taken, the last WRITE BUFFER mode;
      // a SATA disk's pieces and their bytes.
      {"/targets/*/firmware", Object},
      {"/targets/*/firmware/received", Whole, Always, kU32},
      {"/targets/*/firmware/images", Whole, Always, kCount},
      {"/targets/*/firmware/lastMode", Whole, Optional, kByte},
      {"/targets/*/ataMicrocode", Object},
      {"/targets/*/ataMicrocode/pieces", Whole, Always, kCount},
      {"/targets/*/ataMicrocode/received", Whole, Always, kU32},
      // An interposer card, whole once something changed it: its mode pages'
      // bytes, its 32-bit link counters, its restarts and the pieces it took
      // (24-bit offset and length, a digest of their bytes), one entry a
      // piece. Its pages and counters keep the card's lengths
      // (savedCardProblem).
      {"/targets/*/interposer", Object},
      {"/targets/*/interposer/firmwareControl", List, Always},
      {"/targets/*/interposer/firmwareControl/*", Whole, Optional, kByte},
      {"/targets/*/interposer/phyControl", List, Always},
      {"/targets/*/interposer/phyControl/*", List},
      {"/targets/*/interposer/phyControl/*/*", Whole, Optional, kByte},
      {"/targets/*/interposer/sataCounters", List, Always},
      {"/targets/*/interposer/sataCounters/*", Whole, Optional, kU32},
      {"/targets/*/interposer/restarts", Whole, Always, kCount},
      {"/targets/*/interposer/downloads", List, Always},
      {"/targets/*/interposer/downloads/*", Object},
      {"/targets/*/interposer/downloads/*/buffer", Whole, Always, kByte},
      {"/targets/*/interposer/downloads/*/offset", Whole, Always, kU24},
      {"/targets/*/interposer/downloads/*/length", Whole, Always, kU24},
      {"/targets/*/interposer/downloads/*/digest", Text, Always},
      // A SIM's SSH configuration buffer.
      {"/targets/*/sshConfig", Object},
      {"/targets/*/sshConfig/user", Text, Always},
      {"/targets/*/sshConfig/key", Text, Always},
      {"/targets/*/sshConfig/port", Whole, Always, kU32},
      {"/targets/*/sshConfig/value", Whole, Always, kByte},
      // An enclosure: FRU-id page reads, its SIMs' images, the generation
      // code (32 bits), when its clock was set, a written FRU revision byte,
      // its expanders' 32-bit PHY counters, its system logs' bounds.
      {"/enclosures/*/fruIdReads", Whole, Optional, kReads},
      {"/enclosures/*/imageCount", Whole, Optional, kCount},
      {"/enclosures/*/generation", Whole, Optional, kU32},
      {"/enclosures/*/timeSetAtMs", Whole, Optional, {0, kClockSpanMs}},
      {"/enclosures/*/fruIds/*/revision", Whole, Optional, kByte},
      {"/enclosures/*/simPhyCounters/*/*/*", Whole, Optional, kU32},
      {"/enclosures/*/systemLogs/*/capacity", Whole, Optional, {}, rigCapacity},
      {"/enclosures/*/systemLogs/*/next", Whole, Optional, {}, slotInRing},
      // A SAS address written to a SIM (16 hex digits), by the SIM's index:
      // waiting for its restart, and in effect.
      {"/enclosures/*/simSasAddressPending", Object},
      {"/enclosures/*/simSasAddressPending/*", Text},
      {"/enclosures/*/simSasAddress", Object},
      {"/enclosures/*/simSasAddress/*", Text},
      // Each SIM's last images (a list a SIM, of the last kSimHistory): the
      // revision, the file (an image the enclosure took, beside this state:
      // stateProblem), the length (32 bits), when it takes effect and when
      // the SIM restarts with it.
      {"/enclosures/*/simFirmware", List, Optional, {}, onePerSim},
      {"/enclosures/*/simFirmware/*", List, Optional, {0, kSimHistory}},
      {"/enclosures/*/simFirmware/*/*", Object},
      {"/enclosures/*/simFirmware/*/*/revision", Text, Always},
      {"/enclosures/*/simFirmware/*/*/image", Text, Always},
      {"/enclosures/*/simFirmware/*/*/size", Whole, Always, kU32},
      {"/enclosures/*/simFirmware/*/*/fromMs", Whole, Always, kDeadline},
      {"/enclosures/*/simFirmware/*/*/restartFromMs", Whole, Always, kDeadline},
      {"/enclosures/*/simFirmware/*/*/restartUntilMs", Whole, Always, kDeadline},
      // What control requests set on an element beside the rig's values.
      {"/enclosures/*/elements/*/*/ident", Flag},
      {"/enclosures/*/elements/*/*/failRequested", Flag},
      {"/enclosures/*/elements/*/*/remove", Flag},
      {"/enclosures/*/elements/*/*/faultRequested", Flag},
      {"/enclosures/*/elements/*/*/deviceOff", Flag},
      {"/enclosures/*/elements/*/*/disabled", Flag},
  };
  // An element's values keep the bounds the rig gives them.
  for (const auto& v : elementValueRanges())
    rows.push_back({"/enclosures/*/elements/" + v.kind + "/*/" + v.value, Whole, Optional, {v.lo, u64(v.hi)}});
  for (Row& r : rows)
    for (size_t from = 1, to; from <= r.at.size(); from = to + 1) {
      to = std::min(r.at.find('/', from), r.at.size());
      r.keys.push_back(r.at.substr(from, to - from));
    }
  return rows;
}

bool holds(const json& v, const Range& r) {
  if (!v.is_number_integer()) return false;
  if (!v.is_number_unsigned() && v.get<s64>() < 0) return v.get<s64>() >= r.lo;
  u64 x = v.get<u64>();
  return x <= r.hi && (r.lo <= 0 || x >= u64(r.lo));
}

std::string rangeText(const Range& r) {
  if (r.lo >= 0 && u64(r.lo) == r.hi) return "not " + std::to_string(r.hi);
  return "not a whole number from " + std::to_string(r.lo) + " to " + std::to_string(r.hi);
}

json::value_t typeOf(Kind k) {
  switch (k) {
    case Object: return json::value_t::object;
    case List: return json::value_t::array;
    case Text: return json::value_t::string;
    case Flag: return json::value_t::boolean;
    case Whole: break;
  }
  return json::value_t::number_unsigned;
}

std::string kindText(const json& saved, json::value_t belongs) {
  return std::string(saved.type_name()) + " where " + json(belongs).type_name() + " belongs";
}

std::string entries(u64 n) { return n == 1 ? "1 entry" : std::to_string(n) + " entries"; }

// What is wrong with a list's length, which `r` bounds (lo == hi: the one
// length the rig gives it).
std::string lengthProblem(const json& list, const Range& r) {
  if (holds(json(list.size()), r)) return "";
  if (r.lo >= 0 && u64(r.lo) == r.hi) return entries(list.size()) + " where the rig has " + std::to_string(r.hi);
  return entries(list.size()) + " where " + std::to_string(r.lo) + " to " + std::to_string(r.hi) + " belong";
}

// What a row bounds (a whole number, a list's length) by.
Range boundsOf(const Row& row, const json* freshOwner) { return row.ofRig ? row.ofRig(freshOwner) : row.range; }

// What is wrong with the kind of an entry: one the table names, else one
// the fresh state holds (a number only where the table gives its range).
std::string kindProblem(const json& v, const Row* row, const json* fresh, const json* freshOwner) {
  if (row && row->kind == Whole) {
    Range range = boundsOf(*row, freshOwner);
    return holds(v, range) ? "" : rangeText(range);
  }
  if (row && v.type() != typeOf(row->kind)) return kindText(v, typeOf(row->kind));
  if (row && row->kind == List) return lengthProblem(v, boundsOf(*row, freshOwner));
  if (row) return "";
  if (!fresh) return "an entry where none belongs";
  if (v.is_number() && fresh->is_number()) return "a number where none belongs";
  if (v.type() != fresh->type()) return kindText(v, fresh->type());
  return v.is_array() ? lengthProblem(v, {s64(fresh->size()), fresh->size()}) : "";
}

using Live = std::vector<const Row*>;

// The first problem of entry `v` at `path`, `depth` keys deep: `live` holds
// the rows whose paths begin as its path; `fresh` is its counterpart in the
// fresh state and `freshOwner` that of the object holding it (null: none).
std::string walk(const json& v, const json* fresh, const json* freshOwner, const Live& live, size_t depth,
                 std::string& path) {
  if (depth > 0) {
    const Row* row = nullptr;
    for (const Row* r : live)
      if (r->keys.size() == depth) row = r;
    if (std::string bad = kindProblem(v, row, fresh, freshOwner); !bad.empty()) return path + ": " + bad;
  }
  if (!v.is_structured()) return "";
  // Skipped at the top: stateProblem checks them.
  auto checkedApart = [&](const std::string& key) { return depth == 0 && (key == "clockMs" || key == "faults"); };
  if (v.is_object()) {
    // What the fresh state holds, and what the table says is always there.
    if (fresh && fresh->is_object())
      for (auto it = fresh->begin(); it != fresh->end(); ++it)
        if (!v.contains(it.key())) return path + "/" + it.key() + ": missing";
    for (const Row* r : live)
      if (r->always && r->keys.size() == depth + 1 && !v.contains(r->keys[depth]))
        return path + "/" + r->keys[depth] + ": missing";
  }
  size_t i = 0;
  for (auto it = v.begin(); it != v.end(); ++it, ++i) {
    std::string key = v.is_object() ? it.key() : std::to_string(i);
    if (checkedApart(key)) continue;
    // The fresh counterpart: by key, or for a list the element at that
    // index (the last one past its end).
    const json* model = nullptr;
    if (v.is_object() && fresh && fresh->is_object()) {
      auto f = fresh->find(key);
      if (f != fresh->end()) model = &*f;
    }
    if (v.is_array() && fresh && fresh->is_array() && !fresh->empty())
      model = &fresh->at(std::min(i, fresh->size() - 1));
    Live next;
    for (const Row* r : live)
      if (r->keys.size() > depth && (r->keys[depth] == "*" || r->keys[depth] == key)) next.push_back(r);
    size_t mark = path.size();
    path += "/" + key;
    std::string bad = walk(*it, model, fresh, next, depth + 1, path);
    path.resize(mark);
    if (!bad.empty()) return bad;
  }
  return "";
}

// What is wrong with the entries of a saved state, naming the first one's
// path ("" when nothing is).
std::string entriesProblem(const json& saved, const json& fresh) {
  // Never destroyed: a state is also read at the program's exit (a
  // controller's library let go of then).
  static const std::vector<Row>& rows = *new std::vector<Row>(table());
  Live live;
  for (const Row& r : rows) live.push_back(&r);
  std::string path;
  return walk(saved, &fresh, nullptr, live, 0, path);
}

// What is wrong with a list of names the rig gives (`known`), each once:
// the first entry that is none of them, or there again.
template <typename Known>
std::string namesProblem(const json& list, const std::string& at, const char* what, Known known) {
  std::set<std::string> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& name = list[i].get_ref<const std::string&>();
    std::string entry = at + "/" + std::to_string(i) + ": " + json(name).dump();
    if (!known(name)) return entry + " is no " + what + " of the rig";
    if (!seen.insert(name).second) return entry + " once more";
  }
  return "";
}

// What is wrong with the images an enclosure's SIMs name: each one an image
// the enclosure took (numbered up to its count).
std::string imagesProblem(const json& enclosure, const Rig& rig, const EnclosureSpec& spec, const std::string& at) {
  auto lists = enclosure.find("simFirmware");
  if (lists == enclosure.end()) return "";
  u64 count = enclosure.value("imageCount", u64(0));
  for (size_t k = 0; k < lists->size(); ++k)
    for (size_t i = 0; i < lists->at(k).size(); ++i) {
      const std::string& image = lists->at(k).at(i).at("image").get_ref<const std::string&>();
      std::string entry = "simFirmware/" + std::to_string(k) + "/" + std::to_string(i) + "/image";
      std::optional<SimImage> named = simImageNamed(image, rig, spec);
      if (!named) return at + "/" + entry + ": not the name of an image of " + spec.id + "'s SIMs";
      if (named->number > count)
        return at + "/imageCount: " + std::to_string(count) + ", below the image " + std::to_string(named->number) +
               " that " + entry + " names";
    }
  return "";
}

// What is wrong with the device a fault names: a device of the rig (a SIM
// or a disk), or for a fault on a controller's library a controller of the
// rig of that kind, as kivemu adds them.
std::string faultDeviceProblem(const Fault& f, const json& targets, const Rig& rig) {
  FaultTarget on = faultTarget(f.kind);
  if (on == FaultTarget::Device) return targets.contains(f.device) ? "" : " is no device of the rig";
  const ControllerSpec* c = rig.findController(f.device);
  if (c && c->adaptec == (on == FaultTarget::Adaptec)) return "";
  return on == FaultTarget::Adaptec ? " is no Adaptec controller of the rig" : " is no MegaRAID controller of the rig";
}

}  // namespace

std::string stateProblem(const json& st, const json& fresh, const Rig& rig) {
  if (!st.at("clockMs").is_number_unsigned()) return "/clockMs: not a time";
  if (st.at("clockMs").get<u64>() > kClockSpanMs) return "/clockMs: past what the enclosure clock can show";
  // Each fault whole, on a device or controller of the rig.
  const json& targets = fresh.at("targets");
  for (size_t i = 0; i < st.at("faults").size(); ++i) {
    Fault f;
    try {
      f = faultFromJson(st.at("faults")[i]);
    } catch (const std::exception& e) {
      return "/faults/" + std::to_string(i) + ": " + e.what();
    }
    if (std::string bad = faultDeviceProblem(f, targets, rig); !bad.empty())
      return "/faults/" + std::to_string(i) + "/device: " + json(f.device).dump() + bad;
  }
  if (std::string bad = entriesProblem(st, fresh); !bad.empty()) return bad;
  // The devices out and the controllers whose events were handed over:
  // each one of the rig's, once.
  if (std::string bad = namesProblem(st.at("absent"), "/absent", "device",
                                     [&](const std::string& id) { return targets.contains(id); });
      !bad.empty())
    return bad;
  if (std::string bad = namesProblem(st.at("eventsTaken"), "/eventsTaken", "controller",
                                     [&](const std::string& id) { return rig.findController(id) != nullptr; });
      !bad.empty())
    return bad;
  // An interposer card's pages keep their lengths.
  for (auto t = st.at("targets").begin(); t != st.at("targets").end(); ++t) {
    auto card = t->find("interposer");
    if (card == t->end()) continue;
    if (std::string bad = savedCardProblem(*card); !bad.empty()) return "/targets/" + t.key() + "/interposer/" + bad;
  }
  // The enclosure clock's time reads as a date; the SIMs' images are the
  // enclosure's own.
  for (const EnclosureSpec& spec : rig.enclosures) {
    const json& enc = st.at("enclosures").at(spec.id);
    std::string at = "/enclosures/" + spec.id;
    if (!parseDateTime(enc.at("time").get<std::string>())) return at + "/time: not a date";
    if (std::string bad = imagesProblem(enc, rig, spec, at); !bad.empty()) return bad;
  }
  return "";
}

}  // namespace kiv::emu
