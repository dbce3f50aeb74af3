// Tests that run a program, or a forked test process, as another user: one
// that cannot write where the test's own user can. As root (who may write
// anything) that is nobody; else the test's own user, whom file modes bind.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kivtest {

// What runs a command line as that user.
inline std::string asAnotherUser() {
  return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

// Makes a file that user's: as root, nobody's; else it is the test's own
// user's already.
inline void giveToAnotherUser(const std::string& path) {
  if (::geteuid() == 0) (void)::chown(path.c_str(), 65534, 65534);
}

// Whether that user reaches a path: may search every directory on the way,
// and the file itself (a program: may run it).
inline bool anotherUserReaches(const std::string& path) {
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return std::system((asAnotherUser() + "test -x " + quoted + "' >/dev/null 2>&1").c_str()) == 0;
}

// A fresh directory "<name>-XXXXXX", open to all to read and search, that
// the other user reaches: in the temporary directory when that user reaches
// it (it may be a private one), else in a place open to all. Empty when
// there is none.
inline std::filesystem::path reachableTempDir(const std::string& name) {
  for (std::string place : {std::filesystem::temp_directory_path().string(), std::string("/tmp"),
                            std::string("/var/tmp"), std::string("/dev/shm")}) {
    std::string tmpl = place + "/" + name + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) continue;
    ::chmod(tmpl.c_str(), 0755);
    if (anotherUserReaches(tmpl)) return tmpl;
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
  }
  return {};
}

}  // namespace kivtest
