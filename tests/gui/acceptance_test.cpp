// One scripted session of the dialog program on the rig with every model:
// the main window walked node by node, the Options window's two pages, and a
// SIM firmware update from its window to 100 % with the new revision shown
// after the refresh; a screenshot of every window on the way.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "dialog_session.h"
#include "gui/firmware_window.h"
#include "gui/options_window.h"
#include "gui/refresh_state.h"

namespace kiv::gui {
namespace {

using test::DialogSession;

MainWindow& mainWindow() { return DialogSession::mainWindow(); }
ui::Dialog& mainDialog() { return mainWindow().dialog(); }

std::vector<ui::TreeItem> simNodes() {
  std::vector<ui::TreeItem> sims;
  for (ui::TreeItem jbod : mainDialog().treeChildren(kJbodTree, nullptr))
    for (ui::TreeItem sim : mainDialog().treeChildren(kJbodTree, jbod)) sims.push_back(sim);
  return sims;
}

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

TEST(Acceptance, OptionsWindowBothPages) {
  mainDialog().click(kOptionsButton);
  ui::processPending();
  ASSERT_NE(mainWindow().options(), nullptr);
  ui::Dialog& options = mainWindow().options()->dialog();
  test::screenshot(options, "acceptance-options-general");
  options.chooseTab(kOptionsTabs, kMailPage);
  test::screenshot(options, "acceptance-options-email");
  options.click(ui::kIdCancel);
  ui::processPending();
  EXPECT_EQ(mainWindow().options(), nullptr);
}

TEST(Acceptance, SimFirmwareUpdateFromItsWindow) {
  const int jbod = 0, sim = 1;
  std::string image = (DialogSession::rig().dir() / "accept.img").string();
  {
    std::string bytes(5000, '\0');
    bytes.replace(32, 4, "0999");
    for (size_t k = 0; k < 4; ++k) bytes[56 + k] = char(bytes.size() >> (8 * k));
    std::ofstream(image, std::ios::binary) << bytes;
  }
  DialogSession::boxes.clear();
  DialogSession::okBoxAnswer = true;
  DialogSession::fileAnswer = image;
  FirmwareWindow* window = openFirmwareWindow(FirmwareKind::Update, firmwareTargetCode(jbod, sim, FRU_SIM),
                                              [] { mainWindow().startRefresh(); });
  ui::Dialog& dialog = window->dialog();
  dialog.click(kOpenButton);
  test::screenshot(dialog, "acceptance-firmware-update");
  int bar = -1;
  DialogSession::whileBoxIsUp = [&] {
    bar = dialog.progress(kProgressBar);
    test::screenshot(dialog, "acceptance-firmware-update-done");
  };
  dialog.click(kStartButton);
  window->finishTransfer();
  DialogSession::whileBoxIsUp = nullptr;
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].text, "Firmware update OK!!\nPlease Power off or Reboot the JBOD.");
  EXPECT_EQ(bar, 100);
  mainWindow().finishRefresh();
  EXPECT_FALSE(busy());
  EXPECT_NE(simDetailText(jbod, sim).find("0999"), std::string::npos);

  openFirmwareWindow(FirmwareKind::Download, firmwareTargetCode(jbod, sim, FRU_SIM), nullptr);
  test::screenshot(firmwareWindow(FirmwareKind::Download)->dialog(), "acceptance-firmware-download");
  firmwareWindow(FirmwareKind::Download)->dialog().click(kFirmwareCloseButton);
  ui::processPending();
  EXPECT_EQ(firmwareWindow(FirmwareKind::Download), nullptr);
}

}  // namespace
}  // namespace kiv::gui
