// What the Options window changes: the refresh periods it offers, and the
// program-wide switches it shares with the refresh worker. The switches are
// written on the UI thread and read by the worker, so they are atomic.
#pragma once
#include <atomic>
#include <string>
#include <vector>

namespace kiv::gui {

// The refresh list: entry i stands for (i + 1) x 30 seconds, and shows it.
constexpr int kRefreshStepSeconds = 30;
constexpr int kRefreshEntries = 6;
std::vector<std::string> refreshEntryTexts();
int refreshEntryOf(int periodSeconds);  // the entry of a period (clamped to the list)
int refreshPeriodOf(int entry);         // the period of an entry

// The refresh worker writes the log files while set; 1 at program start.
extern std::atomic<bool> g_logging;
// The logging switch as last applied.
extern std::atomic<bool> g_loggingApplied;
// A page of the Options window differs from what was applied.
extern std::atomic<bool> g_optionsChanged;

}  // namespace kiv::gui
