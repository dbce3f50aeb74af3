// The main window over a rig whose enclosures report a warning, a failure
// and health: every node's image follows its status, and one picture shows
// the three side by side.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/discovery/startup.h"
#include "core/fru/defaults.h"
#include "emulated_rig.h"
#include "emulator.h"
#include "gui/main_window.h"

namespace kiv::gui {
namespace {

TEST(MainWindowStates, EachEnclosureAndSimShowsTheImageOfItsStatus) {
  test::EmulatedRig rig("rigs/fru-states.json");
  emu::registerEmulator();
  static char name[] = "KIV";
  static char* argv[] = {name, nullptr};
  ASSERT_TRUE(ui::startToolkit(1, argv)) << "no display: run under xvfb-run";
  initSES(0);
  {
    MainWindow window;
    ui::Dialog& dialog = window.dialog();
    dialog.showModeless();
    ui::processPending();
    // The rig's enclosure elements read noncritical, not available and ok;
    // the first enclosure's SIM 1 noncritical, which its overall controller
    // element, and so both SIMs, report.
    const int jbodStatus[] = {STATUS_WARNING, STATUS_FAILED, STATUS_NORMAL};
    const int simStatus[] = {STATUS_WARNING, STATUS_NORMAL, STATUS_NORMAL};
    std::vector<ui::TreeItem> jbods = dialog.treeChildren(kJbodTree, nullptr);
    ASSERT_EQ(jbods.size(), std::size(jbodStatus));
    for (size_t j = 0; j < jbods.size(); ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(dialog.treeImage(kJbodTree, jbods[j]), jbodStatus[j]);
      std::vector<ui::TreeItem> sims = dialog.treeChildren(kJbodTree, jbods[j]);
      EXPECT_EQ(sims.size(), 2u);
      for (ui::TreeItem sim : sims) EXPECT_EQ(dialog.treeImage(kJbodTree, sim), simImage(simStatus[j]));
    }
    dialog.treeSelect(kJbodTree, dialog.treeChildren(kJbodTree, jbods[1]).front());
    std::filesystem::create_directories(KIV_SCREENSHOT_DIR);
    std::string path = std::string(KIV_SCREENSHOT_DIR) + "/main-window-warning-failed-healthy.png";
    EXPECT_TRUE(dialog.saveScreenshot(path)) << path;
    window.finishRefresh();
  }
  ui::stopToolkit();
}

}  // namespace
}  // namespace kiv::gui
