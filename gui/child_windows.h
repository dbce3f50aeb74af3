// The secondary windows the main window opens. Each lives until it closes
// itself; it is hidden at once and freed on a later turn of the UI thread,
// never inside one of its own handlers.
#pragma once
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "ui.h"

namespace kiv::gui {

class ChildWindow {
 public:
  virtual ~ChildWindow() = default;
  virtual ui::Dialog& dialog() = 0;
};

class ChildWindows {
 public:
  ChildWindows() = default;
  ChildWindows(const ChildWindows&) = delete;
  ChildWindows& operator=(const ChildWindows&) = delete;
  ~ChildWindows() {
    *alive_ = false;
    // Later windows may hold on to earlier ones' owners: free newest first.
    while (!windows_.empty()) windows_.pop_back();
  }

  template <class W, class... Args>
  W& open(Args&&... args) {
    auto window = std::make_unique<W>(*this, std::forward<Args>(args)...);
    W& ref = *window;
    windows_.push_back({std::move(window), false});
    if (std::erase(closedWhileOpening_, static_cast<ChildWindow*>(&ref)) > 0) closeLater(&ref);
    return ref;
  }

  // Hides the window now and frees it later; true the first time only.
  bool closeLater(ChildWindow* window) {
    auto it = find(window);
    if (it == windows_.end()) {  // still being built: closed once it is listed
      closedWhileOpening_.push_back(window);
      return false;
    }
    if (it->closing) return false;
    it->closing = true;
    window->dialog().close();
    std::weak_ptr<bool> alive = alive_;
    ui::postToUi([this, alive, window] {
      if (alive.expired() || !*alive.lock()) return;
      auto gone = find(window);
      if (gone != windows_.end()) windows_.erase(gone);
    });
    return true;
  }

  // Hides every window now and frees them later.
  void closeAll() {
    std::vector<ChildWindow*> open;
    for (const Entry& e : windows_) open.push_back(e.window.get());
    for (ChildWindow* window : open) closeLater(window);
  }

  // The open windows of one kind, oldest first (those closing left out).
  template <class W>
  std::vector<W*> ofKind() const {
    std::vector<W*> found;
    for (const Entry& e : windows_)
      if (auto* w = dynamic_cast<W*>(e.window.get()); w && !e.closing) found.push_back(w);
    return found;
  }

 private:
  struct Entry {
    std::unique_ptr<ChildWindow> window;
    bool closing;
  };
  std::vector<Entry>::iterator find(ChildWindow* window) {
    return std::find_if(windows_.begin(), windows_.end(), [window](const Entry& e) { return e.window.get() == window; });
  }

  std::vector<Entry> windows_;
  std::vector<ChildWindow*> closedWhileOpening_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kiv::gui
