// One session of the dialog program for the window tests: the emulated rig
// (KIV_GUI_TEST_RIG, else the demo rig), the toolkit under the virtual X server, the main window, a home
// folder of the session's own (the settings profile lives there), and the
// boxes and file dialogs answered by the test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "emulated_rig.h"
#include "gui/main_window.h"
#include "screenshots.h"
#include "ui.h"

namespace kiv::gui::test {

struct Box {
  std::string caption;
  std::string text;
};

class DialogSession : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  static MainWindow& mainWindow() { return *window_; }
  static EmulatedRig& rig() { return *rig_; }
  static std::string profilePath() { return (rig_->dir() / ".KIV").string(); }
  // Message boxes and result boxes shown since the last clear.
  static std::vector<Box> boxes;
  // How the next result boxes are closed: true with OK, false with the close box.
  static bool okBoxAnswer;
  // Called while a result box is up (the window behind it is still there).
  static std::function<void()> whileBoxIsUp;
  // The path the next file dialog gives back.
  static std::string fileAnswer;
  // The file dialogs asked for.
  static std::vector<ui::FileRequest> fileRequests;

 private:
  static MainWindow* window_;
  static EmulatedRig* rig_;
};

}  // namespace kiv::gui::test
