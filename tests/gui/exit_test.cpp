// Exit while an alert mail waits on a server that accepts the connection and
// never answers: every window of the program leaves the screen at once; the
// mail gets its grace on the platform's clock (the emulator's, so no real
// time passes), is then cancelled, and the fact is written to standard
// output, where the mail results go.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <future>
#include <memory>

#include "core/api/api.h"
#include "core/fru/fru_types.h"
#include "device_backend.h"
#include "gui/options_window.h"
#include "gui/refresh_state.h"
#include "gui/sim_detail_window.h"
#include "main_tree.h"
#include "program_start.h"
#include "screenshots.h"
#include "tests/mail/script_server.h"

namespace kiv::gui {
namespace {

class ExitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rig_ = new test::EmulatedRig();
    ::setenv("HOME", rig_->dir().c_str(), 1);  // the settings profile
    test::startProgram(*rig_);
  }
  static void TearDownTestSuite() {
    ui::stopToolkit();
    delete rig_;
  }

  static std::unique_ptr<MainWindow> openMainWindow() {
    auto window = std::make_unique<MainWindow>();
    window->dialog().showModeless();
    ui::processPending();
    return window;
  }
  // Ends the window as the program does after Exit; the platform clock's
  // time it took and what it wrote to standard output.
  static std::pair<u64, std::string> endWindow(std::unique_ptr<MainWindow>& window) {
    platform::Clock& clock = platform::backend().clock();
    testing::internal::CaptureStdout();
    const u64 before = clock.nowMs();
    window.reset();
    const u64 waited = clock.nowMs() - before;
    return {waited, testing::internal::GetCapturedStdout()};
  }

  static test::EmulatedRig* rig_;
};
test::EmulatedRig* ExitTest::rig_ = nullptr;

MailSettings alertMailTo(u16 port) {
  MailSettings s;
  s.username = "warden";
  s.password = "secret";
  s.senderMail = "warden@example.test";
  s.recipient = "ops@example.test";
  s.mailServer = "127.0.0.1";
  s.port = std::to_string(port);
  s.auth = NO_SECURITY;
  return s;
}

TEST_F(ExitTest, AnAlertMailInFlightIsCancelledAfterItsGraceAndNoWindowStays) {
  std::promise<void> accepted;
  ScriptServer silent({ScriptServer::run([&] { accepted.set_value(); })});
  std::unique_ptr<MainWindow> window = openMainWindow();
  window->setAlertMailSettings([port = silent.port()] { return alertMailTo(port); });
  {
    CoreGuard guard(coreLock());
    ASSERT_EQ(cli_toggleIndicator(1, 0, FRU_SES, 0), 0);  // a new log entry: the logs change
  }
  window->dialog().click(kRefreshButton);
  test::settle(*window);
  ASSERT_EQ(accepted.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "no alert mail went out";

  // A SIM detail window and the Options window are open as well.
  window->dialog().doubleClick(kJbodTree, test::mainNode(*window, 0, 0));
  window->dialog().click(kOptionsButton);
  ui::processPending();
  std::vector<SimDetailWindow*> sims = window->childWindows().ofKind<SimDetailWindow>();
  ASSERT_EQ(sims.size(), 1u);
  ASSERT_NE(window->options(), nullptr);
  test::screenshot(window->dialog(), "exit-main-window-before");
  test::screenshot(sims[0]->dialog(), "exit-sim-window-before");
  bool blank = true;
  test::screenPicture("exit-screen-before", blank);
  EXPECT_FALSE(blank) << "the windows are not on the screen";

  window->dialog().click(kExitButton);
  EXPECT_FALSE(window->dialog().shownOnScreen());
  EXPECT_EQ(window->options(), nullptr);
  EXPECT_TRUE(window->childWindows().ofKind<SimDetailWindow>().empty());
  test::screenPicture("exit-screen-after-exit", blank);
  EXPECT_TRUE(blank) << "a window stayed on the screen after Exit";

  auto [waited, printed] = endWindow(window);
  EXPECT_GE(waited, kExitMailGraceMs);        // the grace ran on the platform clock
  EXPECT_LT(waited, kExitMailGraceMs + 1000);  // and no longer
  EXPECT_EQ(printed, "Error: Mail was cancelled.\n");
  silent.join();
  EXPECT_TRUE(silent.clientClosed);  // the client hung up; the server never gave up
}

TEST_F(ExitTest, WithNoMailOnItsWayExitWaitsForNothing) {
  std::unique_ptr<MainWindow> window = openMainWindow();
  window->dialog().click(kExitButton);
  auto [waited, printed] = endWindow(window);
  EXPECT_EQ(waited, 0u);
  EXPECT_EQ(printed, "");
}

}  // namespace
}  // namespace kiv::gui
