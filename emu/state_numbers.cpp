#include "state_numbers.h"

#include <algorithm>
#include <vector>

#include "enclosure_clock.h"
#include "kiv_types.h"
#include "rig.h"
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
// A count of commands (images, pieces, restarts): each adds one in 64 bits,
// which the count stays below the largest of.
constexpr Range kCount{0, UINT64_MAX - 1};
// A count of reads: a read past the point where reads change nothing is not
// counted (countRead), so any count holds.
constexpr Range kReads = kU64;
// A virtual time a download sets ahead of the clock: at most an hour busy
// and ten minutes restarting (the rig's bounds) past the clock's stop; a day
// bounds them, so nothing added to it wraps.
constexpr Range kDeadline{0, kClockSpanMs + 86400000};

struct Row {
  std::string at;  // the entry's path: '*' stands for any key or index
  Range range;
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

// Every entry of the state that holds a number, with the range its readers
// take (clockMs and the faults aside: stateProblem checks them).
std::vector<Row> table() {
  std::vector<Row> rows = {
      // A disk's port name after an image (the rig's naaAfterUpdate).
      {"/targets/*/naa", kU64},
      // A SIM's download: the page's mode and buffer bytes, its 32-bit image
      // length and bytes received, its status byte, the reads of a scripted
      // status sequence, when the image is checked, which download arrives
      // and how many began.
      {"/targets/*/microcode/mode", kByte},
      {"/targets/*/microcode/bufferId", kByte},
      {"/targets/*/microcode/total", kU32},
      {"/targets/*/microcode/received", kU32},
      {"/targets/*/microcode/status", kByte},
      {"/targets/*/microcode/scripted", kReads},
      {"/targets/*/microcode/completeAtMs", kDeadline},
      {"/targets/*/microcode/download", {1, kU32.hi}},
      {"/targets/*/downloads", kU32},
      // A disk's firmware (maintenance.cpp): bytes of the image so far (a
      // 24-bit offset, in 32 bits), images taken, the last WRITE BUFFER mode;
      // a SATA disk's pieces and their bytes.
      {"/targets/*/firmware/received", kU32},
      {"/targets/*/firmware/images", kCount},
      {"/targets/*/firmware/lastMode", kByte},
      {"/targets/*/ataMicrocode/pieces", kCount},
      {"/targets/*/ataMicrocode/received", kU32},
      // An interposer card: its mode pages' bytes, its 32-bit link counters,
      // its restarts and the pieces it took (24-bit offset and length).
      {"/targets/*/interposer/firmwareControl/*", kByte},
      {"/targets/*/interposer/phyControl/*/*", kByte},
      {"/targets/*/interposer/sataCounters/*", kU32},
      {"/targets/*/interposer/restarts", kCount},
      {"/targets/*/interposer/downloads/*/buffer", kByte},
      {"/targets/*/interposer/downloads/*/offset", kU24},
      {"/targets/*/interposer/downloads/*/length", kU24},
      {"/targets/*/sshConfig/port", kU32},
      {"/targets/*/sshConfig/value", kByte},
      // An enclosure: FRU-id page reads, its SIMs' images, the generation
      // code (32 bits), when its clock was set, a written FRU revision byte,
      // its expanders' 32-bit PHY counters.
      {"/enclosures/*/fruIdReads", kReads},
      {"/enclosures/*/imageCount", kCount},
      {"/enclosures/*/generation", kU32},
      {"/enclosures/*/timeSetAtMs", {0, kClockSpanMs}},
      {"/enclosures/*/fruIds/*/revision", kByte},
      {"/enclosures/*/simPhyCounters/*/*/*", kU32},
      {"/enclosures/*/systemLogs/*/capacity", {}, rigCapacity},
      {"/enclosures/*/systemLogs/*/next", {}, slotInRing},
      // Each SIM's images: the length (32 bits) and when it takes effect.
      {"/enclosures/*/simFirmware/*/*/size", kU32},
      {"/enclosures/*/simFirmware/*/*/fromMs", kDeadline},
      {"/enclosures/*/simFirmware/*/*/restartFromMs", kDeadline},
      {"/enclosures/*/simFirmware/*/*/restartUntilMs", kDeadline},
  };
  // An element's values keep the bounds the rig gives them.
  for (const auto& v : elementValueRanges())
    rows.push_back({"/enclosures/*/elements/" + v.kind + "/*/" + v.value, {v.lo, u64(v.hi)}});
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

using Live = std::vector<const Row*>;

// The first problem of entry `v` at `path`, `depth` keys deep: `live` holds
// the rows whose paths begin as its path; `fresh` is its counterpart in the
// fresh state and `freshOwner` that of the object holding it (null: none).
std::string walk(const json& v, const json* fresh, const json* freshOwner, const Live& live, size_t depth,
                 std::string& path) {
  for (const Row* r : live) {
    if (r->keys.size() != depth) continue;
    Range range = r->ofRig ? r->ofRig(freshOwner) : r->range;
    return holds(v, range) ? "" : path + ": " + rangeText(range);
  }
  if (v.is_number()) return path + ": a number where none belongs";
  if (!v.is_structured()) return "";
  size_t i = 0;
  for (auto it = v.begin(); it != v.end(); ++it, ++i) {
    std::string key = v.is_object() ? it.key() : std::to_string(i);
    if (depth == 0 && (key == "clockMs" || key == "faults")) continue;  // stateProblem checks them
    // The fresh counterpart: by key, or for a list the element at that
    // index (the last one past its end), as kindMismatch pairs them.
    const json* model = nullptr;
    if (v.is_object() && fresh && fresh->is_object() && fresh->contains(key)) model = &fresh->at(key);
    if (v.is_array() && fresh && fresh->is_array() && !fresh->empty())
      model = &fresh->at(std::min(i, fresh->size() - 1));
    Live next;
    for (const Row* r : live)
      if (r->keys[depth] == "*" || r->keys[depth] == key) next.push_back(r);
    size_t mark = path.size();
    path += "/" + key;
    std::string bad = walk(*it, model, fresh, next, depth + 1, path);
    path.resize(mark);
    if (!bad.empty()) return bad;
  }
  return "";
}

}  // namespace

std::string numbersProblem(const json& saved, const json& fresh) {
  // Never destroyed: a state is also read at the program's exit (a
  // controller's library let go of then).
  static const std::vector<Row>& rows = *new std::vector<Row>(table());
  Live live;
  for (const Row& r : rows) live.push_back(&r);
  std::string path;
  return walk(saved, &fresh, nullptr, live, 0, path);
}

}  // namespace kiv::emu
