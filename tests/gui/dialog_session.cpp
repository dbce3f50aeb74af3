/*
 * A global gtest environment builds one session for every window test: the rig first, since its
 * constructor sets the environment the emulator and core read, then a HOME in the rig's folder
 * without animations, the toolkit, the core and the main window. Hooks record each box and file
 * dialog in the static fields and answer from them. TearDown undoes this, deleting the rig last.
 */
#include "dialog_session.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>

#include "core/discovery/startup.h"
#include "emulator.h"

namespace kiv::gui::test {

MainWindow* DialogSession::window_ = nullptr;
EmulatedRig* DialogSession::rig_ = nullptr;
std::vector<Box> DialogSession::boxes;
bool DialogSession::okBoxAnswer = true;
std::function<void()> DialogSession::whileBoxIsUp;
std::string DialogSession::fileAnswer;
std::vector<ui::FileRequest> DialogSession::fileRequests;

void DialogSession::SetUp() {
  const char* rig = std::getenv("KIV_GUI_TEST_RIG");
  rig_ = rig ? new EmulatedRig(rig) : new EmulatedRig();
  ::setenv("HOME", rig_->dir().c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  // No state animations: a screenshot shows a control's new state at once.
  std::filesystem::create_directories(rig_->dir() / ".config/gtk-3.0");
  std::ofstream(rig_->dir() / ".config/gtk-3.0/settings.ini") << "[Settings]\ngtk-enable-animations=0\n";
  emu::registerEmulator();
  // Static, so the arguments outlive the call that takes them.
  static char name[] = "KIV";
  static char* argv[] = {name, nullptr};
  ASSERT_TRUE(ui::startToolkit(1, argv)) << "no display: run under xvfb-run";
  initSES(0);
  window_ = new MainWindow();
  window_->dialog().showModeless();
  ui::processPending();
  ui::setMessageBoxHook([](const std::string& text) { boxes.push_back({"", text}); });
  ui::setOkBoxHook([](const std::string& caption, const std::string& text) {
    boxes.push_back({caption, text});
    if (whileBoxIsUp) whileBoxIsUp();
    return okBoxAnswer;
  });
  ui::setFileDialogHook([](const ui::FileRequest& request) -> std::optional<std::string> {
    fileRequests.push_back(request);
    // An empty fileAnswer is still returned as a value, not as nullopt.
    return fileAnswer;
  });
}

void DialogSession::TearDown() {
  delete window_;
  ui::processPending();
  ui::setMessageBoxHook(nullptr);
  ui::setOkBoxHook(nullptr);
  ui::setFileDialogHook(nullptr);
  ui::stopToolkit();
  delete rig_;
}

// Registered during static initialization; gtest takes ownership of the environment and runs it
// around all tests.
testing::Environment* const kSession = testing::AddGlobalTestEnvironment(new DialogSession);

}  // namespace kiv::gui::test
