// Exit while an alert mail waits on a server that accepts the connection and
// never answers: every window of the program leaves the screen at once; the
// mail gets its grace on the platform's clock (the emulator's, so no real
// time passes, also when its virtual clock has reached its stop), is then
// cancelled, and the fact is written to standard output, where the mail
// results go.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "core/api/api.h"
#include "core/fru/fru_types.h"
#include "device_backend.h"
#include "enclosure_clock.h"
#include "gui/options_window.h"
#include "gui/refresh_state.h"
#include "gui/sim_detail_window.h"
#include "main_tree.h"
#include "program_start.h"
#include "screenshots.h"
#include "silent_mail_server.h"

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
  // A change of the logs and a refresh: the alert mail goes out to the
  // silent server.
  static void sendAlertMail(MainWindow& window, test::SilentMailServer& silent) {
    window.setAlertMailSettings([settings = silent.settings()] { return settings; });
    {
      CoreGuard guard(coreLock());
      ASSERT_EQ(cli_toggleIndicator(1, 0, FRU_SES, 0), 0);  // a new log entry: the logs change
    }
    window.dialog().click(kRefreshButton);
    test::settle(window);
    ASSERT_TRUE(silent.accepted()) << "no alert mail went out";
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

TEST_F(ExitTest, AnAlertMailInFlightIsCancelledAfterItsGraceAndNoWindowStays) {
  test::SilentMailServer silent;
  std::unique_ptr<MainWindow> window = openMainWindow();
  ASSERT_NO_FATAL_FAILURE(sendAlertMail(*window, silent));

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
  EXPECT_TRUE(silent.clientHungUp());  // long before the server would give up
}

TEST_F(ExitTest, WithNoMailOnItsWayExitWaitsForNothing) {
  std::unique_ptr<MainWindow> window = openMainWindow();
  window->dialog().click(kExitButton);
  auto [waited, printed] = endWindow(window);
  EXPECT_EQ(waited, 0u);
  EXPECT_EQ(printed, "");
}

// The virtual clock at its stop, where sleeping cannot move it on: the sleeps
// of the grace still count, so Exit ends after the grace as anywhere else.
TEST_F(ExitTest, AtTheClocksStopAnAlertMailInFlightGetsItsGraceAndNoMore) {
  emu::Emulator* emulator = emu::activeEmulator();
  ASSERT_NE(emulator, nullptr);
  emulator->advanceMs(emu::kClockSpanMs);
  ASSERT_EQ(emulator->nowMs(), emu::kClockSpanMs);
  test::SilentMailServer silent;
  std::unique_ptr<MainWindow> window = openMainWindow();
  ASSERT_NO_FATAL_FAILURE(sendAlertMail(*window, silent));
  window->dialog().click(kExitButton);
  auto [waited, printed] = endWindow(window);
  EXPECT_GE(waited, kExitMailGraceMs);
  EXPECT_LT(waited, kExitMailGraceMs + 1000);
  EXPECT_EQ(printed, "Error: Mail was cancelled.\n");
  EXPECT_TRUE(silent.clientHungUp());
  EXPECT_EQ(emulator->nowMs(), emu::kClockSpanMs);  // the enclosures' time stays at the stop
}

}  // namespace
}  // namespace kiv::gui
