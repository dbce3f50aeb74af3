#include "rig.h"

#include "enclosure_clock.h"
#include "system_log.h"
#include "fruid_pages.h"
#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

namespace kiv::emu {
namespace {

using nlohmann::json;

// The keys an object of the rig may hold, by its place in the rig.
struct Scope {
  std::string name;
  std::vector<std::string> keys;
  bool holds(const std::string& key) const { return std::find(keys.begin(), keys.end(), key) != keys.end(); }
};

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
       {ident, {"acFail", V::Flag, 0, 1, 0}, {"dcFail", V::Flag, 0, 1, 0}, {"off", V::Flag, 0, 1, 0}}},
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

const std::vector<std::string>& statusWords() {
  static const std::vector<std::string> s = {"unsupported", "ok",           "critical",
                                             "noncritical", "unrecoverable", "notInstalled",
                                             "unknown",     "notAvailable",  "noAccess",
                                             "reserved"};
  return s;
}

std::string elementScope(const ElementKind& kind) { return std::string("enclosures[].") + kind.key + "[]"; }

// Every object of the rig and its keys: one entry per key. A key added here
// is read by the reader of its object and described in docs/rigs.md.
const std::vector<Scope>& scopes() {
  static const std::vector<Scope> all = [] {
    std::vector<Scope> v = {
        {"", {"ports", "enclosures", "disks", "controllers", "adaptecControllerCount"}},
        {"enclosures[]",
         {"id", "model", "vendor", "product", "productCode", "serial", "logicalId", "enclosureNumber", "sims",
          "nickname", "partNumber", "modules", "phyCounters", "time", "fruIdFault"}},
        {"enclosures[].sims[]",
         {"port", "path", "target", "lun", "controller", "channel", "device", "deviceId", "enclDeviceId", "sasAddress",
          "revision", "platformRevision", "absent", "serial", "partNumber", "widePorts", "upstream", "log",
          "withoutPages", "phyCounters", "microcodeStatus", "download"}},
        {"enclosures[].sims[].widePorts[]", {"attached", "sasAddress"}},
        {"enclosures[].sims[].log", {"capacity", "events", "generate", "quirk"}},
        {"enclosures[].sims[].download", {"busySeconds", "outcome", "restartSeconds", "imageSize"}},
        {"enclosures[].modules[]", {"serial", "partNumber"}},
        {"disks[]",
         {"id", "interface", "interposer", "interposerPageLength", "interposerFailOffset", "vendor", "product",
          "revision", "serial", "naa", "blocks", "blockLength", "absent", "grownDefects", "portIdentifier",
          "enclosure", "slot", "paths", "naaAfterUpdate"}},
        {"disks[].paths[]",
         {"port", "path", "target", "lun", "controller", "channel", "device", "deviceId", "enclDeviceId", "sasAddress",
          "physicalDrive"}},
        {"controllers[]",
         {"id", "kind", "pciVendor", "pciDevice", "pciSubVendor", "pciSubDevice", "events", "productName", "version",
          "components", "otherDevices"}},
        {"controllers[].events[]", {"type", "subtype", "subtypeCode", "logicalDrive", "text"}},
        {"controllers[].components[]", {"name", "version", "buildDate", "buildTime"}},
        {"controllers[].otherDevices[]", {"deviceId", "enclDeviceId", "type"}},
    };
    for (const auto& kind : elementKinds()) {
      v[1].keys.push_back(kind.key);
      Scope s{elementScope(kind), {"status"}};
      for (const auto& value : kind.values) s.keys.push_back(value.key);
      v.push_back(s);
    }
    return v;
  }();
  return all;
}

const Scope& scope(const std::string& name) {
  for (const auto& s : scopes())
    if (s.name == name) return s;
  throw std::logic_error("rig loader: no scope " + name);
}

// Lines of a text, counted forward from the last question.
class LineCounter {
 public:
  explicit LineCounter(const std::string& text) : text_(text) {}
  // The line of the last of the first `read` characters (the end of the
  // text counts as one more).
  int lineOfLastRead(size_t read) {
    size_t at = std::min(read > 0 ? read - 1 : 0, text_.size());
    if (at < pos_) pos_ = 0, line_ = 1;
    for (; pos_ < at; ++pos_)
      if (text_[pos_] == '\n') ++line_;
    return line_;
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
  int line_ = 1;
};

// The characters of the text, telling how far the parser has read.
struct TrackedChars {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
  const char* p;
  const char** reached;
  reference operator*() const { return *p; }
  TrackedChars& operator++() {
    *reached = ++p;
    return *this;
  }
  TrackedChars operator++(int) {
    TrackedChars before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedChars& o) const { return p == o.p; }
  bool operator!=(const TrackedChars& o) const { return p != o.p; }
};

// "[json.exception.out_of_range.406] number overflow ..." without its tag.
std::string jsonMessage(const json::exception& e) {
  std::string what = e.what();
  size_t tag = what.find("] ");
  return what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos ? what.substr(tag + 2) : what;
}

// A rig's objects and lists nest eight deep; a text nested deeper than
// this is no rig. The bound, and the one on keys (the longest key of a rig
// has 22 characters), keep every key path short, so reading a text takes
// time in step with its length, no more.
constexpr size_t kMaxNesting = 16;
constexpr size_t kMaxKeyLength = 32;

// The parser takes a NUL byte for the end of the text; the walk refuses it
// wherever it stands, so that nothing after it goes unread.
const char* const kNulByte = "not valid JSON: a NUL byte";
// An integer the parser cannot hold as one: 2^64 or more, below -2^63.
const char* const kPast64Bits = "out of range: an integer of more than 64 bits";

// The characters (UTF-8 code points) of a text the parser decoded.
size_t characters(const std::string& text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (u8(c) & 0xC0) != 0x80; }));
}

// Digits with an optional minus sign: an integer as the text wrote it.
bool integerLiteral(const std::string& token) {
  size_t digits = token.size() > 0 && token[0] == '-' ? 1 : 0;
  return token.size() > digits &&
         std::all_of(token.begin() + long(digits), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Where a key or an array element of the text (the whole text: path "")
// begins.
using LineSink = std::function<void(const std::string& path, int line)>;

// Walks the rig's text as the JSON parser reads it, building nothing:
// tells `noted` (when given) the line of every key and array element, and
// refuses a syntax error, a number out of range, a key given twice, a key
// too long or nesting too deep with its place. The parser's SAX events
// call the members below.
class TextWalk {
 public:
  TextWalk(const std::string& text, const std::string& source, const LineSink& noted)
      : text_(text), source_(source), noted_(noted), lines_(text) {}

  // Throws RigError for the first fault.
  void run() {
    const char* begin = text_.data();
    json::sax_parse(TrackedChars{begin, &reached_}, TrackedChars{begin + text_.size(), &reached_}, this);
    // The parser read to a NUL byte after the rig, and no further.
    if (reached_ != begin && reached_[-1] == '\0') throw RigError(located(line(), "", kNulByte));
    if (!twice_.empty()) throw RigError(twice_);
  }

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const std::string& token) {
    std::string p = noteValue();
    if (integerLiteral(token)) throw RigError(located(line(), p, kPast64Bits));
    return true;
  }
  bool string(std::string&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool start_object(size_t) { return start(false); }
  bool start_array(size_t) { return start(true); }
  bool key(std::string& key) {
    Frame& f = stack_.back();
    if (size_t length = characters(key); length > kMaxKeyLength)
      throw RigError(located(line(), f.path, "a key of " + std::to_string(length) +
                                                 " characters: no key of a rig is longer than " +
                                                 std::to_string(kMaxKeyLength)));
    // Messages name the key: one with a control character (a NUL, a line
    // break, written as an escape) would not print as it is.
    if (std::any_of(key.begin(), key.end(), [](char c) { return u8(c) < 0x20 || c == 0x7F; }))
      throw RigError(located(line(), f.path, "a key holding a control character: no key of a rig does"));
    f.member = f.path.empty() ? key : f.path + "." + key;
    if (noted_) noted_(f.member, line());
    if (!f.keys.insert(key).second && twice_.empty()) twice_ = located(line(), f.member, "key given twice");
    return true;
  }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  // A syntax error, or a number too large for a double (1e400).
  bool parse_error(size_t read, const std::string& token, const json::exception& e) {
    std::string what = read > 0 && read <= text_.size() && text_[read - 1] == '\0' ? kNulByte
                       : e.id == 406 && integerLiteral(token)                   ? kPast64Bits
                                                                                : "not valid JSON: " + jsonMessage(e);
    throw RigError(located(lines_.lineOfLastRead(read), current(false), what));
  }

 private:
  struct Frame {
    bool array;
    std::string path;
    size_t next = 0;  // arrays: index of the next element
    std::string member;  // objects: path of the last key
    std::set<std::string> keys;
  };

  int line() { return lines_.lineOfLastRead(size_t(reached_ - text_.data())); }
  std::string located(int at, const std::string& path, const std::string& what) const {
    return source_ + ":" + std::to_string(at) + ": " + (path.empty() ? "" : path + ": ") + what;
  }
  // The path of the value being read now.
  std::string current(bool consume) {
    if (stack_.empty()) return "";
    Frame& f = stack_.back();
    if (!f.array) return f.member;
    std::string p = f.path + "[" + std::to_string(f.next) + "]";
    if (consume) ++f.next;
    return p;
  }
  // A value begins: an array element (or the whole text) takes its line
  // here, an object member took it with its key.
  std::string noteValue() {
    bool lineHere = stack_.empty() || stack_.back().array;
    std::string p = current(true);
    if (lineHere && noted_) noted_(p, line());
    return p;
  }
  bool value() {
    noteValue();
    return true;
  }
  bool start(bool array) {
    std::string p = noteValue();
    if (stack_.size() == kMaxNesting)
      throw RigError(located(line(), p, "nested deeper than " + std::to_string(kMaxNesting) + " levels"));
    stack_.push_back(Frame{array, p, 0, {}, {}});
    return true;
  }
  bool end() {
    stack_.pop_back();
    return true;
  }

  const std::string& text_;
  const std::string& source_;
  LineSink noted_;
  LineCounter lines_;
  const char* reached_ = text_.data();
  std::string twice_;
  std::vector<Frame> stack_;
};

// Parses the rig's text once the walk found no fault in it.
json parseChecked(const std::string& text, const std::string& source) {
  TextWalk(text, source, nullptr).run();
  return json::parse(text);
}

// The key path that encloses `path` ("a.b[2]" of "a.b[2].c", "" of "a").
std::string enclosing(const std::string& path) {
  size_t cut = path.find_last_of(".[");
  return cut == std::string::npos ? "" : path.substr(0, cut);
}

// The rig's text, for messages that name the line where a key path begins.
// The lines are found when a message needs them, by parsing the text once
// more: a rig that loads keeps no note per value.
class RigText {
 public:
  RigText(const std::string& text, std::string source) : text_(text), source_(std::move(source)) {}

  const std::string& source() const { return source_; }

  std::string message(const std::string& path, const std::string& what) const {
    return place(path, linesOf({path})) + ": " + (path.empty() ? "" : path + ": ") + what;
  }
  [[noreturn]] void fail(const std::string& path, const std::string& what) const {
    throw RigError(message(path, what));
  }
  // Warnings wait for the end of the load, which finds all their lines at once.
  void warn(const std::string& path, const std::string& what) { warnings_.emplace_back(path, what); }
  std::vector<std::string> warnings() const {
    std::set<std::string> paths;
    for (const auto& w : warnings_) paths.insert(w.first);
    std::map<std::string, int> lines = linesOf(paths);
    std::vector<std::string> out;
    for (const auto& [path, what] : warnings_) out.push_back(place(path, lines) + ": warning: " + path + ": " + what);
    return out;
  }

 private:
  // The lines of the paths and of every path that encloses one.
  std::map<std::string, int> linesOf(const std::set<std::string>& paths) const {
    std::set<std::string> wanted;
    for (std::string p : paths) {
      for (; !p.empty(); p = enclosing(p)) wanted.insert(p);
      wanted.insert("");
    }
    std::map<std::string, int> lines;
    LineSink noted = [&](const std::string& p, int line) {
      if (wanted.count(p)) lines.emplace(p, line);
    };
    if (!wanted.empty()) TextWalk(text_, source_, noted).run();
    return lines;
  }
  // "<source>:<line>", the line of the path or of the nearest enclosing
  // object that has one.
  std::string place(std::string path, const std::map<std::string, int>& lines) const {
    for (;; path = enclosing(path)) {
      auto it = lines.find(path);
      if (it != lines.end()) return source_ + ":" + std::to_string(it->second);
      if (path.empty()) return source_;
    }
  }

  const std::string& text_;
  std::string source_;
  std::vector<std::pair<std::string, std::string>> warnings_;  // path and what
};

// "4" or "1 to 20": the bounds of a length, a count or an index.
std::string span(s64 lo, s64 hi) {
  return lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
}

// One JSON object of the rig: typed getters that name the key on failure,
// and a final check that every key present is one of its scope that the
// reader used.
class Fields {
 public:
  Fields(const json& j, std::string where, const RigText& text, const Scope& scope)
      : j_(j), where_(std::move(where)), text_(text), scope_(scope) {
    if (!j_.is_object()) fail(where_, "must be an object");
  }
  // The object is the caller's, read in place: never a temporary.
  Fields(json&&, std::string, const RigText&, const Scope&) = delete;

  [[noreturn]] void fail(const std::string& key, const std::string& what) const { text_.fail(key, what); }
  std::string keyPath(const std::string& key) const {
    return where_.empty() ? key : where_ + "." + key;
  }
  bool has(const std::string& key) {
    if (!scope_.holds(key)) throw std::logic_error("rig loader: " + key + " is not a key of " + scope_.name);
    known_.insert(key);
    return j_.contains(key);
  }
  const json& at(const std::string& key) {
    if (!has(key)) fail(keyPath(key), "missing");
    return j_.at(key);
  }

  std::string text(const std::string& key, size_t minLen, size_t maxLen) {
    return textAt(at(key), keyPath(key), minLen, maxLen);
  }
  // A text of printable ASCII: the value of a key, or an entry of a list.
  std::string textAt(const json& v, const std::string& path, size_t minLen, size_t maxLen) const {
    if (!v.is_string()) fail(path, "must be a string");
    std::string s = v.get<std::string>();
    if (s.size() < minLen || s.size() > maxLen)
      fail(path, "must be " + span(s64(minLen), s64(maxLen)) + " characters");
    for (char c : s)
      if (c < 0x20 || c > 0x7E) fail(path, "must be printable ASCII");
    return s;
  }
  std::string text(const std::string& key, size_t minLen, size_t maxLen, const std::string& dflt) {
    return has(key) ? text(key, minLen, maxLen) : dflt;
  }
  s64 integer(const std::string& key, s64 lo, s64 hi) { return within(key, lo, hi, ""); }
  // An integer whose bounds the message explains: `why` follows them.
  s64 within(const std::string& key, s64 lo, s64 hi, const std::string& why) {
    const json& v = at(key);
    if (!v.is_number_integer()) fail(keyPath(key), "must be an integer");
    // An integer past the largest s64 is past every bound.
    bool past = v.is_number_unsigned() && v.get<u64>() > u64(INT64_MAX);
    s64 n = past ? 0 : v.get<s64>();
    if (past || n < lo || n > hi)
      fail(keyPath(key), (lo == hi ? "must be " + std::to_string(lo)
                                   : "must be between " + std::to_string(lo) + " and " + std::to_string(hi)) +
                             why);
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
      fail(keyPath(key), "must hold " + span(s64(minLen), s64(maxLen)) + " entries");
    return v;
  }
  std::string choice(const std::string& key, const std::vector<std::string>& allowed,
                     const std::string& dflt) {
    if (!has(key)) return dflt;
    std::string s = text(key, 0, 64);
    if (std::find(allowed.begin(), allowed.end(), s) == allowed.end()) {
      std::string list;
      for (const auto& a : allowed) list += (list.empty() ? "" : ", ") + a;
      fail(keyPath(key), "must be one of " + list);
    }
    return s;
  }
  void finish() const {
    for (auto it = j_.begin(); it != j_.end(); ++it) {
      if (!scope_.holds(it.key())) fail(keyPath(it.key()), "unknown key");
      if (!known_.count(it.key())) fail(keyPath(it.key()), "does not apply here");
    }
  }

 private:
  const json& j_;  // a value of the parsed rig, which outlives every reader
  std::string where_;
  const RigText& text_;
  const Scope& scope_;
  std::set<std::string> known_;
};

std::string indexed(const std::string& base, size_t i) {
  return base + "[" + std::to_string(i) + "]";
}

Address readAddress(Fields& f, int ports) {
  if (ports == 0) f.fail(f.keyPath("port"), "the rig has no port: \"ports\" is 0");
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

ControllerSpec readController(const json& j, const std::string& where, const Rig& rig, const RigText& text) {
  Fields f(j, where, text, scope("controllers[]"));
  ControllerSpec c;
  c.id = f.text("id", 1, 32);
  if (!f.has("kind")) f.fail(f.keyPath("kind"), "missing");
  c.adaptec = f.choice("kind", {"adaptec", "megaraid"}, "") == "adaptec";
  for (const auto& other : rig.controllers)
    if (other.adaptec == c.adaptec) ++c.index;
  if (c.adaptec) {
    c.pciVendor = u16(f.integer("pciVendor", 0, 0xFFFF, c.pciVendor));
    c.pciDevice = u16(f.integer("pciDevice", 0, 0xFFFF, c.pciDevice));
    c.pciSubVendor = u16(f.integer("pciSubVendor", 0, 0xFFFF, c.pciSubVendor));
    c.pciSubDevice = u16(f.integer("pciSubDevice", 0, 0xFFFF, c.pciSubDevice));
    const json& events = f.has("events") ? f.array("events", 0, 64) : json::array();
    for (size_t i = 0; i < events.size(); ++i) {
      Fields e(events[i], f.keyPath(indexed("events", i)), text, scope("controllers[].events[]"));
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
      c.versionMajor = f.textAt(v[0], f.keyPath(indexed("version", 0)), 0, 8);
      c.versionMinor = f.textAt(v[1], f.keyPath(indexed("version", 1)), 0, 4);
    }
    const json& comps = f.has("components") ? f.array("components", 0, 16) : json::array();
    for (size_t i = 0; i < comps.size(); ++i) {
      Fields k(comps[i], f.keyPath(indexed("components", i)), text, scope("controllers[].components[]"));
      c.components.push_back({k.text("name", 0, 8, ""), k.text("version", 0, 32, ""),
                              k.text("buildDate", 0, 16, ""), k.text("buildTime", 0, 16, "")});
      k.finish();
    }
    const json& others = f.has("otherDevices") ? f.array("otherDevices", 0, 64) : json::array();
    for (size_t i = 0; i < others.size(); ++i) {
      Fields o(others[i], f.keyPath(indexed("otherDevices", i)), text, scope("controllers[].otherDevices[]"));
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

json readElement(Fields& f, const ElementKind& kind) {
  json e = json::object();
  for (const auto& v : kind.values) {
    if (v.kind == ElementValue::Flag) e[v.key] = f.flag(v.key, v.dflt != 0);
    else e[v.key] = f.integer(v.key, v.lo, v.hi, v.dflt);
  }
  // An element switched off is installed but not in operation.
  e["status"] = f.choice("status", statusWords(), e.value("off", false) ? "notAvailable" : "ok");
  f.finish();
  return e;
}

// An element index written as a JSON key: decimal digits, below `count`.
int elementIndex(const std::string& key, int count) {
  if (key.empty() || key.size() > 3 || (key.size() > 1 && key[0] == '0')) return -1;
  int n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n < count ? n : -1;
}

// The elements of one kind: every element of the model, each as the rig
// gives it or with the defaults. The rig names elements by index (an
// object of index to element) or lists them from element 0 (an array).
json readElements(Fields& f, const ElementKind& kind, const EnclosureSpec& e, const RigText& text) {
  int count = elementCount(*e.model, kind.type);
  const Scope& sc = scope(elementScope(kind));
  json list = json::array();
  const json none = json::object();
  for (int i = 0; i < count; ++i) {
    Fields blank(none, "", text, sc);
    list.push_back(readElement(blank, kind));
  }
  if (!f.has(kind.key)) return list;
  std::string where = f.keyPath(kind.key);
  if (count == 0) f.fail(where, std::string("model ") + e.model->key + " has none");
  const json& given = f.at(kind.key);
  std::string range = span(0, count - 1);
  if (given.is_array()) {
    if (given.size() > size_t(count)) f.fail(where, "must hold " + span(0, count) + " entries");
    for (size_t i = 0; i < given.size(); ++i) {
      Fields ef(given[i], indexed(where, i), text, sc);
      list[i] = readElement(ef, kind);
    }
  } else if (given.is_object()) {
    for (auto it = given.begin(); it != given.end(); ++it) {
      int i = elementIndex(it.key(), count);
      if (i < 0) f.fail(where + "." + it.key(), "must be an element index " + range);
      Fields ef(it.value(), where + "." + it.key(), text, sc);
      list[size_t(i)] = readElement(ef, kind);
    }
  } else {
    f.fail(where, "must be an object of element index (" + range + ") to element, or an array");
  }
  return list;
}

// Identity of a field-replaceable unit as the String In page reports it.
json readFruId(Fields& f) {
  json id = {{"serial", f.text("serial", 0, 20, "")}, {"partNumber", f.text("partNumber", 0, 15, "")}};
  return id;
}

// Error counters of an expander's PHYs from PHY 0: invalid dwords,
// disparity errors, loss of dword sync, PHY reset problems.
json readPhyCounters(Fields& f) {
  json counters = json::array();
  const json& list = f.array("phyCounters", 0, 255);
  for (size_t i = 0; i < list.size(); ++i) {
    std::string key = f.keyPath(indexed("phyCounters", i));
    if (!list[i].is_array() || list[i].size() != 4) f.fail(key, "must be 4 counters");
    for (const auto& c : list[i])
      if (!c.is_number_unsigned() || c.get<u64>() > 0xFFFFFFFFull) f.fail(key, "counters must be 0 to 4294967295");
    counters.push_back(list[i]);
  }
  return counters;
}

LogSpec readLog(Fields& s, const RigText& text) {
  Fields l(s.at("log"), s.keyPath("log"), text, scope("enclosures[].sims[].log"));
  LogSpec log;
  log.capacity = u32(l.integer("capacity", 0, 0xFFFFF8, log.capacity));
  if (log.capacity % 8) l.fail(l.keyPath("capacity"), "must be a multiple of 8 bytes");
  if (l.has("events")) {
    const json& events = l.array("events", 0, 0x1FFFFF);
    for (size_t k = 0; k < events.size(); ++k) {
      const json& e = events[k];
      bool ok = e.is_array() && e.size() == 2;
      for (size_t i = 0; ok && i < 2; ++i) ok = e[i].is_number_unsigned() && e[i].get<u64>() <= 255;
      if (!ok) l.fail(l.keyPath(indexed("events", k)), "must be [event code, parameter], each 0..255");
      log.events.emplace_back(e[0].get<u8>(), e[1].get<u8>());
    }
  }
  log.generate = int(l.integer("generate", 0, 0x1FFFFF, 0));
  log.quirk = l.choice("quirk", {"overCount", "emptyWithMore"}, "");
  l.finish();
  return log;
}

SimSpec readSim(const json& j, const std::string& where, const EnclosureSpec& e, size_t index, const Rig& rig,
                const RigText& text) {
  Fields s(j, where, text, scope("enclosures[].sims[]"));
  SimSpec sim;
  sim.id = e.id + ".sim" + std::to_string(index);
  readPlace(s, rig, true, sim.address, sim.raid);
  sim.sasAddress = s.hex64("sasAddress");
  sim.revision = s.text("revision", 4, 4);
  sim.platformRevision = u16(s.integer("platformRevision", 0, 65535));
  sim.absent = s.flag("absent", false);
  sim.fruId = readFruId(s);
  if (s.has("widePorts")) {
    const json& ports = s.array("widePorts", 0, 3);
    for (size_t k = 0; k < ports.size(); ++k) {
      Fields w(ports[k], s.keyPath(indexed("widePorts", k)), text, scope("enclosures[].sims[].widePorts[]"));
      WidePort wp;
      std::string type = w.choice("attached", {"none", "end", "expander"}, "none");
      wp.attachedType = type == "end" ? 1 : type == "expander" ? 2 : 0;
      if (w.has("sasAddress")) wp.attachedSasAddress = w.hex64("sasAddress");
      w.finish();
      sim.widePorts.push_back(wp);
    }
  }
  sim.upstream = s.text("upstream", 1, 40, "");
  if (s.has("log")) sim.log = readLog(s, text);
  if (s.has("withoutPages")) {
    const json& pages = s.array("withoutPages", 0, 255);
    for (size_t k = 0; k < pages.size(); ++k) {
      if (!pages[k].is_number_unsigned() || pages[k].get<u64>() > 255)
        s.fail(s.keyPath(indexed("withoutPages", k)), "must be a page code 0..255");
      sim.withoutPages.push_back(pages[k].get<u8>());
    }
  }
  if (s.has("phyCounters")) sim.phyCounters = readPhyCounters(s);
  if (s.has("microcodeStatus")) {
    const json& codes = s.array("microcodeStatus", 1, 64);
    for (size_t k = 0; k < codes.size(); ++k) {
      if (!codes[k].is_number_integer() || codes[k].get<s64>() < 0 || codes[k].get<s64>() > 255)
        s.fail(s.keyPath(indexed("microcodeStatus", k)), "must be a status byte 0..255");
      sim.microcodeStatus.push_back(u8(codes[k].get<int>()));
    }
  }
  if (s.has("download")) {
    Fields d(s.at("download"), s.keyPath("download"), text, scope("enclosures[].sims[].download"));
    SimSpec::Download& dl = sim.download;
    dl.busySeconds = u32(d.integer("busySeconds", 0, 3600, dl.busySeconds));
    std::string outcome = d.choice("outcome", {"done", "failed", "refused"}, "done");
    dl.outcome = outcome == "failed"    ? SimSpec::DownloadOutcome::Failed
                 : outcome == "refused" ? SimSpec::DownloadOutcome::Refused
                                        : SimSpec::DownloadOutcome::Done;
    dl.restartSeconds = u32(d.integer("restartSeconds", 0, 600, dl.restartSeconds));
    dl.imageSize = u32(d.integer("imageSize", 128, 0x1000000, dl.imageSize));
    d.finish();
  }
  s.finish();
  return sim;
}

EnclosureSpec readEnclosure(const json& j, const std::string& where, const Rig& rig, const RigText& text) {
  Fields f(j, where, text, scope("enclosures[]"));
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
  // The midplane's String In record holds the serial: 20 characters.
  e.serial = f.text("serial", 1, 20);
  e.logicalId = f.hex64("logicalId");
  e.enclosureNumber = u8(f.integer("enclosureNumber", 0, 255, 0));

  const json& sims = f.array("sims", 1, 2);
  for (size_t i = 0; i < sims.size(); ++i)
    e.sims.push_back(readSim(sims[i], f.keyPath(indexed("sims", i)), e, i, rig, text));

  json state = json::object();
  state["nickname"] = f.text("nickname", 0, 32, "");
  // String In records: SIM 0, SIM 1, midplane, power supply and fan modules 0 and 1.
  json fru = json::array();
  for (const auto& sim : e.sims) fru.push_back(sim.fruId);
  while (fru.size() < 2) fru.push_back({{"serial", ""}, {"partNumber", ""}});
  fru.push_back({{"serial", e.serial}, {"partNumber", f.text("partNumber", 0, 15, "")}});
  json modules = f.has("modules") ? f.array("modules", 0, 2) : json::array();
  for (size_t i = 0; i < 2; ++i) {
    if (i < modules.size()) {
      Fields m(modules[i], f.keyPath(indexed("modules", i)), text, scope("enclosures[].modules[]"));
      fru.push_back(readFruId(m));
      m.finish();
    } else {
      fru.push_back({{"serial", ""}, {"partNumber", ""}});
    }
  }
  state["fruIds"] = fru;
  // Each SIM's expander counts its own PHY errors; the enclosure's counters
  // stand for every SIM without its own.
  json counters = f.has("phyCounters") ? readPhyCounters(f) : json::array();
  state["simPhyCounters"] = json::array();
  for (const auto& sim : e.sims) state["simPhyCounters"].push_back(sim.phyCounters.is_null() ? counters : sim.phyCounters);
  // The enclosure clock read "time" at virtual time "timeSetAtMs".
  state["time"] = f.text("time", 19, 19, "2026-01-01 00:00:00");
  auto clock = parseDateTime(state["time"].get<std::string>());
  if (!clock) f.fail(f.keyPath("time"), "must be a date \"YYYY-MM-DD hh:mm:ss\" from 2000 to 2099");
  state["timeSetAtMs"] = 0;
  state["systemLogs"] = json::array();
  for (const auto& sim : e.sims) state["systemLogs"].push_back(initialSystemLog(sim.log, *clock));
  state["fruIdFault"] = f.choice("fruIdFault", fruIdFaults(), "none");
  json elements = json::object();
  for (const auto& kind : elementKinds()) elements[kind.key] = readElements(f, kind, e, text);
  state["elements"] = elements;
  e.initialState = state;
  f.finish();
  return e;
}

DiskSpec readDisk(const json& j, const std::string& where, const Rig& rig, const RigText& text) {
  Fields f(j, where, text, scope("disks[]"));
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
  if (f.has("naaAfterUpdate")) d.naaAfterUpdate = f.hex64("naaAfterUpdate");
  d.blockLength = u32(f.integer("blockLength", 512, 65536, 512));
  // A disk's size in bytes fits in 64 bits.
  d.blocks = u64(f.within("blocks", 1, s64(UINT64_MAX / d.blockLength),
                          " blocks of " + std::to_string(d.blockLength) + " bytes: a disk holds less than 2^64 bytes"));
  d.absent = f.flag("absent", false);
  d.grownDefects = int(f.integer("grownDefects", 0, 63, 0));
  std::string portId = f.choice("portIdentifier", {"naa", "vendor", "none"}, "naa");
  d.portId = portId == "vendor" ? DiskSpec::PortId::Vendor
             : portId == "none" ? DiskSpec::PortId::None : DiskSpec::PortId::Naa;
  if (f.has("enclosure")) {
    d.enclosure = f.text("enclosure", 1, 32);
    d.slot = int(f.integer("slot", 0, 255));
  } else if (f.has("slot")) {
    f.fail(f.keyPath("slot"), "only a disk in an enclosure has one");
  }
  const json& paths = f.array("paths", 1, 2);
  for (size_t i = 0; i < paths.size(); ++i) {
    Fields p(paths[i], f.keyPath(indexed("paths", i)), text, scope("disks[].paths[]"));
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

// Cables each SIM that names an upstream SIM to that SIM's first free
// downstream port: both ports then report an expander with the other's SAS
// address. The upstream port of the SIM must be free.
void cableChain(Rig& rig, const RigText& text) {
  auto find = [&](const std::string& id) -> std::pair<EnclosureSpec*, SimSpec*> {
    for (auto& e : rig.enclosures)
      for (auto& s : e.sims)
        if (s.id == id) return {&e, &s};
    return {nullptr, nullptr};
  };
  for (size_t i = 0; i < rig.enclosures.size(); ++i) {
    EnclosureSpec& child = rig.enclosures[i];
    for (size_t k = 0; k < child.sims.size(); ++k) {
      SimSpec& sim = child.sims[k];
      if (sim.upstream.empty()) continue;
      std::string key = indexed("enclosures", i) + "." + indexed("sims", k) + ".upstream";
      auto [parentEnclosure, parent] = find(sim.upstream);
      if (!parent) text.fail(key, "no SIM " + sim.upstream);
      if (parentEnclosure == &child) text.fail(key, "a SIM of the same enclosure");
      sim.widePorts.resize(3);
      parent->widePorts.resize(3);
      WidePort& up = sim.widePorts[child.model->upstreamPort];
      if (up.attachedType != 0) text.fail(key, "the upstream port is already cabled");
      WidePort* down = nullptr;
      for (u8 p = 0; p < 3 && !down; ++p)
        if (p != parentEnclosure->model->upstreamPort && parent->widePorts[p].attachedType == 0)
          down = &parent->widePorts[p];
      if (!down) text.fail(key, sim.upstream + " has no free downstream port");
      *down = WidePort{2, sim.sasAddress};
      up = WidePort{2, parent->sasAddress};
    }
  }
}

// Checks across the rig: unique ids, addresses and drive numbers; disks in
// slots that exist. Warns of what loads but is likely a mistake.
void crossCheck(Rig& rig, RigText& text) {
  std::map<Address, std::string> addresses;
  std::map<int, std::string> drives;
  // Every device id names one device (faults, kivemu and the command log go
  // by it): enclosures, SIMs, disks and controllers, each with its key.
  std::map<std::string, std::string> ids;
  auto claimId = [&](const std::string& id, const std::string& key) {
    auto [it, fresh] = ids.emplace(id, key);
    if (!fresh) text.fail(key, "duplicate id " + id + ", the id of " + it->second);
  };
  auto claim = [&](const Address& a, const std::string& who, const std::string& key) {
    if (a.port < 0) return;
    auto [it, fresh] = addresses.emplace(a, who);
    if (!fresh) text.fail(key, "address already used by " + it->second);
  };
  std::map<std::tuple<std::string, u32, u32>, std::string> raidPlaces;
  auto claimRaid = [&](const RaidPath& r, const std::string& who, const std::string& key) {
    if (r.controller.empty()) return;
    const ControllerSpec* c = rig.findController(r.controller);
    auto place = c->adaptec ? std::make_tuple(r.controller, r.channel, r.device)
                            : std::make_tuple(r.controller, u32(r.deviceId), 0u);
    auto [it, fresh] = raidPlaces.emplace(place, who);
    if (!fresh) text.fail(key, "place behind " + r.controller + " already used by " + it->second);
  };
  for (size_t i = 0; i < rig.controllers.size(); ++i) claimId(rig.controllers[i].id, indexed("controllers", i) + ".id");
  // Serials of the same kind must differ: discovery tells enclosures and
  // disks apart by them.
  std::map<std::string, std::string> serials;
  auto serial = [&](const std::string& value, const std::string& key) {
    auto [it, fresh] = serials.emplace(value, key);
    if (!fresh) text.warn(key, "\"" + value + "\" is also the serial of " + it->second);
  };
  for (size_t i = 0; i < rig.enclosures.size(); ++i) {
    const auto& e = rig.enclosures[i];
    std::string where = indexed("enclosures", i);
    claimId(e.id, where + ".id");
    for (size_t s = 0; s < e.sims.size(); ++s) {
      claimId(e.sims[s].id, where + "." + indexed("sims", s));
      claim(e.sims[s].address, e.sims[s].id, where + "." + indexed("sims", s));
      claimRaid(e.sims[s].raid, e.sims[s].id, where + "." + indexed("sims", s));
    }
    if (e.logicalId == 0)
      text.warn(where + ".logicalId", "all zero: discovery skips such an enclosure, so no program lists it");
    serial(e.serial, where + ".serial");
  }
  serials.clear();
  std::set<std::pair<std::string, int>> slots;
  for (size_t i = 0; i < rig.disks.size(); ++i) {
    const auto& d = rig.disks[i];
    std::string where = indexed("disks", i);
    claimId(d.id, where + ".id");
    serial(d.serial, where + ".serial");
    if (!d.enclosure.empty()) {
      const EnclosureSpec* enc = nullptr;
      for (const auto& e : rig.enclosures)
        if (e.id == d.enclosure) enc = &e;
      if (!enc) text.fail(where + ".enclosure", "no enclosure " + d.enclosure);
      if (d.slot >= elementCount(*enc->model, ELEMENT_DEVICE_SLOT))
        text.fail(where + ".slot", "enclosure " + d.enclosure + " has no slot " + std::to_string(d.slot));
      if (!slots.insert({d.enclosure, d.slot}).second) text.fail(where + ".slot", "slot already holds a disk");
    }
    for (size_t p = 0; p < d.paths.size(); ++p) {
      std::string pk = where + "." + indexed("paths", p);
      claim(d.paths[p].address, d.id, pk);
      claimRaid(d.paths[p].raid, d.id, pk);
      int n = d.paths[p].physicalDrive;
      if (n >= 0 && !drives.emplace(n, d.id).second)
        text.fail(pk + ".physicalDrive", "PhysicalDrive" + std::to_string(n) + " already used");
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
  rig.bytesDigest = digestOf(text);
  RigText where(text, source);
  json j = parseChecked(text, source);
  rig.digest = digestOf(j.dump());
  Fields top(j, "", where, scope(""));
  rig.ports = int(top.integer("ports", 0, 64));
  if (top.has("controllers")) {
    const json& list = top.array("controllers", 0, 16);
    for (size_t i = 0; i < list.size(); ++i) {
      rig.controllers.push_back(readController(list[i], indexed("controllers", i), rig, where));
      for (size_t k = 0; k < i; ++k)
        if (rig.controllers[k].id == rig.controllers[i].id)
          where.fail(indexed("controllers", i) + ".id", "duplicate id " + rig.controllers[i].id);
    }
  }
  int adapters = 0;
  for (const auto& c : rig.controllers) adapters += c.adaptec ? 1 : 0;
  rig.adaptecControllerCount = int(top.integer("adaptecControllerCount", 0, 64, adapters));
  if (top.has("enclosures")) {
    const json& encs = top.array("enclosures", 0, 64);
    for (size_t i = 0; i < encs.size(); ++i)
      rig.enclosures.push_back(readEnclosure(encs[i], indexed("enclosures", i), rig, where));
  }
  if (top.has("disks")) {
    const json& disks = top.array("disks", 0, 1024);
    for (size_t i = 0; i < disks.size(); ++i) rig.disks.push_back(readDisk(disks[i], indexed("disks", i), rig, where));
  }
  top.finish();
  crossCheck(rig, where);
  cableChain(rig, where);
  rig.warnings = where.warnings();
  for (auto& e : rig.enclosures)
    for (const auto& d : rig.disks)
      if (d.enclosure == e.id) e.disks.push_back(d);
  return rig;
}

// A FIFO, a device or a directory is refused at once, without being read.
Rig loadRig(const std::string& path) {
  platform::InputFile in;
  platform::InputOpen opened = in.open(path);
  if (opened == platform::InputOpen::NotRegular)
    throw RigError(path + ": cannot be read: not a regular file (a directory, a FIFO or a device)");
  if (opened != platform::InputOpen::Ok) throw RigError(path + ": cannot be read: " + std::strerror(errno));
  std::string text;
  char buf[65536];
  long n;
  while ((n = in.read(buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  if (n < 0) throw RigError(path + ": cannot be read: " + std::strerror(errno));
  return parseRig(text, path);
}

std::vector<RigKey> rigKeys() {
  std::vector<RigKey> keys;
  for (const auto& s : scopes())
    for (const auto& k : s.keys) keys.push_back({s.name, k});
  return keys;
}

std::vector<std::string> elementStatusWords() { return statusWords(); }

std::vector<ElementValueRange> elementValueRanges() {
  std::vector<ElementValueRange> out;
  for (const auto& kind : elementKinds())
    for (const auto& v : kind.values)
      if (v.kind == ElementValue::Integer) out.push_back({kind.key, v.key, v.lo, v.hi});
  return out;
}

}  // namespace kiv::emu
