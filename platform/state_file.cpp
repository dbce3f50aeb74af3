/*
 * Keeps small per-user files that persist between runs, and writes them whole. stateFilePath picks
 * the location in this order: the device backend's emulated state file, then an absolute
 * XDG_STATE_HOME, then HOME. replaceFile writes a temporary file beside the target, syncs it and
 * renames it over the target, so a reader sees the old content or the new. followLinks resolves a
 * chain of symbolic links by hand, because a rename onto a link's path replaces the link rather
 * than its target. FileLock makes the parent directories, opens the lock file and holds an flock
 * on it until destruction. Failures come back as text that reason() builds from errno.
 */
#include "state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "device_backend.h"
#include "fd_io.h"

namespace kiv::platform {

namespace {

std::string reason(const std::string& what, const std::string& path) {
  // errno is read here, so no call that can change it may run between the failing system call and
  // this one.
  return what + " " + path + ": " + std::strerror(errno);
}

std::string directoryOf(const std::string& path) {
  // For example, "a/b" gives "a", "b" gives "." and "/b" gives "/".
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string stateFilePath(const std::string& name) {
  std::string emulated = backend().stateFile();
  // For example, an emulated state file "/tmp/rig.state" and the name "pins" give
  // "/tmp/rig.state.pins".
  if (!emulated.empty()) return emulated + "." + name;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored, and the HOME default below is used instead.
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kiv/" + name;
  const char* home = std::getenv("HOME");
  // Callers must check for the empty result before using it as a path.
  if (!home || !*home) return "";
  return std::string(home) + "/.local/state/kiv/" + name;
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool followLinks(const std::string& path, std::string& file, std::string& error) {
  constexpr int kMostLinks = 40;  // as the kernel follows
  file = path;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat st{};
    // A missing file also ends the walk with success: a dangling link resolves to the target it
    // names, which can then be created.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;  // opening it tells the rest
    char target[PATH_MAX];
    ssize_t n = ::readlink(file.c_str(), target, sizeof target);
    // readlink writes no terminating NUL and reports only the bytes it stored, so a full buffer
    // may mean the target was cut short. That case is reported as ENAMETOOLONG.
    if (n < 0 || size_t(n) == sizeof target) {
      if (n >= 0) errno = ENAMETOOLONG;
      error = reason("cannot follow", file);
      return false;
    }
    std::string next(target, size_t(n));
    // A relative target is taken from the link's own directory, so "/a/l" pointing to "b/c"
    // resolves to "/a/b/c".
    file = next[0] == '/' ? next : directoryOf(file) + "/" + next;
  }
  errno = ELOOP;
  error = reason("cannot follow", path);
  return false;
}

bool makeParentDirectories(const std::string& path, std::string& error) {
  std::string dir = directoryOf(path);
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    error = reason("cannot use", dir);
    return false;
  }
  // The recursion stops where directoryOf no longer shortens the path, at "." or "/". For example,
  // "/a/b/f" with nothing under "/a" makes "/a" first and then "/a/b".
  if (dir != path && !makeParentDirectories(dir, error)) return false;
  // EEXIST is accepted because another process may create the directory between the stat above and
  // this mkdir.
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return true;
  error = reason("cannot create", dir);
  return false;
}

bool replaceFile(const std::string& path, const std::string& text, std::string& error) {
  std::string tmp = path + ".XXXXXX";
  // mkstemp fills in the XXXXXX in place. Creating the file in the target's directory keeps the
  // rename below on one file system.
  int fd = ::mkstemp(tmp.data());  // created 0600, beside the file
  if (fd < 0) {
    error = reason("cannot create a file beside", path);
    return false;
  }
  // fsync runs before the rename, so the new name never points at content that is not yet on disk.
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  if (!ok) error = reason("cannot write", tmp);
  // A close failure is recorded only when everything before it succeeded, so the first error's
  // message is the one kept.
  if (::close(fd) != 0 && ok) {
    error = reason("cannot write", tmp);
    ok = false;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  if (ok) error = reason("cannot replace", path);
  ::unlink(tmp.c_str());
  return false;
}

bool removeFile(const std::string& path, std::string& error) {
  // ENOTDIR means a component of the path is not a directory, so no file can exist at the path;
  // that also counts as removed.
  if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return true;
  error = reason("cannot remove", path);
  return false;
}

FileLock::FileLock(const std::string& path) {
  if (!makeParentDirectories(path, error_)) return;
  // O_NONBLOCK: a FIFO in the lock's place is refused below, never waited on.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = reason("cannot open", path);
    return;
  }
  struct stat st{};
  // Only a regular file is accepted as the lock; a directory, device or FIFO at the path is
  // refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_ = path + " is not a regular file";
    return;
  }
  // LOCK_EX blocks until any other holder releases the lock. An interrupting signal retries the
  // wait instead of failing it.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = reason("cannot lock", path);
    ::close(fd);
    return;
  }
  // fd_ is set only after the lock is taken, so held() is true only in that case.
  fd_ = fd;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace kiv::platform
