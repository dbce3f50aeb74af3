// The dialog program's guards around the enclosure core, which has no lock
// of its own: one re-entrant core lock, held by the refresh worker across its
// rescan and by window handlers around their core calls (a rescan frees the
// status blocks a handler may be reading), and the busy flag, taken with one
// atomic step by whoever starts a refresh, an LED command or a transfer,
// before any worker thread exists.
#pragma once
#include <atomic>
#include <mutex>

namespace kiv::gui {

std::recursive_mutex& coreLock();
using CoreGuard = std::lock_guard<std::recursive_mutex>;

// True when the flag was clear and is now taken by the caller.
bool tryBeginBusy();
void endBusy();
bool busy();

}  // namespace kiv::gui
