// The Content and System Log windows over the test rig: opened from their
// buttons in the main window, their controls and texts, nicknames written to
// the enclosure and read back through kiv_cli, the boxes for refused ones,
// log paths kept or left, and log files shown or refused.
#include "gui/content_window.h"

#include <fstream>

#include "gui/content_rules.h"
#include "gui/system_log_window.h"
#include "window_fixture.h"

namespace kiv::gui::test {
namespace {

// Fixture helpers that reach the Content window through the main window's tree and button, and
// read the enclosure's nickname from outside the program.
class ContentWindowTest : public WindowTest {
 protected:
  // Selects the JBOD's tree node and clicks Content, then returns the newest ContentWindow, or
  // null when none is open; a window already open before the click would be returned as well.
  ContentWindow* openContent(int jbod) {
    settle();
    main().dialog().treeSelect(kJbodTree, mainNode(jbod));
    main().dialog().click(kContentButton);
    std::vector<ContentWindow*> open = windows().ofKind<ContentWindow>();
    return open.empty() ? nullptr : open.back();
  }
  // Trims the trailing blanks and newline from the kiv_cli output, so rack1 followed by spaces and
  // a newline gives rack1, and output of blanks alone gives an empty string because npos maps to
  // length 0.
  static std::string enclosureNickname(int jbod) {
    std::string out = kivCli("nickname jbod" + std::to_string(jbod)).out;
    size_t end = out.find_last_not_of(" \n");  // the page's blank fill, then the line end
    return out.substr(0, end == std::string::npos ? 0 : end + 1);
  }
};

TEST_F(ContentWindowTest, OpensForTheSelectedJbodWithBothPages) {
  ContentWindow* w = openContent(0);
  ASSERT_NE(w, nullptr);
  ui::Dialog& d = w->dialog();
  EXPECT_EQ(d.caption(), "Content");
  const std::pair<int, const char*> texts[] = {
      {kNicknameLabel, "JBOD Name  "}, {kSim0LogLabel, "SIM0 Log File"}, {kSim1LogLabel, "SIM1 Log File"},
      {kSim0Browse, "Browse"},         {kSim1Browse, "Browse"},          {kContentOk, "OK"},
      {kContentCancel, "Cancel"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(d.text(id), text) << id;
  EXPECT_EQ(d.text(kNicknameEdit), "rack1-top");
  // The main window keeps two log paths per JBOD, SIM0 then SIM1: JBOD 0 uses entries 0 and 1,
  // JBOD 1 entries 2 and 3.
  EXPECT_EQ(d.text(kSim0LogEdit), main().logPaths().at(0));
  EXPECT_EQ(d.text(kSim1LogEdit), main().logPaths().at(1));
  EXPECT_EQ(d.selectedTab(kContentTabs), kNicknamePage);
  screenshot(d, "content-nickname");
  d.clickTab(kContentTabs, kLogPathPage);
  EXPECT_EQ(d.selectedTab(kContentTabs), kLogPathPage);
  screenshot(d, "content-log-file");

  main().dialog().click(kContentButton);  // a second one does not open
  EXPECT_EQ(windows().ofKind<ContentWindow>().size(), 1u);
  d.click(kContentCancel);
  EXPECT_TRUE(windows().ofKind<ContentWindow>().empty());
}

TEST_F(ContentWindowTest, NicknamesAreCheckedByTheByteAndWrittenToTheEnclosure) {
  std::string twoByteName;
  for (int i = 0; i < 16; ++i) twoByteName += "\xc3\xa9";  // 16 characters, 32 bytes, not ASCII
  // Length is counted in bytes, not characters: twoByteName is 16 characters but 32 bytes, so it
  // passes the length check and only the enclosure refuses it, while one more x makes 33 bytes and
  // gives the too-long box.
  const struct {
    std::string name;
    const char* box;  // null: written
  } cases[] = {
      {"", "ERROR. NULL Nick Name!"},
      {std::string(33, 'n'), "ERROR. Nick Name too long!"},
      {twoByteName + "x", "ERROR. Nick Name too long!"},
      {twoByteName, "Set Nick Name failed!"},
      {std::string(32, 'n'), nullptr},
      {"rack 1 - top", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read before each case, so a refused name is compared with whatever the previous case left on
    // the enclosure.
    std::string before = enclosureNickname(0);
    boxes().clear();
    ContentWindow* w = openContent(0);
    ASSERT_NE(w, nullptr);
    w->dialog().typeText(kNicknameEdit, c.name);
    w->dialog().click(kContentOk);
    EXPECT_TRUE(windows().ofKind<ContentWindow>().empty());  // closed in every case
    if (c.box) {
      EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
      EXPECT_EQ(enclosureNickname(0), before);
    } else {
      EXPECT_TRUE(boxes().empty());
      EXPECT_EQ(enclosureNickname(0), c.name);
    }
  }
  // After a refresh the main tree shows the last name written, the final case in the table.
  refresh();
  EXPECT_EQ(main().dialog().treeText(kJbodTree, mainNode(0)), "rack 1 - top");
}

TEST_F(ContentWindowTest, NicknameTheEnclosureRefusesGivesTheBox) {
  // The fault goes on both SIMs of the enclosure and, with a count of -1, stays until fault clear,
  // so neither SIM takes the write.
  ASSERT_TRUE(rig().emu("fault add plv0.sim0 check-condition --opcode 0x1d --count -1"));
  ASSERT_TRUE(rig().emu("fault add plv0.sim1 check-condition --opcode 0x1d --count -1"));
  ContentWindow* w = openContent(0);
  ASSERT_NE(w, nullptr);
  w->dialog().typeText(kNicknameEdit, "refused");
  w->dialog().click(kContentOk);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Set Nick Name failed!"});
  ASSERT_TRUE(rig().emu("fault clear"));
  EXPECT_NE(enclosureNickname(0), "refused");
}

TEST_F(ContentWindowTest, LogPathsAreKeptOnOkAndLeftOnCancel) {
  std::vector<std::string> before = main().logPaths();
  ASSERT_GE(before.size(), 4u);
  ContentWindow* w = openContent(1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->dialog().text(kSim0LogEdit), before[2]);
  EXPECT_EQ(w->dialog().text(kSim1LogEdit), before[3]);
  w->dialog().typeText(kSim0LogEdit, "/tmp/elsewhere/sim0.txt");
  // Cancel drops the typed path: the main window's list stays as it was.
  w->dialog().click(kContentCancel);
  EXPECT_EQ(main().logPaths(), before);

  w = openContent(1);
  ASSERT_NE(w, nullptr);
  // The file hook hands back this path for the Browse click; the Browse request is recorded as
  // true, where the System Log button's is false.
  WindowEnvironment::fileAnswer = "/var/tmp/jbod1-sim1.txt";
  w->dialog().clickTab(kContentTabs, kLogPathPage);
  w->dialog().click(kSim1Browse);
  ASSERT_EQ(WindowEnvironment::fileRequests.size(), 1u);
  EXPECT_TRUE(WindowEnvironment::fileRequests[0]);
  EXPECT_EQ(w->dialog().text(kSim1LogEdit), "/var/tmp/jbod1-sim1.txt");
  w->dialog().typeText(kSim0LogEdit, "/tmp/elsewhere/sim0.txt");
  w->dialog().click(kContentOk);  // the nickname (empty here) is refused, the paths are kept
  EXPECT_EQ(main().logPaths()[2], "/tmp/elsewhere/sim0.txt");
  EXPECT_EQ(main().logPaths()[3], "/var/tmp/jbod1-sim1.txt");
  EXPECT_EQ(main().logPaths()[0], before[0]);
  // The session and its main window live across all tests, so the paths changed here are put back
  // for the tests that follow.
  main().logPaths() = before;
}

class SystemLogTest : public WindowTest {
 protected:
  // Writes the bytes in binary mode, so no line ends change, to shown.txt in the rig's folder,
  // replacing any earlier file, and returns its path.
  std::string writeFile(const std::string& bytes) {
    std::filesystem::path path = rig().dir() / "shown.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  SystemLogWindow* openedWindow() {
    std::vector<SystemLogWindow*> open = windows().ofKind<SystemLogWindow>();
    return open.empty() ? nullptr : open.back();
  }
};

TEST_F(SystemLogTest, ShowsThePickedFileWithItsLineCount) {
  WindowEnvironment::fileAnswer = writeFile("0000 2026/03/02 09:30:00 first\n0001 2026/03/02 09:31:00 second\n");
  main().dialog().click(kSystemLogButton);
  ASSERT_EQ(WindowEnvironment::fileRequests.size(), 1u);
  EXPECT_FALSE(WindowEnvironment::fileRequests[0]);
  SystemLogWindow* w = openedWindow();
  ASSERT_NE(w, nullptr);
  // The count includes the empty line after the last newline: two lines of text give 3, and every
  // line is shown ending in CR LF.
  EXPECT_EQ(w->dialog().caption(), "System Log - (3 recorded)");
  EXPECT_EQ(w->dialog().text(kSystemLogText),
            "0000 2026/03/02 09:30:00 first\r\n0001 2026/03/02 09:31:00 second\r\n\r\n");
  EXPECT_EQ(w->dialog().text(kSystemLogOk), "OK");
  EXPECT_FALSE(w->dialog().shown(kSaveAsButton));
  EXPECT_TRUE(main().dialog().enabled(kSystemLogButton));
  screenshot(w->dialog(), "system-log");

  main().dialog().click(kSystemLogButton);  // one at a time: no second file dialog
  EXPECT_EQ(WindowEnvironment::fileRequests.size(), 1u);
  w->dialog().click(kSystemLogOk);
  EXPECT_EQ(openedWindow(), nullptr);
}

TEST_F(SystemLogTest, EmptyFileShowsOneEmptyLine) {
  WindowEnvironment::fileAnswer = writeFile("");
  main().dialog().click(kSystemLogButton);
  ASSERT_NE(openedWindow(), nullptr);
  // With no bytes there is still that one empty line, so the count is 1.
  EXPECT_EQ(openedWindow()->dialog().caption(), "System Log - (1 recorded)");
  EXPECT_EQ(openedWindow()->dialog().text(kSystemLogText), "\r\n");
}

TEST_F(SystemLogTest, FileThatCannotBeOpenedGivesAnErrorBoxAndCancelNothing) {
  std::string missing = (rig().dir() / "missing.txt").string();
  WindowEnvironment::fileAnswer = missing;
  main().dialog().click(kSystemLogButton);
  EXPECT_EQ(openedWindow(), nullptr);
  EXPECT_EQ(boxes(), std::vector<std::string>{logFileErrorText(missing)});
  // An empty file answer is taken as a cancelled dialog: no window opens and no new box appears.
  WindowEnvironment::fileAnswer.clear();
  main().dialog().click(kSystemLogButton);
  EXPECT_EQ(openedWindow(), nullptr);
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_TRUE(main().dialog().enabled(kSystemLogButton));
}

}  // namespace
}  // namespace kiv::gui::test
