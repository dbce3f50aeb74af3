#include "state_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "device_backend.h"
#include "fd_io.h"
#include "rig.h"
#include "shown_text.h"
#include "state_file.h"

namespace kiv::emu {
namespace {

using nlohmann::json;

std::runtime_error sysError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// The saved state has the top-level entries of a fresh one, of the same
// kinds: anything else was not written by this program and is not used.
bool sameShape(const nlohmann::json& saved, const nlohmann::json& fresh) {
  if (!saved.is_object() || !fresh.is_object()) return false;
  for (auto it = fresh.begin(); it != fresh.end(); ++it) {
    auto s = saved.find(it.key());
    if (s == saved.end()) return false;
    if (s->type() != it->type() && !(s->is_number() && it->is_number())) return false;
  }
  return true;
}

// The counter's field: its digits, then spaces to the width of the largest.
constexpr size_t kCounterWidth = 20;
constexpr u64 kWidest = UINT64_MAX;  // 20 digits

std::string counterField(u64 v) {
  char buf[kCounterWidth + 1];
  std::snprintf(buf, sizeof buf, "%-20llu", static_cast<unsigned long long>(v));
  return buf;
}

// The counter a field holds: digits, then spaces only.
std::optional<u64> parseCounterField(const char* f) {
  size_t digits = 0;
  while (digits < kCounterWidth && f[digits] >= '0' && f[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  for (size_t i = digits; i < kCounterWidth; ++i)
    if (f[i] != ' ') return std::nullopt;
  errno = 0;
  unsigned long long v = std::strtoull(std::string(f, digits).c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return u64(v);
}

// What stands before the value of a top-level entry of the state in the
// file as save() writes it (one space of indent a level).
std::string counterLead(const std::string& key) { return "\n  \"" + key + "\": "; }

// Where the counter's field would start in a file's text; npos when no
// field fits there.
size_t counterFieldAt(const std::string& text, const std::string& key) {
  std::string lead = counterLead(key);
  size_t at = text.find(lead);
  if (at == std::string::npos || text.size() < at + lead.size() + kCounterWidth) return std::string::npos;
  return at + lead.size();
}

// How often a reader without the lock reads the counter's field for two
// reads that agree.
constexpr int kCounterReads = 100;

std::string readAll(int fd, const std::string& path) {
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw sysError("cannot read", path);
    if (n == 0) return text;
    text.append(buf, size_t(n));
  }
}

// The directory that holds the file at path.
std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The file a save writes before it takes the state's place:
// "<state>.tmp<pid>".
std::string tempName() { return "tmp" + std::to_string(getpid()); }
bool isTempName(const std::string& name) {
  return name.size() > 3 && name.starts_with("tmp") &&
         name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// A state nests a few levels deep (the entries of a target's interposer
// card, say); a text nested far deeper is no state.
constexpr int kDeepest = 32;

// Builds the JSON value of a state file's text as the parser reads it,
// refusing what no program writes: a key given twice in one object (the
// parser would keep one of them silently), a text nested deeper than
// kDeepest (refused as it is reached, so a deep text is not read to its
// end). It counts the keys named `counter` wherever they stand. Each value
// goes straight to its place: the time taken grows with the text's length.
class StateTextReader {
 public:
  explicit StateTextReader(const std::string& counter) : counter_(counter) {}

  json root;
  std::string why;  // what stopped the reading, with the path where known
  size_t counterKeys = 0;

  bool null() { return put(json(nullptr)); }
  bool boolean(bool b) { return put(json(b)); }
  bool number_integer(json::number_integer_t v) { return put(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
  bool number_float(json::number_float_t v, const std::string&) { return put(json(v)); }
  bool string(std::string& s) { return put(json(std::move(s))); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(size_t) { return open(json::object()); }
  bool start_array(size_t) { return open(json::array()); }
  bool key(std::string& k) {
    Frame& f = open_.back();
    if (f.value->contains(k)) {
      why = pathOf(open_.size() - 1) + "/" + k + ": a key given twice";
      return false;
    }
    if (k == counter_) ++counterKeys;
    f.key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(size_t, const std::string&, const json::exception&) { return false; }

 private:
  struct Frame {
    json* value;
    std::string key;  // an object's: the key its next value takes
  };
  // The path of what the first `frames` open values hold now: the key or
  // index each one is at.
  std::string pathOf(size_t frames) const {
    std::string path;
    for (size_t i = 0; i < frames; ++i) {
      const Frame& f = open_[i];
      path += "/" + (f.value->is_array() ? std::to_string(f.value->size() - 1) : f.key);
    }
    return path;
  }
  // The value goes to its place: the open list's end, or the open object's
  // last key. What the open values hold never moves while they are open.
  json* place(json v) {
    if (open_.empty()) return &(root = std::move(v));
    Frame& f = open_.back();
    if (f.value->is_array()) {
      f.value->push_back(std::move(v));
      return &f.value->back();
    }
    return &((*f.value)[f.key] = std::move(v));
  }
  bool put(json v) {
    place(std::move(v));
    return true;
  }
  bool open(json v) {
    if (open_.size() == size_t(kDeepest)) {
      why = "nested deeper than " + std::to_string(kDeepest) + " levels";
      return false;
    }
    open_.push_back(Frame{place(std::move(v)), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  const std::string& counter_;
  std::vector<Frame> open_;
};

// The JSON a state file's text holds; discarded, with why when it can tell,
// when it holds none or what no program writes (StateTextReader).
// `counterKeys` counts the keys named `counter` in it. The parser takes a
// NUL byte for the end of the text: a text that holds one is no state file,
// whatever stands before it.
json parseStateText(const std::string& text, const std::string& counter, std::string& why, size_t& counterKeys) {
  counterKeys = 0;
  if (text.find('\0') != std::string::npos) return json(json::value_t::discarded);
  StateTextReader reader(counter);
  if (!json::sax_parse(text, &reader)) {
    // Paths are named as within the state ("/targets/d1").
    why = reader.why.starts_with("/state/") ? reader.why.substr(6) : reader.why;
    return json(json::value_t::discarded);
  }
  counterKeys = reader.counterKeys;
  return std::move(reader.root);
}

// The state file's path once its links are followed: no link.
constexpr const char* kStateNotRegular = " is not a regular file (a directory, a FIFO or a device)";

// Opens the state file (only a regular file), for writing when it can be:
// `writable` says which.
int openStateFile(const std::string& path, bool& writable) {
  bool notRegular = false;
  int fd = openRegularFile(path, O_RDWR, notRegular);
  writable = fd >= 0;
  if (fd < 0 && !notRegular && (errno == EACCES || errno == EROFS)) fd = openRegularFile(path, O_RDONLY, notRegular);
  if (notRegular) throw std::runtime_error(path + " is " + kNotRegularFile);
  if (fd < 0) throw sysError("cannot read", path);
  return fd;
}

// Why the file at `path` cannot be written now ("" when it can, or when
// there is none to write yet).
std::string notWritableNow(const std::string& path) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) return "";
  return std::strerror(errno);
}

// Takes the lock of the lock file open at fd, `how` (LOCK_SH or LOCK_EX),
// waiting as long as another process holds it.
void takeLock(int fd, int how, const std::string& lockPath) {
  while (::flock(fd, how) != 0)
    if (errno != EINTR) throw sysError("cannot lock", lockPath);
}

// Whether something stands at path (a dangling link among them); a
// regular file, when `regular`.
bool standsAt(const std::string& path, bool regular) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && (!regular || S_ISREG(st.st_mode));
}

// The lock file at path taken alone until this goes (made when `make`); fd
// is -1 when it cannot be (none there, or not a regular file).
struct LockAlone {
  LockAlone(const std::string& path, bool make) {
    bool notRegular = false;
    fd = openRegularFile(path, O_RDWR | (make ? O_CREAT : 0), notRegular);
    while (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      fd = -1;
    }
  }
  ~LockAlone() {
    if (fd >= 0) ::close(fd);
  }
  LockAlone(const LockAlone&) = delete;
  LockAlone& operator=(const LockAlone&) = delete;
  int fd = -1;
};

// A rig's default state under the name the earlier versions gave it
// (`earlier`), where today's (`today`) is not there: it takes today's name,
// with every file beside it but the locks, under the lock of each name.
// The state moves last: a move cut short leaves it where it was, and the
// next program finishes the move. The state to use: today's, or the
// earlier one where it lies when it cannot be moved (a directory this
// process may not write, a lock it cannot take), so that nothing is lost.
std::string takeEarlierState(const std::string& earlier, const std::string& today) {
  if (!standsAt(earlier, true) || standsAt(today, false)) return today;
  std::string dir = directoryOf(today);
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return earlier;
  LockAlone todays(today + ".lock", true), earliers(earlier + ".lock", false);
  if (todays.fd < 0 || (earliers.fd < 0 && standsAt(earlier + ".lock", false))) return earlier;
  // Another program may have moved it meanwhile.
  if (!standsAt(earlier, true) || standsAt(today, false)) return today;
  std::vector<std::string> beside;
  std::string lead = earlier.substr(dir.size() + 1) + ".";
  DIR* d = ::opendir(dir.c_str());
  if (!d) throw sysError("cannot read", dir);
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.starts_with(lead) && !name.ends_with(".lock")) beside.push_back(name.substr(lead.size()));
  }
  ::closedir(d);
  for (const std::string& name : beside)
    if (::rename((earlier + "." + name).c_str(), (today + "." + name).c_str()) != 0)
      throw sysError("cannot move", earlier + "." + name);
  if (::rename(earlier.c_str(), today.c_str()) != 0) throw sysError("cannot move", earlier);
  return today;
}

}  // namespace

int openRegularFile(const std::string& path, int flags, bool& notRegular) {
  notRegular = false;
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A link in the file's place, a directory opened for writing, a FIFO
    // with no reader opened for writing only.
    notRegular = errno == ELOOP || errno == EISDIR || errno == ENXIO;
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    notRegular = true;
    return -1;
  }
  return fd;
}

std::string stateFileName(const std::string& path) {
  const char* env = std::getenv("KIV_EMU_STATE");
  return env && path == env ? "KIV_EMU_STATE=" + path : path;
}

std::string StateStore::defaultPath(const std::string& rigPath) {
  if (const char* env = std::getenv("KIV_EMU_STATE"); env && *env) return env;
  const char* tmp = std::getenv("TMPDIR");
  std::string top = tmp && *tmp ? tmp : "/tmp";
  while (top.size() > 1 && top.back() == '/') top.pop_back();  // "/x/" is "/x"
  std::string dir = top + "/kivemu-" + std::to_string(getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw sysError("cannot create", dir);
  // A shared temporary directory: use the place only when it is our own.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) throw sysError("cannot examine", dir);
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 022))
    throw std::runtime_error(dir + " is not a private directory of this user; set KIV_EMU_STATE");
  // The rig file the path leads to: a link to it, or another spelling of
  // its path, names the same state.
  char real[PATH_MAX];
  std::string key = ::realpath(rigPath.c_str(), real) ? real : rigPath;
  std::string tail = "-" + digestOf(key) + ".state";
  std::string base = key.substr(key.rfind('/') + 1);
  // The earlier versions named it after the path's own file name (a link's).
  std::string earlier = rigPath.substr(rigPath.rfind('/') + 1);
  if (earlier.empty() || earlier == base) return dir + "/" + base + tail;
  return takeEarlierState(dir + "/" + earlier + tail, dir + "/" + base + tail);
}

StateStore::StateStore(std::string path, nlohmann::json initial, std::vector<std::string> rigDigests,
                       std::string counter, Check check, SideFiles sideFiles)
    : name_(std::move(path)),
      initial_(std::move(initial)),
      digests_(std::move(rigDigests)),
      check_(std::move(check)),
      sideFiles_(std::move(sideFiles)),
      counter_(std::move(counter)),
      counterPointer_("/" + counter_) {
  if (digests_.empty()) throw std::logic_error("a state saved for no rig");
  json start = initial_.is_object() ? initial_.value(counter_, json()) : json();
  if (!start.is_number_integer() || start.get<long long>() < 0)
    throw std::logic_error("the state's counter " + counter_ + " is no whole number");
  std::string error;
  if (!platform::followLinks(name_, path_, error)) throw std::runtime_error(error);
  // Only a regular file (or none yet) can hold the state.
  struct stat st;
  if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) throw std::runtime_error(path_ + kStateNotRegular);
  std::string lockPath = path_ + ".lock";
  bool notRegular = false;
  lockFd_ = openRegularFile(lockPath, O_RDWR | O_CREAT, notRegular);
  if (lockFd_ < 0 && !notRegular && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A lock this process may not write is taken for reading; one it cannot
    // open at all (another user's, or none where it cannot be made) not at all.
    lockRefusal_ = "cannot open " + lockPath + " for writing: " + std::strerror(errno);
    lockFd_ = openRegularFile(lockPath, O_RDONLY, notRegular);
    if (lockFd_ < 0 && !notRegular && errno != EACCES && errno != ENOENT) throw sysError("cannot open", lockPath);
  } else if (lockFd_ < 0 && !notRegular) {
    throw sysError("cannot open", lockPath);
  }
  if (notRegular) throw std::runtime_error(lockPath + " is " + kNotRegularFile);
  doc_ = initial_;
  saved_ = initial_;
  counterSeen_ = counterNow();
}

StateStore::~StateStore() {
  closeFile();
  if (lockFd_ >= 0) ::close(lockFd_);
}

StateStore::Guard::Guard(StateStore& st, bool change) : s(st) {
  if (s.guards_ > 0) {
    // Never a change under a lock taken for reading.
    if (change && !s.changing_) throw std::logic_error("a change of the state inside a read of it");
    ++s.guards_;
    return;
  }
  try {
    if (change && !s.lockRefusal_.empty()) s.reopenLock();
    int how = change && s.lockRefusal_.empty() ? LOCK_EX : LOCK_SH;
    if (s.lockFd_ >= 0) takeLock(s.lockFd_, how, s.path_ + ".lock");
    s.refresh();
  } catch (const std::exception& e) {
    s.failed("read", e.what());
  }
  if (s.earlierDigest_) s.saveForToday(change);
  s.guards_ = 1;
  s.changing_ = change;
}

void StateStore::saveForToday(bool exclusive) {
  if (!refusal().empty()) return;  // taken as it stands
  try {
    if (!exclusive) {
      // The lock shared for a read is taken alone: another process may
      // replace the file before it is.
      takeLock(lockFd_, LOCK_EX, path_ + ".lock");
      refresh();
      if (!earlierDigest_ || !refusal().empty()) return;
    }
  } catch (const std::exception& e) {
    failed("read", e.what());
  }
  try {
    save();
  } catch (const std::exception& e) {
    // A change could not be saved either. A read goes on with the state as
    // it stands (the file is replaced whole or not at all): the next
    // program that can write it saves it for today's digest.
    if (exclusive) failed("written", e.what());
  }
}

StateStore::Guard::~Guard() {
  if (--s.guards_ == 0 && s.lockFd_ >= 0) ::flock(s.lockFd_, LOCK_UN);
}

void StateStore::reopenLock() {
  bool notRegular = false;
  int fd = openRegularFile(path_ + ".lock", O_RDWR | O_CREAT, notRegular);
  if (fd < 0) return;  // still refused: as it was
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = fd;
  lockRefusal_.clear();
}

// Re-reads the file when it is not the one this process saw last; else
// only its counter, which may have been rewritten in place.
void StateStore::refresh() {
  bool first = !readOnce_;
  readOnce_ = true;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) {
    if (errno != ENOENT) throw sysError("cannot examine", path_);
    if (loaded_) doc_ = saved_ = initial_;  // reset by another process
    loaded_ = false;
    earlierDigest_ = false;
    writable_ = true;
    closeFile();
    counterSeen_ = counterNow();
    return;
  }
  long long mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  bool unchanged = loaded_ && st.st_ino == ino_ && st.st_dev == dev_ && mtime == mtimeNs_ && st.st_size == size_;
  if (unchanged && (counterAt_ < 0 || rereadCounter())) return;
  closeFile();
  fileFd_ = openStateFile(path_, writable_);
  std::string text = readAll(fileFd_, path_);
  if (::fstat(fileFd_, &st) != 0) throw sysError("cannot examine", path_);
  // Without the lock a writer may have been rewriting the counter's field
  // as it was read: the field is taken from reads of it that agree.
  size_t field = counterFieldAt(text, counter_);
  if (lockFd_ < 0 && field != std::string::npos && !readCounterField(off_t(field), text.data() + field))
    throw std::runtime_error("cannot read " + path_ + ": its counter keeps changing");
  std::string problem;
  size_t counterKeys = 0;
  json j = parseStateText(text, counter_, problem, counterKeys);
  // A program on another rig (this rig's file edited since, or another rig
  // that names this state file) saved it since this process read it: what
  // that program reported done would be undone by the next change here.
  if (!first && problem.empty() && savedForAnotherRig(j))
    platform::emulatorFailed("go on", "the state file was saved by a program on another rig since this one read it (" +
                                          stateFileName(name_) +
                                          "): its rig file was edited, or another rig names this state file; "
                                          "nothing was changed");
  if (problem.empty()) problem = problemWith(j);
  earlierDigest_ = problem.empty() && j.at("rig") != digests_.front();
  if (problem.empty()) {
    doc_ = std::move(j.at("state"));
    findCounterField(text, counterKeys);
  } else {
    // An empty file holds no state yet; anything else is worth a word.
    if (st.st_size > 0)
      platform::printMessage(name_ + ": ignored, the rig's initial state is used: " + problem);
    doc_ = initial_;
  }
  saved_ = doc_;
  counterSeen_ = counterNow();
  noteIdentity(st);
}

bool StateStore::readCounterField(off_t at, char* field) const {
  if (::pread(fileFd_, field, kCounterWidth, at) != ssize_t(kCounterWidth)) return false;
  // Under the lock no writer runs: one read is the field.
  for (int reads = 1; lockFd_ < 0; ++reads) {
    char again[kCounterWidth];
    if (reads == kCounterReads || ::pread(fileFd_, again, kCounterWidth, at) != ssize_t(kCounterWidth)) return false;
    if (std::memcmp(field, again, kCounterWidth) == 0) break;
    std::memcpy(field, again, kCounterWidth);
  }
  return true;
}

bool StateStore::rereadCounter() {
  char field[kCounterWidth];
  if (!readCounterField(counterAt_, field)) return false;
  std::optional<u64> v = parseCounterField(field);
  if (!v) return false;
  doc_[counter_] = *v;
  counterSeen_ = *v;
  return true;
}

void StateStore::findCounterField(const std::string& text, size_t counterKeys) {
  counterAt_ = -1;
  // The state holds the counter, and the file nothing beside the state and
  // the rig's digest: when no other key of the text has the counter's name,
  // the lead found (which no text can hold, as it holds a line break) is the
  // counter's. Else, or when the text has it written another way, the next
  // change of the counter saves the whole state.
  if (counterKeys != 1) return;
  size_t at = counterFieldAt(text, counter_);
  if (at == std::string::npos) return;
  std::optional<u64> v = parseCounterField(text.data() + at);
  if (v && *v == counterNow()) counterAt_ = off_t(at);
}

bool StateStore::changedSinceSaved() const {
  if (doc_.size() != saved_.size()) return true;
  for (auto it = doc_.begin(); it != doc_.end(); ++it) {
    if (it.key() == counter_) continue;
    auto was = saved_.find(it.key());
    if (was == saved_.end() || *was != *it) return true;
  }
  return false;
}

bool StateStore::changedSinceSaved(const json::json_pointer& part) const {
  if (part == counterPointer_) return false;
  bool is = doc_.contains(part), was = saved_.contains(part);
  return is != was || (is && doc_.at(part) != saved_.at(part));
}

u64 StateStore::counterNow() const { return doc_.at(counter_).get<u64>(); }

void StateStore::closeFile() {
  if (fileFd_ >= 0) ::close(fileFd_);
  fileFd_ = -1;
  counterAt_ = -1;
}

void StateStore::noteIdentity(const struct stat& st) {
  loaded_ = true;
  ino_ = st.st_ino;
  dev_ = st.st_dev;
  mtimeNs_ = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  size_ = st.st_size;
}

bool StateStore::savedForAnotherRig(const nlohmann::json& file) const {
  auto rig = file.is_object() ? file.find("rig") : file.end();
  return rig != file.end() && rig->is_string() &&
         std::find(digests_.begin(), digests_.end(), rig->get_ref<const std::string&>()) == digests_.end();
}

std::string StateStore::problemWith(const nlohmann::json& file) const {
  // What the programs write: the rig's digest and the state, nothing else.
  if (!file.is_object()) return "not a state file";
  for (auto it = file.begin(); it != file.end(); ++it)
    if (it.key() != "rig" && it.key() != "state")
      return "\"" + it.key() + "\" beside \"rig\" and \"state\": an entry where none belongs";
  auto rig = file.find("rig");
  if (rig == file.end() || !rig->is_string()) return "\"rig\": not the digest of a rig";
  if (savedForAnotherRig(file)) return "saved for another rig, or for this rig before its file was edited";
  auto state = file.find("state");
  if (state == file.end() || !sameShape(*state, initial_)) return "its entries are not those of a state";
  return check_ ? check_(*state) : "";
}

void StateStore::saveChanges(bool changed) {
  if (!changed && counterNow() == counterSeen_) return steps_.saved();
  std::set<std::string> before = changed ? namedFiles(saved_) : std::set<std::string>();
  try {
    if (changed) save();
    else saveCounter();
  } catch (const std::exception& e) {
    steps_.takeBack();
    failed("written", e.what());
  }
  steps_.saved();
  removeUnnamedFiles(before);
}

std::set<std::string> StateStore::namedFiles(const json& state) const {
  return sideFiles_.named ? sideFiles_.named(state) : std::set<std::string>();
}

void StateStore::removeUnnamedFiles(const std::set<std::string>& before) {
  if (!sideFiles_.ours) return;
  std::set<std::string> named = namedFiles(doc_);
  auto remove = [&](const std::string& name) {
    if (sideFiles_.ours(name) && !named.count(name)) (void)::unlink((path_ + "." + name).c_str());
  };
  for (const std::string& name : before) remove(name);
  if (swept_) return;
  swept_ = true;
  // What processes that died left: this one holds the lock, so no other
  // is writing a file beside the state now.
  std::string lead = path_.substr(path_.rfind('/') + 1) + ".";
  DIR* d = ::opendir(directoryOf(path_).c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    std::string file = e->d_name;
    if (!file.starts_with(lead)) continue;
    std::string name = file.substr(lead.size());
    if (isTempName(name)) (void)::unlink((path_ + "." + name).c_str());
    else remove(name);
  }
  ::closedir(d);
}

std::string StateStore::inPlaceRefusal() const {
  if (!notWritableNow(path_).empty()) return path_ + " is read-only; nothing was changed";
  if (!lockRefusal_.empty()) return lockRefusal_;
  std::string lock = path_ + ".lock";
  if (std::string why = notWritableNow(lock); !why.empty()) return "cannot open " + lock + " for writing: " + why;
  return "";
}

std::string StateStore::refusal() const {
  if (std::string why = inPlaceRefusal(); !why.empty()) return why;
  std::string directory = directoryOf(path_);
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return directory + " is not writable: " + std::strerror(errno) + "; nothing was changed";
  return "";
}

bool StateStore::canSave() const { return refusal().empty(); }

void SideSteps::undoUnlessSaved(std::function<void()> undo) {
  if (std::string why = store_.refusal(); !why.empty()) {
    takeBack();
    store_.failed("written", why);
  }
  undo_.push_back(std::move(undo));
}

void SideSteps::takeBack() {
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) (*it)();
  undo_.clear();
}

void SideSteps::failed(const char* when, const std::string& error) {
  takeBack();
  platform::emulatorFailed(when, error);
}

void StateStore::failed(const char* action, const std::string& why) const {
  std::string named = stateFileName(name_);
  platform::emulatorFailed("go on",
                           "the state file cannot be " + std::string(action) + " (" + named + "): " + why);
}

void StateStore::save() {
  // A state file this process may not write, or whose lock it may not take
  // for a change, is not replaced either; nor one in a directory where the
  // replacement cannot be made.
  if (std::string why = refusal(); !why.empty()) throw std::runtime_error(why);
  // The counter is written at its widest and then set in its field, so
  // that later values fit in place.
  u64 counter = counterNow();
  doc_[counter_] = kWidest;
  std::string text = nlohmann::json{{"rig", digests_.front()}, {"state", doc_}}.dump(1) + "\n";
  doc_[counter_] = counter;
  std::string lead = counterLead(counter_);
  size_t at = text.find(lead + counterField(kWidest));
  if (at == std::string::npos) throw std::logic_error("the state's counter has no field of its own");
  text.replace(at + lead.size(), kCounterWidth, counterField(counter));
#ifndef NDEBUG
  // What the program saves, its load takes back: anything else is a fault
  // of the program, which the test builds stop at.
  std::string why;
  size_t counterKeys = 0;
  if (std::string bad = problemWith(parseStateText(text, counter_, why, counterKeys)); !bad.empty())
    throw std::logic_error("the state to be saved is not one its load takes: " + bad);
#endif

  // A new file of its own: whatever stands at the name (a FIFO, a link) is
  // removed, never opened.
  std::string tmp = path_ + "." + tempName();
  (void)::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw sysError("cannot write", tmp);
  if (!platform::writeAll(fd, text)) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw sysError("cannot write", tmp);
  }
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw sysError("cannot replace", path_);
  }
  closeFile();
  fileFd_ = fd;
  writable_ = true;
  earlierDigest_ = false;
  saved_ = doc_;
  counterAt_ = off_t(at + lead.size());
  counterSeen_ = counter;
  struct stat st;
  if (::fstat(fd, &st) == 0) noteIdentity(st);
}

// The counter alone changed: its field is rewritten in the file.
void StateStore::saveCounter() {
  // A file opened when it could only be read is replaced, as are those
  // this process may no longer write (save() refuses).
  if (fileFd_ < 0 || !writable_ || counterAt_ < 0 || !inPlaceRefusal().empty()) return save();
  u64 counter = counterNow();
  std::string field = counterField(counter);
  if (::pwrite(fileFd_, field.data(), kCounterWidth, counterAt_) != ssize_t(kCounterWidth))
    throw sysError("cannot write", path_);
  counterSeen_ = counter;
  struct stat st;
  if (::fstat(fileFd_, &st) == 0) noteIdentity(st);
}

void StateStore::reset() {
  Guard g(*this, true);
  doc_ = initial_;
  swept_ = false;  // every file of our keeping goes but those the state names
  saveChanges(true);
}

}  // namespace kiv::emu
