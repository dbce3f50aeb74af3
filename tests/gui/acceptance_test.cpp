// One scripted session of the dialog program on the rig with every model:
// the main window walked node by node, the Options window's two pages, and a
// SIM firmware update from its window to 100 % with the new revision shown
// after the refresh; the SIM detail window with its DATE and Firmware Update
// windows, and the DATE window of the osric, whose clock reads as no date;
// the Content window's two pages and the System Log window; a screenshot of
// every window on the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "core/api/api.h"
#include "core/discovery/registry.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "dialog_session.h"
#include "gui/content_window.h"
#include "gui/date_window.h"
#include "gui/firmware_window.h"
#include "gui/fru_view.h"
#include "gui/options_window.h"
#include "gui/refresh_state.h"
#include "gui/sim_detail_window.h"
#include "gui/system_log_window.h"
#include "main_tree.h"

namespace kiv::gui {
namespace {

using test::DialogSession;

// Every test drives the one main window the session holds, so a window a test leaves open is seen
// by the tests after it.
MainWindow& mainWindow() { return DialogSession::mainWindow(); }
ui::Dialog& mainDialog() { return mainWindow().dialog(); }

// SIM nodes are the second level of the enclosure tree, gathered enclosure by enclosure.
std::vector<ui::TreeItem> simNodes() {
  std::vector<ui::TreeItem> sims;
  for (ui::TreeItem jbod : mainDialog().treeChildren(kJbodTree, nullptr))
    for (ui::TreeItem sim : mainDialog().treeChildren(kJbodTree, jbod)) sims.push_back(sim);
  return sims;
}

void settle() { test::settle(mainWindow()); }

ChildWindows& windows() { return mainWindow().childWindows(); }

// With sim left at -1 it gives the enclosure's own node, as the tests below use it.
ui::TreeItem mainNode(int jbod, int sim = -1) { return test::mainNode(mainWindow(), jbod, sim); }

// Each enclosure node must show the Content button, and each SIM node its LED button and a detail
// text equal to simDetailText for the enclosure and SIM packed in the node's word.
TEST(Acceptance, EveryEnclosureAndSimShowsItsDetail) {
  std::vector<ui::TreeItem> jbods = mainDialog().treeChildren(kJbodTree, nullptr);
  EXPECT_EQ(jbods.size(), size_t(getJbodCount()));  // every enclosure the core found
  EXPECT_GE(jbods.size(), 6u);
  std::set<std::string> texts;
  for (ui::TreeItem jbod : jbods) {
    mainDialog().treeSelect(kJbodTree, jbod);
    EXPECT_TRUE(mainDialog().shown(kContentButton));
    for (ui::TreeItem sim : mainDialog().treeChildren(kJbodTree, jbod)) {
      mainDialog().treeSelect(kJbodTree, sim);
      uint32_t word = mainDialog().treeWord(kJbodTree, sim);
      EXPECT_EQ(mainDialog().text(kDetail), simDetailText(itemJbod(word), itemSim(word)));
      EXPECT_TRUE(mainDialog().shown(kJbodLedButton));
      texts.insert(mainDialog().text(kDetail));
    }
  }
  EXPECT_EQ(texts.size(), simNodes().size());  // each SIM tells its own story
  test::screenshot(mainDialog(), "acceptance-main-window");
}

// The Options window is made and removed through pending messages, so processPending runs before
// each check of options().
TEST(Acceptance, OptionsWindowBothPages) {
  mainDialog().click(kOptionsButton);
  ui::processPending();
  ASSERT_NE(mainWindow().options(), nullptr);
  ui::Dialog& options = mainWindow().options()->dialog();
  test::screenshot(options, "acceptance-options-general");
  options.clickTab(kOptionsTabs, kMailPage);
  test::screenshot(options, "acceptance-options-email");
  options.click(ui::kIdCancel);
  ui::processPending();
  EXPECT_EQ(mainWindow().options(), nullptr);
}

// The image is written by hand: 5000 zero bytes, revision 0999 at byte 32 and the size
// little-endian at 56; 5000 is 0x1388, so bytes 56 to 59 are 0x88, 0x13, 0, 0.
TEST(Acceptance, SimFirmwareUpdateFromItsWindow) {
  const int jbod = 0, sim = 1;
  std::string image = (DialogSession::rig().dir() / "accept.img").string();
  {
    std::string bytes(5000, '\0');
    bytes.replace(32, 4, "0999");
    for (size_t k = 0; k < 4; ++k) bytes[56 + k] = char(bytes.size() >> (8 * k));
    std::ofstream(image, std::ios::binary) << bytes;
  }
  // The session answers the next message box with OK and the next file dialog with the image path,
  // and records every box shown.
  DialogSession::boxes.clear();
  DialogSession::okBoxAnswer = true;
  DialogSession::fileAnswer = image;
  // The callback starts a main window refresh when the update ends; finishRefresh completes it
  // further down.
  FirmwareWindow* window = openFirmwareWindow(FirmwareKind::Update, firmwareTargetCode(jbod, sim, FRU_SIM),
                                              [] { mainWindow().startRefresh(); });
  ui::Dialog& dialog = window->dialog();
  dialog.click(kOpenButton);
  test::screenshot(dialog, "acceptance-firmware-update");
  int bar = -1;
  // The hook runs while the result box is up, so it catches the progress bar as the transfer left
  // it and photographs the finished window.
  DialogSession::whileBoxIsUp = [&] {
    bar = dialog.progress(kProgressBar);
    test::screenshot(dialog, "acceptance-firmware-update-done");
  };
  dialog.click(kStartButton);
  window->finishTransfer();
  DialogSession::whileBoxIsUp = nullptr;
  // Exactly one box, the success message, must have come up once the transfer finished.
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].text, "Firmware update OK!!\nPlease Power off or Reboot the JBOD.");
  EXPECT_EQ(bar, 100);
  // With the refresh done the core must be idle and the SIM's detail must show 0999, the revision
  // read back after the update.
  mainWindow().finishRefresh();
  EXPECT_FALSE(busy());
  EXPECT_NE(simDetailText(jbod, sim).find("0999"), std::string::npos);

  // The Download window opens with no completion callback and must be gone once its Close click is
  // processed.
  openFirmwareWindow(FirmwareKind::Download, firmwareTargetCode(jbod, sim, FRU_SIM), nullptr);
  test::screenshot(firmwareWindow(FirmwareKind::Download)->dialog(), "acceptance-firmware-download");
  firmwareWindow(FirmwareKind::Download)->dialog().click(kFirmwareCloseButton);
  ui::processPending();
  EXPECT_EQ(firmwareWindow(FirmwareKind::Download), nullptr);
}

// The detail window count is taken first since earlier tests may leave such windows open; the
// double-click must add exactly one, and Close must bring the count back.
TEST(Acceptance, SimDetailWindowWithItsDateAndFirmwareUpdateWindows) {
  settle();
  const int jbod = 0;
  ui::TreeItem jbodNode = mainNode(jbod);
  ASSERT_NE(jbodNode, nullptr);
  ASSERT_NE(mainNode(jbod, 0), nullptr);
  std::string nickname = mainDialog().treeText(kJbodTree, jbodNode);
  size_t before = windows().ofKind<SimDetailWindow>().size();
  mainDialog().doubleClick(kJbodTree, mainNode(jbod, 0));
  std::vector<SimDetailWindow*> details = windows().ofKind<SimDetailWindow>();
  ASSERT_EQ(details.size(), before + 1);
  SimDetailWindow* detail = details.back();
  ui::Dialog& d = detail->dialog();
  // The caption must begin with the enclosure's nickname as the tree shows it, then " / ".
  EXPECT_EQ(d.caption().rfind(nickname + " / ", 0), 0u) << d.caption();
  EXPECT_EQ(d.text(kSimLabel), "SIM");
  EXPECT_EQ(d.text(kDateButton), "DATE");
  EXPECT_EQ(d.text(kFwUpdateButton), "Firmware Update");
  EXPECT_FALSE(d.treeChildren(kFruTree, nullptr).empty());
  EXPECT_FALSE(d.text(kFruDetail).empty());
  test::screenshot(d, "acceptance-sim-detail");

  // DATE with the SIM the list leaves selected.
  ASSERT_TRUE(d.enabled(kDateButton));
  d.click(kDateButton);
  std::vector<DateWindow*> dates = windows().ofKind<DateWindow>();
  ASSERT_EQ(dates.size(), 1u);
  ui::Dialog& date = dates.back()->dialog();
  EXPECT_EQ(date.caption(), "DATE");
  ClockTime clock;
  // The clock label must parse as six numbers, year/month/day hour:minute:second; the year list's
  // index is the year less 2000.
  ASSERT_EQ(std::sscanf(date.text(kClockLabel).c_str(), "%d/%d/%d %d:%d:%d", &clock.year, &clock.month, &clock.day,
                        &clock.hour, &clock.minute, &clock.second),
            6)
      << date.text(kClockLabel);
  EXPECT_EQ(date.text(kClockLabel), clockText(clock));  // the SIM's clock as read
  EXPECT_EQ(date.comboSelection(kYearList), clock.year - 2000);
  EXPECT_EQ(date.text(kDateOk), "OK");
  test::screenshot(date, "acceptance-date");
  date.click(kDateCancel);
  EXPECT_TRUE(windows().ofKind<DateWindow>().empty());

  // Firmware Update for the first SIM.
  d.click(kSimPicture);
  ASSERT_TRUE(d.shown(kFwUpdateButton));
  ASSERT_TRUE(d.enabled(kFwUpdateButton));
  if (FirmwareWindow* open = firmwareWindow(FirmwareKind::Update)) {
    open->dialog().click(kFirmwareCloseButton);
    ui::processPending();
  }
  ASSERT_EQ(firmwareWindow(FirmwareKind::Update), nullptr);
  settle();
  d.click(kFwUpdateButton);
  ui::processPending();
  FirmwareWindow* update = firmwareWindow(FirmwareKind::Update);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->dialog().caption(), "Firmware update");
  update->dialog().click(kFirmwareCloseButton);
  ui::processPending();
  EXPECT_EQ(firmwareWindow(FirmwareKind::Update), nullptr);

  d.click(kViewCloseButton);
  ui::processPending();
  EXPECT_EQ(windows().ofKind<SimDetailWindow>().size(), before);
}

// The osric keeps its clock where the yol row, which takes it, does not
// read: the six bytes read there are no date, so its DATE window says the
// clock cannot be read, as for a SIM that cannot tell its time, and has no
// clock to count on.
TEST(Acceptance, DateWindowOfAClockThatReadsAsNoDate) {
  settle();
  const char serial[kSerialLength] = "OSR2026000105";
  // A negative id means no enclosure has this serial, and the test stops there.
  const int jbod = getJbodIdBySerialNo(serial);
  ASSERT_GE(jbod, 0);
  ASSERT_NE(mainNode(jbod, 0), nullptr);
  size_t before = windows().ofKind<SimDetailWindow>().size();
  mainDialog().doubleClick(kJbodTree, mainNode(jbod, 0));
  ASSERT_EQ(windows().ofKind<SimDetailWindow>().size(), before + 1);
  ui::Dialog& d = windows().ofKind<SimDetailWindow>().back()->dialog();
  // The detail window opens with a FRU selected, and DATE acts on it, so that item must be a SIM.
  uint32_t word = d.treeWord(kFruTree, d.treeSelection(kFruTree));
  ASSERT_EQ(fruWordType(word), FRU_SIM);
  ASSERT_TRUE(d.enabled(kDateButton));
  DialogSession::boxes.clear();
  d.click(kDateButton);
  ui::processPending();
  std::vector<DateWindow*> dates = windows().ofKind<DateWindow>();
  ASSERT_EQ(dates.size(), 1u);
  ui::Dialog& date = dates.back()->dialog();
  // The expected text comes from timeReadErrorText for this enclosure and SIM index; it must fill
  // both the one message box and the clock label.
  const std::string error = timeReadErrorText(jbod, fruWordIndex(word));
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].text, error);
  EXPECT_EQ(date.text(kClockLabel), error);
  // The clock fields have consecutive ids from kYearList, and each must have no selection (-1), so
  // no time is offered to set.
  for (int f = 0; f < kClockFields; ++f) EXPECT_EQ(date.comboSelection(kYearList + f), -1) << f;
  // A clock timer tick must not replace the error with a time.
  date.fireTimer(kClockTimer);
  EXPECT_EQ(date.text(kClockLabel), error);
  test::screenshot(date, "acceptance-date-no-date");
  date.click(kDateCancel);
  EXPECT_TRUE(windows().ofKind<DateWindow>().empty());
  d.click(kViewCloseButton);
  ui::processPending();
  EXPECT_EQ(windows().ofKind<SimDetailWindow>().size(), before);
}

// The Content window opens on its nickname page with the tree's nickname; its log path page shows
// the main window's first two log paths, for SIM0 and SIM1.
TEST(Acceptance, ContentAndSystemLogWindows) {
  settle();
  const int jbod = 0;
  ui::TreeItem jbodNode = mainNode(jbod);
  ASSERT_NE(jbodNode, nullptr);
  mainDialog().treeSelect(kJbodTree, jbodNode);
  mainDialog().click(kContentButton);
  std::vector<ContentWindow*> contents = windows().ofKind<ContentWindow>();
  ASSERT_EQ(contents.size(), 1u);
  ui::Dialog& content = contents.back()->dialog();
  EXPECT_EQ(content.caption(), "Content");
  EXPECT_EQ(content.text(kNicknameLabel), "JBOD Name  ");
  EXPECT_EQ(content.text(kNicknameEdit), mainDialog().treeText(kJbodTree, jbodNode));
  EXPECT_EQ(content.selectedTab(kContentTabs), kNicknamePage);
  test::screenshot(content, "acceptance-content");
  content.clickTab(kContentTabs, kLogPathPage);
  EXPECT_EQ(content.selectedTab(kContentTabs), kLogPathPage);
  EXPECT_EQ(content.text(kSim0LogLabel), "SIM0 Log File");
  ASSERT_GE(mainWindow().logPaths().size(), 2u);
  EXPECT_EQ(content.text(kSim0LogEdit), mainWindow().logPaths()[0]);
  EXPECT_EQ(content.text(kSim1LogEdit), mainWindow().logPaths()[1]);
  test::screenshot(content, "acceptance-content-log-file");
  content.click(kContentCancel);
  ui::processPending();
  EXPECT_TRUE(windows().ofKind<ContentWindow>().empty());

  // The System Log button must ask for a file exactly once, answered with the log written here;
  // the answer is cleared right after so no later file dialog gets it.
  std::string log = (DialogSession::rig().dir() / "accept-log.txt").string();
  std::ofstream(log, std::ios::binary) << "0000 2026/03/02 09:30:00 first\n0001 2026/03/02 09:31:00 second\n";
  DialogSession::boxes.clear();
  DialogSession::fileRequests.clear();
  DialogSession::fileAnswer = log;
  mainDialog().click(kSystemLogButton);
  DialogSession::fileAnswer.clear();
  EXPECT_EQ(DialogSession::fileRequests.size(), 1u);
  EXPECT_TRUE(DialogSession::boxes.empty());
  std::vector<SystemLogWindow*> logs = windows().ofKind<SystemLogWindow>();
  ASSERT_EQ(logs.size(), 1u);
  ui::Dialog& systemLog = logs.back()->dialog();
  EXPECT_EQ(systemLog.caption(), "System Log - (3 recorded)");
  // Each record's line ending comes back as \r\n, and the text ends with one more \r\n after the
  // last record.
  EXPECT_EQ(systemLog.text(kSystemLogText),
            "0000 2026/03/02 09:30:00 first\r\n0001 2026/03/02 09:31:00 second\r\n\r\n");
  test::screenshot(systemLog, "acceptance-system-log");
  systemLog.click(kSystemLogOk);
  ui::processPending();
  EXPECT_TRUE(windows().ofKind<SystemLogWindow>().empty());
}

}  // namespace
}  // namespace kiv::gui
