/*
 * Defines the switches shared with the refresh worker and converts between refresh-list entries
 * and periods in seconds.
 */
#include "options_state.h"

#include <algorithm>

namespace kiv::gui {

std::atomic<bool> g_logging{true};
std::atomic<bool> g_loggingApplied{true};
std::atomic<bool> g_optionsChanged{false};

std::vector<std::string> refreshEntryTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < kRefreshEntries; ++i) texts.push_back(std::to_string(refreshPeriodOf(i)));
  return texts;
}

// The period rounds down and is clamped to the list: 75 gives 75/30-1 = 1 (60 s), 0 gives entry 0
// and 200 gives entry 5.
int refreshEntryOf(int periodSeconds) {
  return std::clamp(periodSeconds / kRefreshStepSeconds - 1, 0, kRefreshEntries - 1);
}

int refreshPeriodOf(int entry) { return (std::clamp(entry, 0, kRefreshEntries - 1) + 1) * kRefreshStepSeconds; }

}  // namespace kiv::gui
