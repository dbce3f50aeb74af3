// Pictures the window tests save as screenshots/NAME.png beside the tests:
// one window as drawn, or the whole virtual screen.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ui.h"

namespace kiv::gui::test {

inline std::string screenshotPath(const std::string& name) {
  std::filesystem::create_directories(KIV_SCREENSHOT_DIR);
  return std::string(KIV_SCREENSHOT_DIR) + "/" + name + ".png";
}

inline void screenshot(ui::Dialog& dialog, const std::string& name) {
  std::string path = screenshotPath(name);
  ui::processPending();
  dialog.redraw();
  ASSERT_TRUE(dialog.saveScreenshot(path)) << path;
  EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
}

// blank: the screen shows nothing but its background, no window.
inline void screenPicture(const std::string& name, bool& blank) {
  std::string path = screenshotPath(name);
  ui::processPending();
  ASSERT_TRUE(ui::saveScreenPicture(path, blank)) << path;
}

}  // namespace kiv::gui::test
