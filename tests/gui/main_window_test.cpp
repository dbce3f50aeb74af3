// The main window itself, under a virtual X server, over the emulated demo
// rig: the tree walked node by node, the texts and buttons each selection
// shows, the Enter key, and refreshes while a SIM stops answering and comes
// back. Each state is saved as a screenshot next to the test.
#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "emulated_rig.h"
#include "emulator.h"
#include "gui/refresh_state.h"
#include "main_tree.h"
#include "program_start.h"
#include "tests/mail/peer_support.h"

namespace kiv::gui {
namespace {

// The suite shares one rig and one window across all its tests, so each test starts from the state
// the previous one left. The tests that inject faults clear them and refresh back to six nodes
// before they end.
class MainWindowTest : public testing::Test {
 protected:
  // Order matters. The rig and the program start first. The window is shown and pending events are
  // processed so the tree is built before any test reads it. The message-box hook goes in last, so
  // each box's text is recorded in boxes_.
  static void SetUpTestSuite() {
    rig_ = new test::EmulatedRig();
    test::startProgram(*rig_);
    window_ = new MainWindow();
    window_->dialog().showModeless();
    ui::processPending();
    ui::setMessageBoxHook([](const std::string& text) { boxes_.push_back(text); });
  }
  // Teardown runs in reverse order: the window goes before the hook is cleared and the toolkit
  // stopped, and the rig that the window reads is deleted last.
  static void TearDownTestSuite() {
    delete window_;
    ui::setMessageBoxHook(nullptr);
    ui::stopToolkit();
    delete rig_;
  }

  ui::Dialog& dialog() { return window_->dialog(); }

  // Flattens the two-level tree depth first: each JBOD node is followed by its SIM nodes. The
  // start test's expected table assumes this order.
  std::vector<ui::TreeItem> allNodes() {
    std::vector<ui::TreeItem> nodes;
    for (ui::TreeItem jbod : dialog().treeChildren(kJbodTree, nullptr)) {
      nodes.push_back(jbod);
      for (ui::TreeItem sim : dialog().treeChildren(kJbodTree, jbod)) nodes.push_back(sim);
    }
    return nodes;
  }
  // Searches afresh on every call because a refresh rebuilds the tree. Returns null when no node
  // carries that sequence.
  ui::TreeItem nodeAt(int sequence) {
    for (ui::TreeItem item : allNodes())
      if (itemSequence(dialog().treeWord(kJbodTree, item)) == sequence) return item;
    return nullptr;
  }
  // Returns -1 for no selection; the refresh tests check for it after an enclosure disappears.
  int selectedSequence() {
    ui::TreeItem item = dialog().treeSelection(kJbodTree);
    return item ? itemSequence(dialog().treeWord(kJbodTree, item)) : -1;
  }
  // Clicks the button as a user would, then waits for the refresh it started, so the following
  // assertions see the rebuilt tree.
  void refresh() {
    dialog().click(kRefreshButton);
    window_->finishRefresh();
  }
  // The size floor of 1000 bytes keeps an empty or near-empty image file from passing as a
  // screenshot.
  void screenshot(const std::string& name) {
    std::filesystem::create_directories(KIV_SCREENSHOT_DIR);
    std::string path = std::string(KIV_SCREENSHOT_DIR) + "/" + name + ".png";
    ASSERT_TRUE(dialog().saveScreenshot(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
  }
  // What the detail box and the two selection buttons must show for a node.
  void expectSelectionShown(uint32_t word) {
    // SIM nodes show their SIM's detail and the JBOD LED button. Enclosure nodes show fixed
    // product text and the content button instead. Neither branch shows both buttons.
    if (isSimNode(word)) {
      EXPECT_EQ(dialog().text(kDetail), simDetailText(itemJbod(word), itemSim(word)));
      EXPECT_TRUE(dialog().shown(kJbodLedButton));
      EXPECT_FALSE(dialog().shown(kContentButton));
    } else {
      EXPECT_EQ(dialog().text(kDetail), "Norvik Bay Warden \r\nNORVIK\r\nversion : v0.98  ");
      EXPECT_FALSE(dialog().shown(kJbodLedButton));
      EXPECT_TRUE(dialog().shown(kContentButton));
    }
  }

  static test::EmulatedRig* rig_;
  static MainWindow* window_;
  static std::vector<std::string> boxes_;
};
test::EmulatedRig* MainWindowTest::rig_ = nullptr;
MainWindow* MainWindowTest::window_ = nullptr;
std::vector<std::string> MainWindowTest::boxes_;

TEST_F(MainWindowTest, StartsWithEveryEnclosureAndSimAndTheFirstJbodSelected) {
  EXPECT_EQ(dialog().caption(), "Norvik Bay Warden");
  struct Expected {
    const char* text;
    int image;
    uint32_t word;
  };
  // An image of -1 means the expected image is computed from the live status instead of fixed. A
  // null text skips the label check for that row.
  const Expected expected[] = {
      {"rack1-top", 0, 0x00000000}, {"SES 0", -1, 0x01000100}, {"SES 1", -1, 0x02000200},
      {nullptr, 0, 0x03010000},     {"SES 0", 5, 0x04010100},  {"SES 1", 5, 0x05010200},
  };
  std::vector<ui::TreeItem> nodes = allNodes();
  ASSERT_EQ(nodes.size(), std::size(expected));
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    uint32_t word = dialog().treeWord(kJbodTree, nodes[i]);
    EXPECT_EQ(word, expected[i].word);
    if (expected[i].text) {
      EXPECT_EQ(dialog().treeText(kJbodTree, nodes[i]), expected[i].text);
    }
    // For -1 rows the expected image is simImage of the SES status the core reports for that SIM,
    // so the check holds whatever status the rig gives.
    int image = expected[i].image >= 0
                    ? expected[i].image
                    : simImage(cli_getFruStatus(itemJbod(word), itemSim(word), FRU_SES, itemSim(word)));
    EXPECT_EQ(dialog().treeImage(kJbodTree, nodes[i]), image);
  }
  // Sequence 0 is the first node. Word 0 is the first row's word in the table, so the enclosure
  // branch of expectSelectionShown applies.
  EXPECT_EQ(selectedSequence(), 0);
  expectSelectionShown(0);
  EXPECT_FALSE(dialog().shown(kMailButton));
  screenshot("main-window-start");
}

TEST_F(MainWindowTest, EverySelectionShowsItsDetailAndButtons) {
  for (ui::TreeItem item : allNodes()) {
    dialog().treeSelect(kJbodTree, item);
    uint32_t word = dialog().treeWord(kJbodTree, item);
    SCOPED_TRACE(word);
    expectSelectionShown(word);
    if (isSimNode(word)) {
      int jbod = itemJbod(word);
      // The caption follows the indicator state read through the working SIM of the JBOD's SIM
      // mask, addressed at the selected SIM's element.
      int state = cli_getIndicatorState(jbod, workingSim(getSimMask(jbod)), FRU_SES, itemSim(word));
      EXPECT_EQ(dialog().text(kJbodLedButton), jbodLedCaption(state));
    }
  }
  dialog().treeSelect(kJbodTree, nodeAt(2));
  screenshot("main-window-sim-selected");
}

// Enter raises exactly one message box, whose text is a log file name, and the tree is still shown
// afterwards.
TEST_F(MainWindowTest, EnterShowsTheSecondLogFileNameAndTheWindowStays) {
  boxes_.clear();
  dialog().pressEnter();
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "JBOD_PLV60A1000123-SES-1.txt");
  EXPECT_TRUE(dialog().shown(kJbodTree));
}

// A refresh keeps the selection on its enclosure and SIM wherever the
// rebuilt tree puts them; a SIM that is gone gives way to its enclosure's
// other SIM, and a pulled enclosure leaves nothing selected, so the JBOD LED
// button acts on no other enclosure.
TEST_F(MainWindowTest, RefreshKeepsTheSelectionOnItsEnclosureAndSim) {
  struct Case {
    const char* name;
    int jbod, sim;  // selected before
    std::vector<const char*> pulled;
    int nowJbod, nowSim;  // selected after; -2: nothing
  };
  // Example: in the second case SIM 1 of JBOD 0 is selected and plv0.sim1 is pulled. After the
  // refresh, SIM 0 of JBOD 0 must be selected.
  const Case cases[] = {
      {"main-window-sim-gone", 1, 0, {"plv0.sim1"}, 1, 0},
      {"main-window-other-sim", 0, 1, {"plv0.sim1"}, 0, 0},
      {"main-window-jbod-followed", 1, -1, {"plv0.sim1"}, 1, -1},
      {"main-window-enclosure-pulled", 0, 1, {"plv0.sim0", "plv0.sim1"}, -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog().treeSelect(kJbodTree, test::mainNode(*window_, c.jbod, c.sim));
    ASSERT_TRUE(dialog().treeSelection(kJbodTree));
    for (const char* sim : c.pulled) ASSERT_TRUE(rig_->emu(std::string("fault add ") + sim + " pull"));
    refresh();
    // Every case pulls something, so fewer than six nodes proves the refresh saw the fault before
    // the selection is judged.
    EXPECT_LT(allNodes().size(), 6u);
    EXPECT_TRUE(dialog().enabled(kRefreshButton));
    if (c.nowJbod == -2) {
      EXPECT_EQ(selectedSequence(), -1);
      EXPECT_EQ(dialog().text(kDetail), "");
      EXPECT_FALSE(dialog().shown(kJbodLedButton));
      EXPECT_FALSE(dialog().shown(kContentButton));
      // The hidden LED button is clicked anyway. JBOD 1's indicator must read the same before and
      // after, so the button acts on no leftover enclosure.
      int yolLed = cli_getIndicatorState(1, 0, FRU_SES, 0);
      dialog().click(kJbodLedButton);
      // The click may start a refresh, so it is finished before the indicator is read again.
      window_->finishRefresh();
      EXPECT_EQ(cli_getIndicatorState(1, 0, FRU_SES, 0), yolLed);
    } else {
      ui::TreeItem now = test::mainNode(*window_, c.nowJbod, c.nowSim);
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(dialog().treeSelection(kJbodTree), now);
      expectSelectionShown(dialog().treeWord(kJbodTree, now));
    }
    screenshot(c.name);
    // Clearing the faults and refreshing restores the six nodes that the next case and later tests
    // rely on.
    ASSERT_TRUE(rig_->emu("fault clear"));
    refresh();
    ASSERT_EQ(allNodes().size(), 6u);
    // Nothing selected stays so until the user selects again.
    if (c.nowJbod == -2) {
      EXPECT_EQ(selectedSequence(), -1);
    }
  }
}

TEST_F(MainWindowTest, EnclosureThatStopsAnsweringTurnsGreyAndLosesItsSims) {
  dialog().treeSelect(kJbodTree, nodeAt(5));
  // Both SIMs of the enclosure at sequence 3 fail. The selected node 5 is one of its SIMs, so no
  // SIM of that enclosure is left to select.
  ASSERT_TRUE(rig_->emu("fault add yol0.sim0 transport-failure --count -1"));
  ASSERT_TRUE(rig_->emu("fault add yol0.sim1 transport-failure --count -1"));
  refresh();
  ui::TreeItem yol = nodeAt(3);
  ASSERT_NE(yol, nullptr);
  // The enclosure node itself stays in the tree, with the uninstalled image and no children.
  EXPECT_EQ(dialog().treeImage(kJbodTree, yol), STATUS_UNINSTALLED);
  EXPECT_TRUE(dialog().treeChildren(kJbodTree, yol).empty());
  EXPECT_EQ(selectedSequence(), -1);  // neither SIM of the selected one's enclosure is left
  EXPECT_EQ(dialog().text(kDetail), "");
  EXPECT_FALSE(dialog().shown(kJbodLedButton));
  EXPECT_FALSE(dialog().shown(kContentButton));
  screenshot("main-window-enclosure-lost");
  ASSERT_TRUE(rig_->emu("fault clear"));
  refresh();
  EXPECT_EQ(allNodes().size(), 6u);
}

TEST_F(MainWindowTest, JbodLedButtonTogglesTheLocatorAndTheCaptionFollows) {
  dialog().treeSelect(kJbodTree, nodeAt(1));  // rack1-top, SES 0
  const char* captions[] = {"JBOD LED ON", "JBOD LED OFF"};
  ASSERT_EQ(dialog().text(kJbodLedButton), captions[0]);
  // The test starts from off. round % 2 gives indicator 1 then 0 and indexes the captions the same
  // way, so the test ends with the locator off, as it began.
  for (int round = 1; round <= 2; ++round) {
    dialog().click(kJbodLedButton);
    window_->finishRefresh();
    EXPECT_EQ(selectedSequence(), 1);
    EXPECT_EQ(dialog().text(kJbodLedButton), captions[round % 2]) << round;
    EXPECT_EQ(cli_getIndicatorState(0, 0, FRU_SES, 0), round % 2);
    EXPECT_TRUE(dialog().enabled(kJbodLedButton));
    if (round == 1) screenshot("main-window-led-on");
  }
}

// The signal must fire once per completed refresh: two refreshes give two calls. The local slot
// object disconnects itself when destroyed, as has_slots does in sigslot.
TEST_F(MainWindowTest, SignalFollowsEveryRefresh) {
  struct Counter : sigslot::has_slots<> {
    void onRefreshed() { ++calls; }
    int calls = 0;
  } counter;
  window_->refreshed.connect(&counter, &Counter::onRefreshed);
  refresh();
  refresh();
  EXPECT_EQ(counter.calls, 2);
}

}  // namespace
}  // namespace kiv::gui

namespace kiv::gui {
namespace {

// Reads a whole file as raw bytes. A path that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A control request adds an entry to the SIMs' logs: the next refresh
// rewrites the log files and mails them; the window is rebuilt meanwhile.
TEST_F(MainWindowTest, ANewLogEntrySendsTheAlertMailWithEveryLogAttached) {
  std::unique_ptr<AiosmtpdSink> sink(AiosmtpdSink::started());
  ASSERT_NE(sink, nullptr) << "aiosmtpd did not start";
  // This first refresh makes the later refresh's new entry the only change that can lead to mail.
  refresh();  // brings the log files up to date, without mail settings
  u16 port = sink->port("plain");
  window_->setAlertMailSettings([port] {
    MailSettings s;
    s.username = kPeerUser;
    s.password = kPeerPassword;
    s.senderName = "Warden";
    s.senderMail = "warden@example.com";
    // The doubled semicolon leaves an empty piece. The expected recipients are the two To
    // addresses and then the CC address, so the empty piece is dropped.
    s.recipient = "ops@example.com;;lead@example.com";
    s.ccRecipient = "audit@example.com";
    s.mailServer = "127.0.0.1";
    s.port = std::to_string(port);
    s.auth = NO_SECURITY;
    return s;
  });
  {
    CoreGuard guard(coreLock());
    // Toggling the indicator under the core lock is the control request that adds the log entry.
    // It must return 0.
    ASSERT_EQ(cli_toggleIndicator(1, 0, FRU_SES, 0), 0);
  }
  refresh();
  EXPECT_EQ(allNodes().size(), 6u);  // the tree is rebuilt whatever the mail does
  // The alert mailer's queue is drained before the sink's directory is polled, for up to 30000 ms.
  window_->alertMailer().drain();
  ReceivedMail alert;
  ASSERT_TRUE(waitForDirectory(sink->outDir(), [&] { return sink->received("Alert E-Mail", alert); }, 30000));
  EXPECT_EQ(alert.login, kPeerUser);
  EXPECT_EQ(alert.rcptTos, (std::vector<std::string>{"ops@example.com", "lead@example.com", "audit@example.com"}));
  EXPECT_NE(alert.text.find("This is an alert email which has been sent by Norvik Bay Warden"), std::string::npos);
  const std::vector<std::string>& paths = window_->logPaths();
  // Each log path must appear as one attachment, in order, named by its file name part and
  // carrying the file's exact bytes.
  ASSERT_EQ(alert.attachments.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(alert.attachments[i].first, fileNamePart(paths[i]));
    EXPECT_EQ(alert.attachments[i].second, fileBytes(paths[i]));
  }
  // The third log file has CRLF line ends, which the byte comparison above shows reach the
  // attachment unchanged.
  EXPECT_NE(fileBytes(paths[2]).find("\r\n"), std::string::npos);
  // No new entry: the log files keep their length and no mail goes out.
  refresh();
  window_->alertMailer().drain();
  EXPECT_EQ(sink->mailsReceived(), 1);
  // Mail settings are cleared first. Then the indicator is toggled back and a refresh run, so
  // later tests find the locator as before.
  window_->setAlertMailSettings(nullptr);
  {
    CoreGuard guard(coreLock());
    cli_toggleIndicator(1, 0, FRU_SES, 0);
  }
  refresh();
}

}  // namespace
}  // namespace kiv::gui
