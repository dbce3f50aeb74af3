// The main window as the window tests drive it: its tree's nodes, the wait
// for a running refresh, and the refresh timer held off.
#pragma once
#include "gui/jbod_tree.h"
#include "gui/main_window.h"
#include "gui/refresh_state.h"

namespace kiv::gui::test {

// The main tree's node of a JBOD (sim -1) or of one of its SIMs; null when
// the tree shows none.
inline ui::TreeItem mainNode(MainWindow& main, int jbod, int sim = -1) {
  ui::Dialog& d = main.dialog();
  for (ui::TreeItem j : d.treeChildren(kJbodTree, nullptr)) {
    if (itemJbod(d.treeWord(kJbodTree, j)) != jbod) continue;
    if (sim < 0) return j;
    for (ui::TreeItem s : d.treeChildren(kJbodTree, j))
      if (itemSim(d.treeWord(kJbodTree, s)) == sim) return s;
  }
  return nullptr;
}

// No refresh running: the refresh timer may start one whenever the toolkit
// runs its pending events, and actions that need the busy flag do nothing
// meanwhile.
inline void settle(MainWindow& main) {
  do main.finishRefresh();
  while (busy());
}

// While it lives, no refresh runs and the refresh timer starts none: for a
// test whose injected fault a refresh would meet too, so what the test sees
// does not hang on whether the timer ran out while it pumped events (which
// load makes more likely). The timer runs again, one period on, after it.
class RefreshTimerStopped {
 public:
  explicit RefreshTimerStopped(MainWindow& main) : main_(main) {
    settle(main_);
    main_.dialog().stopTimer(kRefreshTimer);
  }
  ~RefreshTimerStopped() { main_.setRefreshPeriod(main_.refreshSeconds()); }
  RefreshTimerStopped(const RefreshTimerStopped&) = delete;
  RefreshTimerStopped& operator=(const RefreshTimerStopped&) = delete;

 private:
  MainWindow& main_;
};

}  // namespace kiv::gui::test
