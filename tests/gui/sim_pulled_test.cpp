// The dialog program on the demo rig while SIM 0 of the first enclosure is
// pulled out and put back: the detail window of that SIM says it is gone at
// the next refresh, the main tree drops the SIM and, with the other SIM
// pulled too, shows the enclosure lost; back in, both recover. A screenshot
// of each state.
#include <gtest/gtest.h>

#include <cstring>

#include "core/api/api.h"
#include "core/discovery/registry.h"
#include "core/fru/fru_types.h"
#include "dialog_session.h"
#include "gui/fru_view.h"
#include "gui/sim_detail_window.h"
#include "main_tree.h"

namespace kiv::gui {
namespace {

using test::DialogSession;

MainWindow& mainWindow() { return DialogSession::mainWindow(); }
ui::Dialog& mainDialog() { return mainWindow().dialog(); }
ui::TreeItem mainNode(int jbod, int sim = -1) { return test::mainNode(mainWindow(), jbod, sim); }

int jbodOf(const char* serial) {
  char key[kSerialLength] = {};
  std::strncpy(key, serial, sizeof key);
  return getJbodIdBySerialNo(key);
}

// What the main tree shows of one JBOD: its picture and its SIM nodes with
// theirs.
struct JbodView {
  int image = -1;
  std::vector<std::pair<int, int>> sims;  // SIM, picture
  bool operator==(const JbodView&) const = default;
};
JbodView treeView(int jbod) {
  JbodView v;
  ui::TreeItem node = mainNode(jbod);
  if (!node) return v;
  v.image = mainDialog().treeImage(kJbodTree, node);
  for (ui::TreeItem sim : mainDialog().treeChildren(kJbodTree, node))
    v.sims.emplace_back(itemSim(mainDialog().treeWord(kJbodTree, sim)), mainDialog().treeImage(kJbodTree, sim));
  return v;
}

// Each refresh here is asked for with a click and awaited, never slept for.
void clickAndFinish(ui::Dialog& dialog, int button) {
  test::settle(mainWindow());
  dialog.click(button);
  mainWindow().finishRefresh();
}

TEST(PulledSim, DetailWindowAndTreeFollowTheSimOutAndBackIn) {
  test::EmulatedRig& rig = DialogSession::rig();
  const int plv = jbodOf("PLV60A1000123"), yol = jbodOf("YOL24B0007");
  ASSERT_GE(plv, 0);
  ASSERT_GE(yol, 0);
  const JbodView plvBefore = treeView(plv), yolBefore = treeView(yol);
  ASSERT_EQ(plvBefore.sims.size(), 2u);
  ASSERT_EQ(yolBefore.sims.size(), 2u);

  mainDialog().doubleClick(kJbodTree, mainNode(plv, 0));
  std::vector<SimDetailWindow*> opened = mainWindow().childWindows().ofKind<SimDetailWindow>();
  ASSERT_EQ(opened.size(), 1u);
  SimDetailWindow& view = *opened.front();
  ASSERT_EQ(view.sim(), 0);
  test::screenshot(view.dialog(), "pulled-sim-detail-before");
  test::screenshot(mainDialog(), "pulled-sim-main-before");

  // Out: the next refresh finds it gone.
  ASSERT_TRUE(rig.emu("fault add plv0.sim0 pull"));
  DialogSession::boxes.clear();
  clickAndFinish(view.dialog(), kViewRefreshButton);
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].text, "Error: SES 0 / SIM 0  is Invalid. \nPlease close the windows.");
  EXPECT_FALSE(view.connected());
  EXPECT_TRUE(view.dialog().shownOnScreen());
  EXPECT_EQ(cli_getFruStatus(plv, 0, FRU_SES, 0), STATUS_UNINSTALLED);
  EXPECT_EQ(cli_getFruStatus(plv, 1, FRU_SIM, 0), STATUS_UNINSTALLED);  // its peer sees the slot empty
  JbodView plvOneOut = plvBefore;
  plvOneOut.sims.erase(plvOneOut.sims.begin());
  EXPECT_EQ(treeView(plv), plvOneOut);
  EXPECT_EQ(treeView(yol), yolBefore);
  test::screenshot(view.dialog(), "pulled-sim-detail-gone");
  test::screenshot(mainDialog(), "pulled-sim-main-sim0-out");

  // The other SIM out too: the enclosure is lost, shown without SIMs.
  ASSERT_TRUE(rig.emu("fault add plv0.sim1 pull"));
  clickAndFinish(mainDialog(), kRefreshButton);
  EXPECT_EQ(DialogSession::boxes.size(), 1u);  // the window no longer follows
  EXPECT_EQ(treeView(plv), (JbodView{STATUS_UNINSTALLED, {}}));
  EXPECT_EQ(treeView(yol), yolBefore);
  test::screenshot(mainDialog(), "pulled-sim-main-enclosure-lost");

  // Back in: the tree as before, and the window that stopped following
  // works again on the next click.
  ASSERT_TRUE(rig.emu("fault clear"));
  clickAndFinish(mainDialog(), kRefreshButton);
  EXPECT_EQ(treeView(plv), plvBefore);
  EXPECT_EQ(treeView(yol), yolBefore);
  EXPECT_NE(cli_getFruStatus(plv, 0, FRU_SES, 0), STATUS_UNINSTALLED);
  EXPECT_EQ(cli_getFruStatus(plv, 1, FRU_SIM, 0), STATUS_NORMAL);
  view.dialog().click(kSimPicture);
  ASSERT_EQ(mainWindow().childWindows().ofKind<SimDetailWindow>().size(), 1u);
  EXPECT_EQ(view.dialog().treeChildren(kFruTree, nullptr).size(), 2u);
  for (ui::TreeItem sim : view.dialog().treeChildren(kFruTree, nullptr))
    EXPECT_EQ(view.dialog().treeImage(kFruTree, sim), fruImage(FRU_SIM, STATUS_NORMAL));
  EXPECT_EQ(DialogSession::boxes.size(), 1u);
  test::screenshot(mainDialog(), "pulled-sim-main-back");
  test::screenshot(view.dialog(), "pulled-sim-detail-back");

  view.dialog().click(kViewCloseButton);
  ui::processPending();
}

}  // namespace
}  // namespace kiv::gui
