// What the main window shows, without a window: item words, images, button
// rules, detail texts and the tree built from the emulated demo rig as it
// changes between rescans.
#include "gui/jbod_tree.h"

#include <gtest/gtest.h>

#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "emulated_rig.h"
#include "emulator.h"
#include "gui/log_paths.h"

namespace kiv::gui {
namespace {

// One row of the item-word table: the three parts and the packed word.
struct WordCase {
  int sequence, jbod, sim;
  uint32_t word;
};

TEST(ItemWord, PacksAndUnpacksSequenceJbodAndSim) {
  // The words show the layout: the sequence is in the top byte, the JBOD in the next, and SIM + 1
  // in the third, with 0 meaning no SIM. For example, (191, 63, 1) gives 0xbf3f0200. A word is a
  // SIM node exactly when its SIM is 0 or more.
  const WordCase cases[] = {
      {0, 0, -1, 0x00000000}, {1, 0, 0, 0x01000100}, {2, 0, 1, 0x02000200},
      {3, 1, -1, 0x03010000}, {191, 63, 1, 0xbf3f0200},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(itemWord(c.sequence, c.jbod, c.sim), c.word);
    EXPECT_EQ(itemSequence(c.word), c.sequence);
    EXPECT_EQ(itemJbod(c.word), c.jbod);
    EXPECT_EQ(itemSim(c.word), c.sim);
    EXPECT_EQ(isSimNode(c.word), c.sim >= 0);
  }
}

struct ImageCase {
  int recordStatus, throughSim0, image;
};

TEST(TreeImages, JbodImageFromRecordThenSim0) {
  // The enclosure record decides first. A normal record gives image 0 even with a critical SIM 0,
  // while a critical record gives 3 or 4 depending on SIM 0's status.
  const ImageCase cases[] = {
      {STATUS_NORMAL, STATUS_CRITICAL, 0},       {STATUS_UNINSTALLED, STATUS_NORMAL, 1},
      {STATUS_WARNING, STATUS_WARNING, 2},       {STATUS_CRITICAL, STATUS_FAILED, 3},
      {STATUS_FAILED, STATUS_CRITICAL, 4},       {STATUS_CRITICAL, STATUS_NORMAL, 4},
      {STATUS_WARNING, STATUS_ACCESS_DENIED, 2}, {STATUS_ACCESS_DENIED, STATUS_NORMAL, 2},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recordStatus << "/" << c.throughSim0);
    EXPECT_EQ(jbodImage(c.recordStatus, c.throughSim0), c.image);
  }
}

TEST(TreeImages, SimImageFollowsItsStatusAndAccessDeniedIsAWarning) {
  // The expected image is indexed by status, so the statuses run contiguously from STATUS_NORMAL
  // at index 0. An access-denied SIM gets the same image, 7, as the status at index 2.
  const int expected[] = {5, 6, 7, 8, 9, 7};
  for (int status = STATUS_NORMAL; status <= STATUS_ACCESS_DENIED; ++status)
    EXPECT_EQ(simImage(status), expected[status]) << status;
}

TEST(SelectionButtons, LedForASimContentForAJbodNeitherWithoutSelection) {
  // With no selection both buttons are off. A JBOD word turns on only the second, and a SIM word
  // only the first.
  EXPECT_EQ(buttonsFor(std::nullopt), (SelectionButtons{false, false}));
  EXPECT_EQ(buttonsFor(itemWord(0, 0)), (SelectionButtons{false, true}));
  EXPECT_EQ(buttonsFor(itemWord(4, 1, 1)), (SelectionButtons{true, false}));
}

// A tree as a rebuild leaves it: enclosure A with both SIMs, B with SIM 1
// only, C without SIMs (lost).
std::vector<TreeNode> rebuiltTree() {
  // Sequences run 0 to 5 as a rebuild numbers them. B's only SIM node sits at position 0 of its
  // list but is SIM 1, and C carries image 1 with no SIMs.
  TreeNode a{"A", 0, itemWord(0, 0), {}, "SN-A"};
  a.sims = {{"SES 0", 5, itemWord(1, 0, 0), {}, ""}, {"SES 1", 5, itemWord(2, 0, 1), {}, ""}};
  TreeNode b{"B", 0, itemWord(3, 1), {}, "SN-B"};
  b.sims = {{"SES 1", 5, itemWord(4, 1, 1), {}, ""}};
  TreeNode c{"C", 1, itemWord(5, 2), {}, "SN-C"};
  return {a, b, c};
}

TEST(FollowSelection, SameEnclosureAndSimElseItsOtherSimElseNothing) {
  struct Case {
    Selection selection;
    std::optional<NodePlace> place;
  };
  // A selection is matched by serial and then by SIM number, not by position: SN-B's SIM 1 is at
  // place {1, 0}. A lost SIM falls back to the enclosure's other SIM. An enclosure with no SIM
  // nodes, an unknown serial or an empty serial gives no place.
  const Case cases[] = {
      {{"SN-A", -1}, NodePlace{0, std::nullopt}},
      {{"SN-A", 0}, NodePlace{0, 0}},
      {{"SN-A", 1}, NodePlace{0, 1}},
      {{"SN-B", 1}, NodePlace{1, 0}},
      {{"SN-B", 0}, NodePlace{1, 0}},  // gone: the enclosure's other SIM
      {{"SN-B", -1}, NodePlace{1, std::nullopt}},
      {{"SN-C", -1}, NodePlace{2, std::nullopt}},
      {{"SN-C", 0}, std::nullopt},  // neither SIM is listed
      {{"SN-C", 1}, std::nullopt},
      {{"SN-D", -1}, std::nullopt},  // the enclosure is gone
      {{"SN-D", 0}, std::nullopt},
      {{"", -1}, std::nullopt},
  };
  std::vector<TreeNode> nodes = rebuiltTree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection.serial + " sim " + std::to_string(c.selection.sim));
    EXPECT_EQ(placeOf(nodes, c.selection), c.place);
  }
}

TEST(FollowSelection, ANodesSelectionNamesItsEnclosureAndSim) {
  std::vector<TreeNode> nodes = rebuiltTree();
  // The reverse lookup turns a node's word into its enclosure serial and SIM number. The whole
  // word must match a node: (4, 1, 0) matches none, because sequence 4 belongs to B's SIM 1. An
  // empty tree gives nothing.
  EXPECT_EQ(selectionOf(nodes, itemWord(0, 0)), (Selection{"SN-A", -1}));
  EXPECT_EQ(selectionOf(nodes, itemWord(2, 0, 1)), (Selection{"SN-A", 1}));
  EXPECT_EQ(selectionOf(nodes, itemWord(4, 1, 1)), (Selection{"SN-B", 1}));
  EXPECT_EQ(selectionOf(nodes, itemWord(5, 2)), (Selection{"SN-C", -1}));
  EXPECT_EQ(selectionOf(nodes, itemWord(6, 3)), std::nullopt);  // no such node
  EXPECT_EQ(selectionOf(nodes, itemWord(4, 1, 0)), std::nullopt);
  EXPECT_EQ(selectionOf({}, itemWord(0, 0)), std::nullopt);
}

TEST(JbodLed, CaptionNamesWhatAClickDoes) {
  // The caption offers the opposite of the current state: 1 offers OFF, while 0 and -1 both offer
  // ON.
  EXPECT_STREQ(jbodLedCaption(1), "JBOD LED OFF");
  EXPECT_STREQ(jbodLedCaption(0), "JBOD LED ON");
  EXPECT_STREQ(jbodLedCaption(-1), "JBOD LED ON");
}

TEST(LogPaths, SerialsAreMadeSafeForAFileName) {
  // Path separators and whitespace become '_', and dots stay inside a name, but a name made only
  // of ".." becomes "__". `fileNamePart` keeps what follows the last '/' or '\\'.
  const std::pair<const char*, const char*> cases[] = {
      {"PLV60A1000123", "PLV60A1000123"}, {"../../etc", ".._.._etc"}, {"..", "__"},
      {"a/b\\c", "a_b_c"},               {"x\ty\n", "x_y_"},        {"SN 1.2-3_4", "SN_1.2-3_4"},
  };
  for (auto [serial, name] : cases) EXPECT_EQ(safeFileNamePart(serial), name) << serial;
  EXPECT_EQ(fileNamePart("/tmp/log/JBOD_X-SES-1.txt"), "JBOD_X-SES-1.txt");
  EXPECT_EQ(fileNamePart("C:\\run\\log\\JBOD_X-SES-1.txt"), "JBOD_X-SES-1.txt");
  EXPECT_EQ(fileNamePart("plain"), "plain");
}

// The core runs once per process, over the demo rig.
class DemoRig : public test::CoreOnRig {
 protected:
  // Starts the core once for the whole suite, over the demo rig, so every case sees the same two
  // enclosures.
  static void SetUpTestSuite() { startCore("rigs/demo.json"); }
};

TEST_F(DemoRig, TreeShowsEveryEnclosureAndSimWithWordsAndImages) {
  std::vector<TreeNode> nodes = buildJbodNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].text, "rack1-top");  // the nickname
  char nameKey[128] = {};
  cli_getJbodNameKey(1, nameKey);
  EXPECT_EQ(nodes[1].text, nameKey);  // no nickname: the name key
  EXPECT_FALSE(nodes[1].text.empty());
  // Both enclosures are present: their records are normal.
  EXPECT_EQ(nodes[0].image, STATUS_NORMAL);
  EXPECT_EQ(nodes[1].image, STATUS_NORMAL);
  // Sequences count across the whole tree in order: JBOD 0 is 0, its SIMs are 1 and 2, JBOD 1 is
  // 3, and its SIMs are 4 and 5.
  int sequence = 0;
  for (size_t j = 0; j < nodes.size(); ++j) {
    EXPECT_EQ(nodes[j].word, itemWord(sequence++, int(j)));
    ASSERT_EQ(nodes[j].sims.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      const TreeNode& sim = nodes[j].sims[k];
      EXPECT_EQ(sim.text, "SES " + std::to_string(k));
      EXPECT_EQ(sim.word, itemWord(sequence++, int(j), int(k)));
      // A SIM node's image comes from the status of its own SES FRU.
      EXPECT_EQ(sim.image, simImage(cli_getFruStatus(int(j), int(k), FRU_SES, int(k))));
    }
  }
  EXPECT_EQ(nodes[1].sims[0].image, kStatusImages + STATUS_NORMAL);
  EXPECT_EQ(nodes[0].serial, "PLV60A1000123");
  EXPECT_EQ(nodes[1].serial, "YOL24B0007");
  // Unchanged, every node's selection finds the node itself.
  for (size_t j = 0; j < nodes.size(); ++j) {
    // Round trip: the selection taken from a node's word must lead back to that same node.
    EXPECT_EQ(placeOf(nodes, *selectionOf(nodes, nodes[j].word)), (NodePlace{j, std::nullopt}));
    for (size_t k = 0; k < nodes[j].sims.size(); ++k)
      EXPECT_EQ(placeOf(nodes, *selectionOf(nodes, nodes[j].sims[k].word)), (NodePlace{j, k}));
  }
}

TEST_F(DemoRig, SimDetailListsTheEnclosureItemsLineByLine) {
  // The text starts with CR LF. Each item that SIM 1 supports follows as a tab, the name, ": ",
  // the value and then LF CR LF, in display order; unsupported items are skipped.
  std::string text = simDetailText(0, 1);
  ASSERT_EQ(text.substr(0, 2), "\r\n");
  int lines = 0;
  for (int p = 0; p < cli_getFruDataCount(0, FRU_SES); ++p) {
    int item = cli_getFruDataIdByDisplayId(0, FRU_SES, p);
    if (!cli_isFruDataSupported(0, FRU_SES, 1, item)) continue;
    char value[64] = {};
    cli_getFruDataValueKey(0, 1, FRU_SES, 1, item, value);
    std::string line = std::string("\t") + cli_getFruDataNameKey(0, FRU_SES, item) + ": " + value + "\n\r\n";
    EXPECT_NE(text.find(line), std::string::npos) << line;
    ++lines;
  }
  EXPECT_GT(lines, 0);
  EXPECT_NE(text.find("PLV60A1000123"), std::string::npos);  // the enclosure serial is an item
}

TEST_F(DemoRig, IsimTagsOnlyForSimItems13To18OfThePlvModel) {
  std::string plv, yol;
  // Only the PLV model's SIM items 13 to 18 carry ISIM tags, and on SIM 1 they are the odd ones, 1
  // and 3, while SIM 0 gets 0 and 2.
  showFruDetail(0, 0, FRU_SIM, 1, plv);
  showFruDetail(1, 0, FRU_SIM, 1, yol);
  EXPECT_NE(plv.find(": (ISIM-1) "), std::string::npos);
  EXPECT_NE(plv.find(": (ISIM-3) "), std::string::npos);
  EXPECT_EQ(plv.find("(ISIM-0)"), std::string::npos);  // those are SIM 0's
  EXPECT_EQ(yol.find("(ISIM-"), std::string::npos);
  std::string first;
  showFruDetail(0, 0, FRU_SIM, 0, first);
  EXPECT_NE(first.find(": (ISIM-0) "), std::string::npos);
  EXPECT_NE(first.find(": (ISIM-2) "), std::string::npos);
}

TEST_F(DemoRig, FruPastTheModelsCountIsNamedAsMissing) {
  std::string text;
  // FRU index 7 lies past the YOL model's SES count, so the text names it as missing for JBOD1.
  showFruDetail(1, 0, FRU_SES, 7, text);
  EXPECT_EQ(text, "No such FRU - JBOD1 .\n\n\r\n\r\n");
}

TEST_F(DemoRig, LogPathsTwoPerJbodInJbodThenSimOrder) {
  // Each JBOD gets two paths under `log/`, one per SES, named from the enclosure serial, in JBOD
  // order and then SIM order.
  std::vector<std::string> paths = buildLogPaths("/run/kiv");
  const std::vector<std::string> expected = {
      "/run/kiv/log/JBOD_PLV60A1000123-SES-0.txt", "/run/kiv/log/JBOD_PLV60A1000123-SES-1.txt",
      "/run/kiv/log/JBOD_YOL24B0007-SES-0.txt", "/run/kiv/log/JBOD_YOL24B0007-SES-1.txt"};
  EXPECT_EQ(paths, expected);
}

// Each case runs in a process of its own, with its own emulator state.
// The selections follow their enclosure and SIM to where the rebuilt tree
// has them.
TEST_F(DemoRig, SimThatStopsAnsweringLeavesTheTreeAndLaterNodesMoveUp) {
  std::vector<TreeNode> before = buildJbodNodes();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(before[1].sims.size(), 2u);
  // A count of -1 makes the fault repeat on every request, so the SIM stays silent through the
  // rescan.
  ASSERT_TRUE(rig_->emu("fault add plv0.sim1 transport-failure --count -1"));
  rescanSES();
  std::vector<TreeNode> nodes = buildJbodNodes();
  ASSERT_EQ(nodes.size(), 2u);
  ASSERT_EQ(nodes[0].sims.size(), 1u);
  EXPECT_EQ(nodes[0].sims[0].text, "SES 0");
  // With plv down to one SIM, plv's nodes take sequences 0 and 1, so the yol JBOD moves up from 3
  // to 2.
  EXPECT_EQ(nodes[1].word, itemWord(2, 1));  // the yol JBOD now has sequence 2
  auto followed = [&](uint32_t word) { return placeOf(nodes, *selectionOf(before, word)); };
  EXPECT_EQ(followed(before[1].word), (NodePlace{1, std::nullopt}));
  EXPECT_EQ(followed(before[1].sims[0].word), (NodePlace{1, 0}));
  // plv's SIM 1 is gone, so its selection falls to the remaining SIM at position 0.
  EXPECT_EQ(followed(before[0].sims[1].word), (NodePlace{0, 0}));  // plv's other SIM
  // Clearing the fault and rescanning restores both SIMs.
  ASSERT_TRUE(rig_->emu("fault clear"));
  rescanSES();
  EXPECT_EQ(buildJbodNodes()[0].sims.size(), 2u);
}

TEST_F(DemoRig, LostEnclosureKeepsItsNodeGreyWithoutSims) {
  std::vector<TreeNode> before = buildJbodNodes();
  ASSERT_TRUE(rig_->emu("fault add yol0.sim0 transport-failure --count -1"));
  ASSERT_TRUE(rig_->emu("fault add yol0.sim1 transport-failure --count -1"));
  rescanSES();
  std::vector<TreeNode> nodes = buildJbodNodes();
  ASSERT_EQ(nodes.size(), 2u);
  // With both SIMs silent, the enclosure keeps its node with the uninstalled image and no SIM
  // children, and the other JBOD is unchanged.
  EXPECT_EQ(nodes[1].image, STATUS_UNINSTALLED);
  EXPECT_TRUE(nodes[1].sims.empty());
  EXPECT_EQ(nodes[0].sims.size(), 2u);
  // A selected SIM of the lost enclosure leaves nothing selected; its node stays selectable.
  EXPECT_EQ(placeOf(nodes, *selectionOf(before, before[1].sims[1].word)), std::nullopt);
  EXPECT_EQ(placeOf(nodes, *selectionOf(before, before[1].word)), (NodePlace{1, std::nullopt}));
}

}  // namespace
}  // namespace kiv::gui
