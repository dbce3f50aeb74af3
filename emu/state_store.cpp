#include "state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "rig.h"

namespace kiv::emu {
namespace {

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

}  // namespace

std::string StateStore::defaultPath(const std::string& rigPath) {
  if (const char* env = std::getenv("KIV_EMU_STATE"); env && *env) return env;
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kivemu-" + std::to_string(getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw sysError("cannot create", dir);
  // A shared temporary directory: use the place only when it is our own.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) throw sysError("cannot examine", dir);
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 022))
    throw std::runtime_error(dir + " is not a private directory of this user; set KIV_EMU_STATE");
  char real[PATH_MAX];
  std::string key = ::realpath(rigPath.c_str(), real) ? real : rigPath;
  std::string base = rigPath.substr(rigPath.rfind('/') + 1);
  return dir + "/" + base + "-" + digestOf(key) + ".state";
}

StateStore::StateStore(std::string path, nlohmann::json initial, std::string rigDigest, Check check)
    : path_(std::move(path)), initial_(std::move(initial)), digest_(std::move(rigDigest)), check_(std::move(check)) {
  std::string lockPath = path_ + ".lock";
  lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) throw sysError("cannot open", lockPath);
  doc_ = initial_;
}

StateStore::~StateStore() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

StateStore::Guard::Guard(StateStore& st) : s(st) {
  while (::flock(s.lockFd_, LOCK_EX) != 0)
    if (errno != EINTR) throw sysError("cannot lock", s.path_ + ".lock");
  try {
    s.refresh();
  } catch (...) {
    ::flock(s.lockFd_, LOCK_UN);
    throw;
  }
}

StateStore::Guard::~Guard() { ::flock(s.lockFd_, LOCK_UN); }

// Re-reads the file when it is not the one this process saw last.
void StateStore::refresh() {
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) {
    if (errno != ENOENT) throw sysError("cannot examine", path_);
    if (loaded_) doc_ = initial_;  // reset by another process
    loaded_ = false;
    return;
  }
  long long mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  if (loaded_ && st.st_ino == ino_ && st.st_dev == dev_ && mtime == mtimeNs_ && st.st_size == size_)
    return;
  std::ifstream in(path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
  auto rig = j.is_object() ? j.find("rig") : j.end();
  bool ours = rig != j.end() && rig->is_string() && *rig == digest_;
  std::string problem = ours ? problemWith(j) : "";
  if (ours && problem.empty()) {
    doc_ = j["state"];
  } else {
    // Another rig's state is simply stale; a damaged one is worth a word.
    if (!problem.empty() || (!j.is_object() && st.st_size > 0))
      std::fprintf(stderr, "%s: ignored, the rig's initial state is used: %s\n", path_.c_str(),
                   problem.empty() ? "not a state file" : problem.c_str());
    doc_ = initial_;
  }
  loaded_ = true;
  ino_ = st.st_ino;
  dev_ = st.st_dev;
  mtimeNs_ = mtime;
  size_ = st.st_size;
}

std::string StateStore::problemWith(const nlohmann::json& file) const {
  auto state = file.find("state");
  if (state == file.end() || !sameShape(*state, initial_)) return "its entries are not those of a state";
  return check_ ? check_(*state) : "";
}

void StateStore::save() {
  nlohmann::json file = {{"rig", digest_}, {"state", doc_}};
  std::string text = file.dump(1) + "\n";
  std::string tmp = path_ + ".tmp" + std::to_string(getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw sysError("cannot write", tmp);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      throw sysError("cannot write", tmp);
    }
    done += size_t(n);
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw sysError("cannot replace", path_);
  }
  struct stat st;
  if (::stat(path_.c_str(), &st) == 0) {
    loaded_ = true;
    ino_ = st.st_ino;
    dev_ = st.st_dev;
    mtimeNs_ = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    size_ = st.st_size;
  }
}

void StateStore::reset() {
  Guard g(*this);
  doc_ = initial_;
  save();
}

}  // namespace kiv::emu
