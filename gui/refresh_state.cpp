/*
 * Holds the core lock, created on first call, and a busy flag that one atomic exchange takes.
 */
#include "refresh_state.h"

namespace kiv::gui {
namespace {
std::atomic<bool> g_refreshBusy{false};
}  // namespace

std::recursive_mutex& coreLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool tryBeginBusy() { return !g_refreshBusy.exchange(true); }
void endBusy() { g_refreshBusy.store(false); }
bool busy() { return g_refreshBusy.load(); }

}  // namespace kiv::gui
