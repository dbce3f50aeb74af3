// The firmware windows opened for a SIM node: an empty file name, a SIM
// image sent to the selected SIM of the second JBOD with the progress bar
// reaching 100 % and the new revision shown after the refresh, an image read
// back into a file, a failed read-back, and START waiting for a refresh.
// The refresh flag is free again after every path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/api/api.h"
#include "core/fru/fru_types.h"
#include "dialog_session.h"
#include "gui/firmware_window.h"
#include "gui/refresh_state.h"
#include "tests/firmware_image.h"

namespace kiv::gui {
namespace {

using test::DialogSession;

// Every case talks to the dialogs through the static DialogSession record, so SetUp and TearDown
// both reset the parts of it that a case changes; `kind_` decides which of the two firmware
// windows `window()` and `dialog()` look up.
class FirmwareWindowTest : public testing::Test {
 protected:
  // Boxes left over from an earlier case would break the `boxes.size()` checks. Message boxes are
  // answered with OK unless a case says otherwise, and no file is offered.
  void SetUp() override {
    DialogSession::boxes.clear();
    DialogSession::okBoxAnswer = true;
    DialogSession::whileBoxIsUp = nullptr;
    DialogSession::fileAnswer.clear();
  }
  // The hook is cleared first because the lambdas capture the case's locals by reference, and
  // those locals are gone by now. A window still open is closed with its close box. The refresh
  // flag must then be free, whichever path the case took.
  void TearDown() override {
    DialogSession::whileBoxIsUp = nullptr;
    if (FirmwareWindow* w = window()) w->dialog().pressCloseBox();
    ui::processPending();
    EXPECT_FALSE(busy());
  }
  static MainWindow& main() { return DialogSession::mainWindow(); }
  // Set by `open()`, so after opening a Download window, `window()` finds the Download window and
  // not the Update one.
  FirmwareKind kind_ = FirmwareKind::Update;
  FirmwareWindow* window() { return firmwareWindow(kind_); }
  ui::Dialog& dialog() { return window()->dialog(); }
  // The target code names the SIM node of the given JBOD and SIM. The callback starts a refresh of
  // the main window; the update case ends that refresh with `finishRefresh()`. When a window of
  // this kind is already open, the same window comes back.
  FirmwareWindow& open(FirmwareKind kind, int jbod, int sim) {
    kind_ = kind;
    FirmwareWindow* w = openFirmwareWindow(kind, firmwareTargetCode(jbod, sim, FRU_SIM),
                                           [] { main().startRefresh(); });
    ui::processPending();
    return *w;
  }
  // An image whose header names its revision and, at byte 56, its size.
  std::string image(const std::string& revision, size_t size) {
    // For example, `image("0307", 6000)` writes `sim-0307.img` in the rig folder and returns its
    // path, which the cases hand to the file dialog.
    return kivtest::writeFirmwareImage((DialogSession::rig().dir() / ("sim-" + revision + ".img")).string(), size,
                                       revision);
  }
  // The detail text of a SIM node after selecting it in the main window.
  std::string mainDetailOf(int jbod, int sim) {
    // Each child's word is compared with the word rebuilt from its own sequence and the wanted
    // JBOD and SIM, so the match ignores where the node sits in the sequence. An empty string
    // comes back when no node matches, and any `find` on it then fails.
    for (ui::TreeItem j : main().dialog().treeChildren(kJbodTree, nullptr))
      for (ui::TreeItem s : main().dialog().treeChildren(kJbodTree, j))
        if (main().dialog().treeWord(kJbodTree, s) == itemWord(itemSequence(main().dialog().treeWord(kJbodTree, s)), jbod, sim)) {
          main().dialog().treeSelect(kJbodTree, s);
          return main().dialog().text(kDetail);
        }
    return "";
  }
};

TEST_F(FirmwareWindowTest, OpensWithItsLabelsAndOnlyOncePerKind) {
  FirmwareWindow& update = open(FirmwareKind::Update, 0, 0);
  // A second open for a different target returns the first window, not a new one.
  EXPECT_EQ(&open(FirmwareKind::Update, 1, 1), &update);
  EXPECT_EQ(dialog().caption(), "Firmware update");
  EXPECT_EQ(dialog().text(kImageLabel), "Image File Name :");
  EXPECT_EQ(dialog().text(kZeroLabel), "0%");
  EXPECT_EQ(dialog().text(kHundredLabel), "100%");
  EXPECT_EQ(dialog().text(kImageEdit), "");
  EXPECT_EQ(dialog().progress(kProgressBar), 0);
  EXPECT_TRUE(dialog().shown(kOpenButton));
  test::screenshot(dialog(), "firmware-update-open");
  dialog().click(kFirmwareCloseButton);
  ui::processPending();
  EXPECT_EQ(firmwareWindow(FirmwareKind::Update), nullptr);

  open(FirmwareKind::Download, 0, 0);
  EXPECT_EQ(dialog().caption(), "Firmware download");
  EXPECT_TRUE(dialog().shown(kBrowseButton));
  test::screenshot(dialog(), "firmware-download-open");
}

// `false` stands for the box closed with its close box; with OK the window goes at once. Either
// way, the busy flag was never taken.
TEST_F(FirmwareWindowTest, AnEmptyFileNameShowsTheErrorBoxAndStartsNothing) {
  for (bool closedWithOk : {false, true}) {
    open(FirmwareKind::Update, 0, 0);
    DialogSession::okBoxAnswer = closedWithOk;
    // Cleared per round, so the second round counts only its own box.
    DialogSession::boxes.clear();
    dialog().click(kStartButton);
    ui::processPending();
    ASSERT_EQ(DialogSession::boxes.size(), 1u);
    EXPECT_EQ(DialogSession::boxes[0].caption, "ERROR");
    EXPECT_EQ(DialogSession::boxes[0].text, "ERROR!NULL file name.");
    EXPECT_FALSE(busy());
    if (closedWithOk) {
      EXPECT_EQ(window(), nullptr);
    } else {  // the window stays, its buttons off, until its close box
      ASSERT_NE(window(), nullptr);
      EXPECT_FALSE(window()->transferRunning());
      EXPECT_FALSE(dialog().enabled(kStartButton));
      EXPECT_FALSE(dialog().enabled(kFirmwareCloseButton));
      dialog().pressCloseBox();
      ui::processPending();
      EXPECT_EQ(window(), nullptr);
    }
  }
}

TEST_F(FirmwareWindowTest, AnImageReachesTheSelectedSimOfTheSecondJbod) {
  ASSERT_NE(mainDetailOf(1, 1).find("0205"), std::string::npos);
  open(FirmwareKind::Update, 1, 1);
  // This is what the file dialog will return when Open is clicked.
  DialogSession::fileAnswer = image("0307", 6000);
  dialog().click(kOpenButton);
  EXPECT_EQ(dialog().text(kImageEdit), DialogSession::fileAnswer);
  ASSERT_FALSE(DialogSession::fileRequests.empty());
  EXPECT_FALSE(DialogSession::fileRequests.back().save);  // an image to open
  // The value stays -1 when the result box never comes up, so the check for 100 fails then too.
  int barWhileBoxIsUp = -1;
  DialogSession::whileBoxIsUp = [&] {
    barWhileBoxIsUp = dialog().progress(kProgressBar);
    EXPECT_TRUE(busy());  // held until the box is closed
    test::screenshot(dialog(), "firmware-update-done");
  };
  // Once Start is clicked, the flag is held, every button is off and the progress timer ticks
  // until the transfer ends.
  dialog().click(kStartButton);
  ASSERT_TRUE(window()->transferRunning());
  EXPECT_TRUE(busy());
  EXPECT_FALSE(dialog().enabled(kStartButton));
  EXPECT_FALSE(dialog().enabled(kOpenButton));
  EXPECT_FALSE(dialog().enabled(kFirmwareCloseButton));
  EXPECT_TRUE(dialog().timerRunning(kFirmwareProgressTimer));
  test::screenshot(dialog(), "firmware-update-running");
  // Runs the transfer to its end; the result box then comes up and calls the hook.
  window()->finishTransfer();

  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].caption, "Firmware update");
  EXPECT_EQ(DialogSession::boxes[0].text, "Firmware update OK!!\nPlease Power off or Reboot the JBOD.");
  EXPECT_EQ(barWhileBoxIsUp, 100);
  EXPECT_EQ(window(), nullptr);  // closed with OK
  // Only this ends the refresh that the window's callback started; before it, the flag stays
  // taken.
  main().finishRefresh();        // the refresh the update started
  EXPECT_FALSE(busy());
  std::string detail = mainDetailOf(1, 1);
  EXPECT_NE(detail.find("0307"), std::string::npos) << detail;
  EXPECT_EQ(detail.find("0205"), std::string::npos) << detail;
  // The detail of JBOD 0's SIM still shows its old revision.
  EXPECT_NE(mainDetailOf(0, 0).find("0112"), std::string::npos);  // the other JBOD untouched
}

TEST_F(FirmwareWindowTest, AReadBackFillsTheChosenFileAndTheCloseBoxStillFreesTheFlag) {
  open(FirmwareKind::Download, 0, 1);
  std::string path = (DialogSession::rig().dir() / "back.bin").string();
  DialogSession::fileAnswer = path;
  dialog().click(kBrowseButton);
  ASSERT_FALSE(DialogSession::fileRequests.empty());
  EXPECT_TRUE(DialogSession::fileRequests.back().save);  // a file to write
  EXPECT_EQ(dialog().text(kImageEdit), path);
  // With the box closed this way, the window stays but the flag must still be released.
  DialogSession::okBoxAnswer = false;  // box 159 closed with its close box
  int barWhileBoxIsUp = -1;
  DialogSession::whileBoxIsUp = [&] { barWhileBoxIsUp = dialog().progress(kProgressBar); };
  dialog().click(kStartButton);
  window()->finishTransfer();
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].caption, "Firmware download");
  EXPECT_EQ(DialogSession::boxes[0].text, "Firmware download OK!!");
  EXPECT_EQ(barWhileBoxIsUp, 100);
  EXPECT_FALSE(busy());
  ASSERT_NE(window(), nullptr);  // stays until its close box
  EXPECT_GT(std::filesystem::file_size(path), 128u);
  test::screenshot(dialog(), "firmware-download-done");
  // A refresh can start again, which shows that the flag was released.
  main().dialog().click(kRefreshButton);  // refreshes run again
  main().finishRefresh();
  EXPECT_FALSE(busy());
}

TEST_F(FirmwareWindowTest, AFailedReadBackShowsTheEngineCodeAndFreesTheFlag) {
  open(FirmwareKind::Download, 0, 0);
  // The folder does not exist, so the read-back cannot write its file and the failure box shows
  // the engine's code.
  dialog().setText(kImageEdit, (DialogSession::rig().dir() / "no-such-folder" / "back.bin").string());
  dialog().click(kStartButton);
  window()->finishTransfer();
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].text, "\nFirmware Download failed!!! -1 \n");
  EXPECT_EQ(window(), nullptr);
  EXPECT_FALSE(busy());
}

TEST_F(FirmwareWindowTest, StartWaitsWhileARefreshHoldsTheFlag) {
  open(FirmwareKind::Download, 0, 0);
  dialog().setText(kImageEdit, (DialogSession::rig().dir() / "wait.bin").string());
  // The flag is taken here as a refresh would take it, so Start has to wait on the busy timer.
  ASSERT_TRUE(tryBeginBusy());  // a refresh is running
  dialog().click(kStartButton);
  EXPECT_FALSE(window()->transferRunning());
  EXPECT_TRUE(dialog().timerRunning(kFirmwareBusyTimer));
  // While the flag is held, each tick leaves the transfer unstarted.
  dialog().fireTimer(kFirmwareBusyTimer);
  EXPECT_FALSE(window()->transferRunning());
  endBusy();  // the refresh ends
  // The first tick after the flag is free starts the transfer and stops the timer.
  dialog().fireTimer(kFirmwareBusyTimer);
  EXPECT_TRUE(window()->transferRunning());
  EXPECT_FALSE(dialog().timerRunning(kFirmwareBusyTimer));
  window()->finishTransfer();
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].text, "Firmware download OK!!");
}

}  // namespace
}  // namespace kiv::gui
