// Small files a program keeps between its runs, and whole-file writes: a
// reader sees the old file or the new one, never a part of either.
#pragma once
#include <string>

namespace kiv::platform {

// Where the file `name` of the user's state lives. Under the emulator it sits
// beside the emulator's own state file and is named after it
// ("<state file>.<name>"), so that every rig and state has its own; on real
// hardware it is $XDG_STATE_HOME/kiv/<name> (an absolute XDG_STATE_HOME
// only), by default ~/.local/state/kiv/<name>. "" when no place can be
// named (no HOME).
std::string stateFilePath(const std::string& name);

// Replaces the file at path with text: a new owner-only file in the same
// directory, written and synced, then renamed over the old one. false with
// the reason in `error`; the old file then stays as it was.
bool replaceFile(const std::string& path, const std::string& text, std::string& error);

// Removes the file at path (never a directory); true when no file is left
// there, also when there was none or can be none (a part of the path is no
// directory); false with the reason.
bool removeFile(const std::string& path, std::string& error);

// Whether path names a directory (following links).
bool isDirectory(const std::string& path);

// The file that path names: path itself, or where its symbolic links lead
// (a relative one from the link's directory), which need not exist yet.
// false with the reason when the links go round or cannot be read.
bool followLinks(const std::string& path, std::string& file, std::string& error);

// Creates the directory that holds path, and its parents, owner-only where
// they are made; false with the reason when one cannot be made.
bool makeParentDirectories(const std::string& path, std::string& error);

// An exclusive lock that processes take in turn, held from construction to
// destruction: the lock file at path, made owner-only (with its directory)
// when missing. Taking a lock another process holds waits until it is
// released.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // false when the lock could not be taken; error() then says why.
  bool held() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace kiv::platform
