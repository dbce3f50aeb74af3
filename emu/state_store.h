// The rig's state shared by every process that runs on it: one JSON file,
// replaced atomically (write, then rename) under an advisory lock on a
// companion ".lock" file. A process re-reads the file whenever another one
// replaced it since its last look.
#pragma once
#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kiv::emu {

class StateStore {
 public:
  // What is wrong with a saved state; empty when every entry can be trusted.
  using Check = std::function<std::string(const nlohmann::json& state)>;

  // `initial` is the state of a fresh rig. A file saved for another rig
  // (other `rigDigest`) counts as absent; one that is unreadable, not of
  // the initial state's shape or refused by `check` is ignored as a whole,
  // with a warning on standard error.
  StateStore(std::string path, nlohmann::json initial, std::string rigDigest, Check check = {});
  ~StateStore();
  StateStore(const StateStore&) = delete;
  StateStore& operator=(const StateStore&) = delete;

  // Runs f(state) on the current state under the lock; saves when f changed it.
  template <typename F>
  auto transact(F&& f) {
    Guard g(*this);
    nlohmann::json before = doc_;
    struct Saver {
      StateStore& s;
      nlohmann::json& before;
      ~Saver() {
        if (s.doc_ != before) s.save();
      }
    } saver{*this, before};
    return f(doc_);
  }

  // Runs f(state) under the lock like transact, when f changes nothing but
  // the parts of the state that `scope` names: only those are compared.
  template <typename F>
  auto transactScoped(const std::vector<nlohmann::json::json_pointer>& scope, F&& f) {
    Guard g(*this);
    std::vector<nlohmann::json> before;
    before.reserve(scope.size());
    for (const auto& p : scope) before.push_back(doc_.contains(p) ? doc_.at(p) : nlohmann::json());
    struct Saver {
      StateStore& s;
      const std::vector<nlohmann::json::json_pointer>& scope;
      const std::vector<nlohmann::json>& before;
      ~Saver() {
        for (size_t i = 0; i < scope.size(); ++i) {
          const nlohmann::json& now = s.doc_.contains(scope[i]) ? s.doc_.at(scope[i]) : nlohmann::json();
          if (now != before[i]) {
            s.save();
            return;
          }
        }
      }
    } saver{*this, scope, before};
    return f(doc_);
  }

  // Runs f(state) on the current state under the lock, for reading only:
  // nothing is copied, compared or saved.
  template <typename F>
  auto read(F&& f) {
    Guard g(*this);
    return f(static_cast<const nlohmann::json&>(doc_));
  }

  // Puts the rig's initial state in place for every process.
  void reset();
  const std::string& path() const { return path_; }

  // Where the state of a rig lives: $KIV_EMU_STATE when set, else a file per
  // rig path under $TMPDIR/kivemu-<uid>/.
  static std::string defaultPath(const std::string& rigPath);

 private:
  struct Guard {
    explicit Guard(StateStore& s);
    ~Guard();
    StateStore& s;
  };
  void refresh();
  void save();
  // What keeps the saved file from being used; empty when it can be.
  std::string problemWith(const nlohmann::json& file) const;

  std::string path_;
  nlohmann::json initial_;
  std::string digest_;
  Check check_;
  nlohmann::json doc_;
  int lockFd_ = -1;
  // Identity of the file last read or written.
  bool loaded_ = false;
  ino_t ino_ = 0;
  dev_t dev_ = 0;
  long long mtimeNs_ = 0;
  off_t size_ = 0;
};

}  // namespace kiv::emu
