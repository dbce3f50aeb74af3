// The rig's state shared by every process that runs on it: one JSON file,
// replaced atomically (write, then rename) under an advisory lock on a
// companion ".lock" file. A path that is a symbolic link names the file it
// leads to: that file is replaced and locked, the link stays. A process
// re-reads the file whenever another one replaced it since its last look.
// Reads share the lock; a change holds it alone. A process that may only
// read the lock file shares it for a transaction too; one that cannot open
// it (another user's, or none where it cannot be made) goes without it, as
// the file is only ever replaced whole. Neither saves a change.
//
// One top-level whole number, the counter (the virtual clock), changes far
// more often than the rest: the file holds it in a field of fixed width
// (the digits, then spaces), rewritten in place when it alone changed; every
// process reads that field again each time it takes the lock (without the
// lock, until two reads of it agree).
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "kiv_types.h"

namespace kiv::emu {

class StateStore;

// Steps on files beside the state (firmware images) that a change takes
// with it. Saving the state commits the change: a step taken before the
// save leaves how to take it back, which runs when the change cannot be
// saved (nor a later step taken) and the program ends. A process that
// cannot save the state (a file or a lock it may only read, a directory
// where it may not create the replacement) takes no step: the first one
// ends the program as the save would.
class SideSteps {
 public:
  explicit SideSteps(const StateStore& store) : store_(store) {}
  void undoUnlessSaved(std::function<void()> undo);
  // Ends the program (platform::emulatorFailed) once the steps taken are
  // taken back, the latest first.
  [[noreturn]] void failed(const char* when, const std::string& error);

 private:
  friend class StateStore;
  void takeBack();
  // The change is saved: nothing is taken back.
  void saved() { undo_.clear(); }
  const StateStore& store_;
  std::vector<std::function<void()>> undo_;
};

// The files a program keeps beside the state, "<state>.<name>": which names
// are of its keeping, and which of those a state names. A file of its
// keeping that the saved state no longer names is removed once that state
// is saved; so are those a process that died left behind (and its
// "<state>.tmp<pid>"), at the first save of each process and at a reset.
// A file that cannot be removed stays; nothing else changes. Files beside
// the state that are not of its keeping (the lock, other programs' records,
// another state's files) are never touched.
struct SideFiles {
  std::function<bool(const std::string& name)> ours;
  std::function<std::set<std::string>(const nlohmann::json& state)> named;
};

class StateStore {
 public:
  // What is wrong with a saved state; empty when every entry can be trusted.
  using Check = std::function<std::string(const nlohmann::json& state)>;

  // `initial` is the state of a fresh rig; `rigDigests` the digests of the
  // rig a state may be saved for: the first is the one save() writes, the
  // others are taken as well (what earlier versions wrote for the same rig),
  // and saved again with the first by the first transaction or read of a
  // process that may write the file.
  // A file that holds anything but what save() writes (`{"rig": <digest>,
  // "state": {...}}`, each key of each object once) is ignored as a whole,
  // with a warning on standard error naming the file and what is wrong: one
  // that is not JSON, saved for another rig (another digest: another rig, or
  // this one before what it says was edited), not of the initial state's
  // shape or refused by `check`. Throws when `path` names anything but a
  // regular file (or nothing yet), or its lock names anything but a regular
  // file or cannot be opened for a reason other than permission (or a
  // read-only file system).
  //
  // Once it runs, a state file that cannot be read (or that became a
  // directory, a FIFO or a device), that a program on another rig saved
  // since this process first read it, or that cannot be written when a
  // change is saved ends the program (platform::emulatorFailed): the change
  // is not made. A file this process may only read is read, and never
  // replaced; so is a file whose lock it may not write, also when either
  // became so while the process runs, and both are written again once they
  // may be.
  // `counter` names the top-level entry kept in place (a whole number in
  // `initial`).
  StateStore(std::string path, nlohmann::json initial, std::vector<std::string> rigDigests, std::string counter,
             Check check = {}, SideFiles sideFiles = {});
  ~StateStore();
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  // Runs f(state) on the current state under the lock; saves what f changed,
  // with the side steps f took (sideSteps()).
  template <typename F>
  auto transact(F&& f) {
    Guard g(*this, true);
    struct Saver {
      StateStore& s;
      ~Saver() { s.saveChanges(s.changedSinceSaved()); }
    } saver{*this};
    return f(doc_);
  }

  // Runs f(state) under the lock like transact, when f changes nothing but
  // the parts of the state that `scope` names: only those are compared.
  template <typename F>
  auto transactScoped(const std::vector<nlohmann::json::json_pointer>& scope, F&& f) {
    Guard g(*this, true);
    struct Saver {
      StateStore& s;
      const std::vector<nlohmann::json::json_pointer>& scope;
      ~Saver() {
        bool changed = false;
        for (size_t i = 0; i < scope.size() && !changed; ++i) changed = s.changedSinceSaved(scope[i]);
        s.saveChanges(changed);
      }
    } saver{*this, scope};
    return f(doc_);
  }

  // Runs f(state) on the current state under the lock, for reading only:
  // nothing is copied, compared or saved.
  template <typename F>
  auto read(F&& f) {
    Guard g(*this, false);
    return f(static_cast<const nlohmann::json&>(doc_));
  }

  // Inside a transaction: the steps on files beside the state that go with
  // its change.
  SideSteps& sideSteps() { return steps_; }
  // Inside a transaction: whether a change can be saved, as far as this
  // process can tell (the file and its lock are ones it may write, in a
  // directory where it may create the replacement).
  bool canSave() const;

  // Puts the rig's initial state in place for every process, without the
  // files a state names beside it.
  void reset();
  // The state file, its links followed; its companions are named after it.
  const std::string& path() const { return path_; }

  // Where the state of a rig lives: $KIV_EMU_STATE when set, else a file per
  // rig file under $TMPDIR/kivemu-<uid>/, named after the file the rig's
  // path leads to (a link to a rig names that rig's state). The earlier
  // versions named it after the path's own file name: a rig reached through
  // a link of another name whose state is there under that name alone has
  // it moved to today's name first, with the files beside it.
  static std::string defaultPath(const std::string& rigPath);

 private:
  // The lock, taken for a change or for a read. Guards may nest: only the
  // outermost one takes the lock and reads the file; a change inside a read
  // is a logic_error.
  struct Guard {
    Guard(StateStore& s, bool change);
    ~Guard();
    StateStore& s;
  };
  void refresh();
  // A state read as saved for an earlier digest of the rig (that of its
  // file's bytes) is saved for today's, as a change is, by the first process
  // that may (under the lock taken alone: `exclusive` says whether the guard
  // took it so): nothing else in it changes, and a later re-save of the rig
  // file by an editor keeps it. One this process may not save (or, for a
  // read, could not: a full disk) is taken as it stands.
  void saveForToday(bool exclusive);
  // A lock this process could not open for writing is opened again: it may
  // have been made writable since.
  void reopenLock();
  // Why this process may not save a change now (the file, its lock, or a
  // directory where it may not create the replacement), judged as they
  // stand now: either may have been made read-only or another user's since
  // the process opened them; empty when it may.
  std::string refusal() const;
  // Why it may not rewrite the counter in place, which needs no new file
  // in the directory: the file and its lock alone; empty when it may.
  std::string inPlaceRefusal() const;
  // Whether the state, or one part of it, differs from what the file holds;
  // the counter is compared on its own (saveChanges).
  bool changedSinceSaved() const;
  bool changedSinceSaved(const nlohmann::json::json_pointer& part) const;
  // Saves the whole state when `changed` (more than the counter changed),
  // else the counter alone when it changed.
  void saveChanges(bool changed);
  void save();
  void saveCounter();
  std::set<std::string> namedFiles(const nlohmann::json& state) const;
  // After a save: removes the files of our keeping that the state named
  // `before` and no longer does; at the first save of the process, also
  // every other such file the state does not name.
  void removeUnnamedFiles(const std::set<std::string>& before);
  u64 counterNow() const;
  // Notes where the text just read holds the counter in place; it names
  // `counterKeys` keys of the counter's name.
  void findCounterField(const std::string& text, size_t counterKeys);
  // Reads the counter's field again; false when it no longer holds one.
  bool rereadCounter();
  // The counter's field at `at` in the file; false when it cannot be read
  // whole (or, without the lock, no two reads of it agree).
  bool readCounterField(off_t at, char* field) const;
  void closeFile();
  friend class SideSteps;
  [[noreturn]] void failed(const char* action, const std::string& why) const;
  void noteIdentity(const struct stat& st);
  // What keeps the saved file from being used; empty when it can be.
  std::string problemWith(const nlohmann::json& file) const;
  // Whether the file names a rig of another digest.
  bool savedForAnotherRig(const nlohmann::json& file) const;

  std::string name_;  // the path as given, which messages name
  std::string path_;  // the file it names
  nlohmann::json initial_;
  std::vector<std::string> digests_;
  // The process read the state file (or found none) once: a file saved for
  // another rig since then ends it.
  bool readOnce_ = false;
  // The state as read was saved for another of `digests_` than the first.
  bool earlierDigest_ = false;
  Check check_;
  SideFiles sideFiles_;
  bool swept_ = false;  // the files beside the state were looked through
  std::string counter_;
  nlohmann::json::json_pointer counterPointer_;
  SideSteps steps_{*this};
  nlohmann::json doc_;
  // The state as the file holds it, counter aside: a transaction compares
  // with it, so that nothing is copied unless it is saved.
  nlohmann::json saved_;
  int lockFd_ = -1;  // -1: the process reads without the lock
  // Why the lock cannot be taken for a change; empty when it can.
  std::string lockRefusal_;
  int guards_ = 0;         // guards open now
  bool changing_ = false;  // whether the outermost one is a change's
  // The state file as last read or written, open while the path names it.
  int fileFd_ = -1;
  bool writable_ = true;  // false: the file may be read, not written
  off_t counterAt_ = -1;  // where its counter field starts, -1: not in place
  u64 counterSeen_ = 0;   // the counter as the file holds it
  // Identity of the file last read or written.
  bool loaded_ = false;
  ino_t ino_ = 0;
  dev_t dev_ = 0;
  long long mtimeNs_ = 0;
  off_t size_ = 0;
};

// Opens the state file, or a file beside it, without waiting (a FIFO put in
// its place is not waited on), without following a link in its place, and
// only as a regular file; one made by O_CREAT is the owner's alone. -1 when
// it cannot: `notRegular` says whether it was there but not a regular file
// (a link among them), else errno says why.
int openRegularFile(const std::string& path, int flags, bool& notRegular);
// What a message says of such a file that is not a regular file.
constexpr const char* kNotRegularFile = "not a regular file (a link, a directory, a FIFO or a device)";

// How messages name a state file: "KIV_EMU_STATE=<path>" when that
// variable chose it, else the path. Messages show it whole
// (platform::shownWhole) where they are printed.
std::string stateFileName(const std::string& path);

}  // namespace kiv::emu
