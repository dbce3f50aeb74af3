// The SIM detail window over the test rig: opened by a double click in the
// main window, its controls and texts, the FRU lists behind the four
// pictures, every button of every FRU against what the enclosure reports,
// LED and Remove read back through kiv_cli, the refresh, the firmware hooks
// and a SIM that vanishes while the window is open.
#include "gui/sim_detail_window.h"

#include <set>

#include "core/api/api.h"
#include "core/discovery/handle_scan.h"
#include "core/fru/fru_types.h"
#include "gui/refresh_state.h"
#include "gui/fru_view.h"
#include "window_fixture.h"

namespace kiv::gui::test {
namespace {

const testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new WindowEnvironment);

class SimDetailTest : public WindowTest {
 protected:
  SimDetailWindow& open(int jbod, int sim) {
    size_t before = windows().ofKind<SimDetailWindow>().size();
    main().dialog().doubleClick(kJbodTree, mainNode(jbod, sim));
    std::vector<SimDetailWindow*> all = windows().ofKind<SimDetailWindow>();
    EXPECT_EQ(all.size(), before + 1);
    return *all.back();
  }
  std::vector<ui::TreeItem> nodes(SimDetailWindow& w) { return w.dialog().treeChildren(kFruTree, nullptr); }
  std::optional<uint32_t> selected(SimDetailWindow& w) {
    ui::TreeItem item = w.dialog().treeSelection(kFruTree);
    if (!item) return std::nullopt;
    return w.dialog().treeWord(kFruTree, item);
  }
  std::string expectedDetail(int jbod, int sim, uint32_t word) {
    std::string text = "\r\n";
    showFruDetail(jbod, sim, fruWordType(word), fruWordIndex(word), text);
    return text;
  }
  // The LED, Remove, DATE and firmware buttons as the window shows them.
  FruButtons shownButtons(SimDetailWindow& w) {
    ui::Dialog& d = w.dialog();
    auto state = [&](int id) { return ButtonState{d.shown(id), d.enabled(id)}; };
    return {state(kLocatorLedButton), state(kRemoveButton),   state(kDateButton),
            state(kFwDownloadButton), state(kFwUpdateButton), d.text(kLocatorLedButton)};
  }
  FruButtons expectedButtons(int sim, uint32_t word) {
    int jbod = fruWordJbod(word), index = fruWordIndex(word), type = fruWordType(word);
    int simEnclosure = type == FRU_SIM ? cli_getFruStatus(jbod, index, FRU_SES, index) : STATUS_NORMAL;
    return fruButtons(type, cli_getFruStatus(jbod, sim, type, index), simEnclosure,
                      cli_getIndicatorState(jbod, sim, type, index));
  }
  static std::string fruArg(uint32_t word) {
    const char* kind[] = {"", "sim", "disk", "fan", "ps"};
    return "jbod" + std::to_string(fruWordJbod(word)) + "." + kind[fruWordType(word)] +
           std::to_string(fruWordIndex(word));
  }
};

TEST_F(SimDetailTest, DoubleClickOnASimOpensOneMoreWindowWithItsControls) {
  main().dialog().doubleClick(kJbodTree, mainNode(0));
  EXPECT_TRUE(windows().ofKind<SimDetailWindow>().empty());

  SimDetailWindow& w = open(0, 0);
  ui::Dialog& d = w.dialog();
  EXPECT_EQ(d.caption(), "rack1-top / SES 0 ");
  const std::pair<int, const char*> texts[] = {
      {kSimLabel, "SIM"},           {kDiskLabel, "DISK"},
      {kFanLabel, "FAN"},           {kPsLabel, "PS"},
      {kDateButton, "DATE"},        {kFwDownloadButton, "Firmware Download"},
      {kFwUpdateButton, "Firmware Update"}, {kViewRefreshButton, "Refresh"},
      {kViewCloseButton, "Close"},  {kRemoveButton, "Remove"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(d.text(id), text) << id;
  for (int id : {kSimPicture, kDiskPicture, kFanPicture, kPsPicture}) {
    EXPECT_TRUE(d.shown(id)) << id;
    EXPECT_GE(d.picture(id), STATUS_NORMAL) << id;
    EXPECT_LE(d.picture(id), STATUS_CRITICAL) << id;
  }
  // The SIMs are listed and the last one is selected.
  std::vector<ui::TreeItem> sims = nodes(w);
  ASSERT_EQ(sims.size(), static_cast<size_t>(cli_getFruCount(0, FRU_SIM)));
  EXPECT_EQ(selected(w), fruWord(0, static_cast<int>(sims.size()) - 1, FRU_SIM));
  EXPECT_EQ(d.text(kFruDetail), expectedDetail(0, 0, *selected(w)));
  EXPECT_EQ(shownButtons(w), expectedButtons(0, *selected(w)));
  screenshot(d, "sim-detail-open");

  SimDetailWindow& second = open(0, 0);
  EXPECT_NE(&second, &w);
  second.dialog().click(kViewCloseButton);
  EXPECT_EQ(windows().ofKind<SimDetailWindow>().size(), 1u);
  EXPECT_FALSE(second.connected());
}

TEST_F(SimDetailTest, IsimEnclosureHasNoFanOrPowerSupplyPicture) {
  SimDetailWindow& w = open(1, 0);
  EXPECT_EQ(w.dialog().caption(), "plv_isim-rack0 / ISIM 0 ");
  for (int id : {kFanPicture, kPsPicture, kFanLabel, kPsLabel}) EXPECT_FALSE(w.dialog().shown(id)) << id;
  for (int id : {kSimPicture, kDiskPicture, kSimLabel, kDiskLabel}) EXPECT_TRUE(w.dialog().shown(id)) << id;
  screenshot(w.dialog(), "sim-detail-isim");
}

// Every FRU of every list: its image, its detail text and its buttons; then
// each enabled LED and Remove clicked and the enclosure's answer read back
// through kiv_cli.
TEST_F(SimDetailTest, EveryButtonOfEveryFruFollowsItsStateAndReachesTheEnclosure) {
  SimDetailWindow& w = open(0, 0);
  ui::Dialog& d = w.dialog();
  const std::pair<int, int> lists[] = {{kSimPicture, FRU_SIM}, {kDiskPicture, FRU_DISK},
                                       {kFanPicture, FRU_FAN}, {kPsPicture, FRU_PS}};
  std::set<int> statusesSeen;
  for (const auto& [picture, type] : lists) {
    d.click(picture);
    std::vector<ui::TreeItem> frus = nodes(w);
    ASSERT_EQ(frus.size(), static_cast<size_t>(cli_getFruCount(0, type))) << type;
    EXPECT_EQ(selected(w), fruWord(0, 0, type));
    for (size_t i = 0; i < frus.size(); ++i) {
      ui::TreeItem item = nodes(w).at(i);  // each LED click's refresh lists them anew
      uint32_t word = fruWord(0, static_cast<int>(i), type);
      SCOPED_TRACE(fruArg(word));
      int reporting = type == FRU_DISK ? 0 : workingSim(getSimMask(0));
      int status = cli_getFruStatus(0, reporting, type, static_cast<int>(i));
      statusesSeen.insert(type * 10 + status);
      EXPECT_EQ(d.treeWord(kFruTree, item), word);
      EXPECT_EQ(d.treeImage(kFruTree, item), fruImage(type, status));
      d.treeSelect(kFruTree, item);
      EXPECT_EQ(d.text(kFruDetail), expectedDetail(0, 0, word));
      FruButtons expected = expectedButtons(0, word);
      ASSERT_EQ(shownButtons(w), expected);

      if (expected.led.shown && expected.led.enabled) {
        for (int on : {1, 0}) {
          settle();
          d.click(kLocatorLedButton);
          main().finishRefresh();
          // The enclosure says it already is in the state the click asked for.
          CliResult r = kivCli(std::string(on ? "indicator_on " : "indicator_off ") + fruArg(word));
          EXPECT_EQ(r.status, 12) << r.out;
          EXPECT_EQ(selected(w), word);
          EXPECT_EQ(d.text(kLocatorLedButton), locatorLedCaption(on));
          if (on && type == FRU_DISK && i == 0) screenshot(d, "sim-detail-disk-led-on");
        }
      }
      if (expected.remove.shown && expected.remove.enabled) {
        d.click(kRemoveButton);
        CliResult r = kivCli("remove " + fruArg(word));  // the enclosure already has the request
        EXPECT_NE(r.out.find("Disk " + std::to_string(i) + " is already removed."), std::string::npos) << r.out;
        EXPECT_TRUE(d.enabled(kRemoveButton));
        d.click(kRemoveButton);  // and the request taken back
        updateFruStatus(0, 0, type, static_cast<int>(i));
        EXPECT_EQ(cli_getRemoveState(0, 0, type, static_cast<int>(i)), 0);
      }
    }
    screenshot(d, "sim-detail-list-" + std::to_string(type));
  }
  // The rig holds FRUs in several states: normal and uninstalled disks,
  // normal, warning, failed and critical fans, a critical power supply.
  for (int seen : {FRU_DISK * 10 + STATUS_NORMAL, FRU_DISK * 10 + STATUS_UNINSTALLED, FRU_FAN * 10 + STATUS_WARNING,
                   FRU_FAN * 10 + STATUS_FAILED, FRU_FAN * 10 + STATUS_CRITICAL, FRU_PS * 10 + STATUS_CRITICAL})
    EXPECT_TRUE(statusesSeen.count(seen)) << seen;
  EXPECT_TRUE(boxes().empty());  // every request was taken
}

// While the SIM refuses its control requests, LED and Remove each say what
// failed; the buttons come back for another try and the disk is as it was.
TEST_F(SimDetailTest, RefusedLedAndRemoveSayWhatFailed) {
  SimDetailWindow& w = open(0, 0);
  ui::Dialog& d = w.dialog();
  d.click(kDiskPicture);
  ASSERT_EQ(selected(w), fruWord(0, 0, FRU_DISK));
  ASSERT_EQ(shownButtons(w), expectedButtons(0, fruWord(0, 0, FRU_DISK)));
  ASSERT_EQ(d.text(kLocatorLedButton), locatorLedCaption(0));
  auto diskState = [] {
    CoreGuard guard(coreLock());
    updateFruStatus(0, 0, FRU_DISK, 0);
    return std::pair{cli_getIndicatorState(0, 0, FRU_DISK, 0), cli_getRemoveState(0, 0, FRU_DISK, 0)};
  };
  const std::pair<int, int> before = diskState();
  ASSERT_TRUE(rig().emu("fault add plv0.sim0 check-condition --opcode 0x1d --page 2 --count -1"));
  settle();
  d.click(kLocatorLedButton);
  main().finishRefresh();
  d.click(kRemoveButton);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"\nLocator LED On failed!!!\n", "\nRemove failed!!!\n"}));
  EXPECT_TRUE(d.enabled(kLocatorLedButton));
  EXPECT_TRUE(d.enabled(kRemoveButton));
  EXPECT_EQ(d.text(kLocatorLedButton), locatorLedCaption(0));
  EXPECT_EQ(windows().ofKind<SimDetailWindow>().size(), 1u);
  screenshot(d, "sim-detail-requests-refused");
  ASSERT_TRUE(rig().emu("fault clear"));
  EXPECT_EQ(diskState(), before);
}

TEST_F(SimDetailTest, RefreshKeepsTheSameFruSelected) {
  SimDetailWindow& w = open(0, 0);
  w.dialog().click(kDiskPicture);
  std::vector<ui::TreeItem> disks = nodes(w);
  ASSERT_GT(disks.size(), 2u);
  w.dialog().treeSelect(kFruTree, disks[2]);
  w.dialog().click(kViewRefreshButton);
  main().finishRefresh();
  EXPECT_EQ(nodes(w).size(), disks.size());
  EXPECT_EQ(selected(w), fruWord(0, 2, FRU_DISK));
  EXPECT_EQ(w.dialog().text(kFruDetail), expectedDetail(0, 0, fruWord(0, 2, FRU_DISK)));
  EXPECT_TRUE(w.dialog().enabled(kViewRefreshButton));
  EXPECT_TRUE(w.connected());
}

// Disk 4 is a SATA disk cabled to SIM 0's port only. In the window opened
// from "SES 1", whose SIM has no path to it, it shows what SIM 0's path gave
// and its SAS Address reads NA; with SIM 0 gone nothing tells which disk the
// slot holds, and every item of the disk reads NA. Never an empty SAS disk.
TEST_F(SimDetailTest, DiskWithoutAPathThroughTheWindowsSimShowsWhatTheOtherPathGave) {
  auto detail = [](const char* sas, const char* product, const char* revision, const char* type,
                   const char* capacity, const char* serial) {
    const std::pair<const char*, const char*> items[] = {
        {"Name", "Disk 4"}, {"SAS Address", sas}, {"Status", "Normal"}, {"Product Name", product},
        {"Product Firmware Version", revision}, {"Type", type}, {"Capacity", capacity},
        {"Serial No", serial}, {"Speed", "6G"}};
    std::string text = "\r\n";
    for (const auto& [name, value] : items) text += "\t" + std::string(name) + ": " + value + "\n\r\n";
    return text;
  };
  SimDetailWindow& w = open(0, 1);
  ui::Dialog& d = w.dialog();
  d.click(kDiskPicture);
  d.treeSelect(kFruTree, nodes(w).at(4));
  EXPECT_EQ(d.text(kFruDetail), detail("NA", "ATA ST2000NM0055", "SN04", "SATA", "2000GB", "ZC20AB04"));
  screenshot(d, "sim-detail-disk-without-path");

  ASSERT_TRUE(rig().emu("fault add plv0.sim0 pull"));
  refresh();
  EXPECT_EQ(selected(w), fruWord(0, 4, FRU_DISK));
  EXPECT_EQ(d.text(kFruDetail), detail("NA", "NA", "NA", "NA", "NA", "NA"));
  ASSERT_TRUE(rig().emu("fault clear"));
  refresh();
}

// A read of a refresh that fails or comes cut short reads NA in the window
// of the SIM it went through (disk 2 is 600 GB, disk 0 8 TB, read with READ
// CAPACITY(16)); the next refresh without the fault reads it again.
TEST_F(SimDetailTest, ValuesARefreshDidNotReadWholeReadNa) {
  const struct {
    std::string fault;  // kivemu fault add arguments
    int picture, node;
    std::vector<std::string> lines;
  } cases[] = {
      {"d2 check-condition --opcode 0x25 --key 2 --asc 4 --ascq 1 --count -1", kDiskPicture, 2, {"\tCapacity: NA\n"}},
      {"d2 transport-failure --opcode 0x25 --count -1", kDiskPicture, 2, {"\tCapacity: NA\n"}},
      {"d2 short-transfer --opcode 0x25 --bytes 4 --count -1", kDiskPicture, 2, {"\tCapacity: NA\n"}},
      {"d2 busy --opcode 0x25 --count -1", kDiskPicture, 2, {"\tCapacity: NA\n"}},
      {"d2 unit-attention --opcode 0x25 --count -1", kDiskPicture, 2, {"\tCapacity: NA\n"}},
      {"d0 check-condition --opcode 0x9e --count -1", kDiskPicture, 0, {"\tCapacity: NA\n"}},
      {"d0 short-transfer --opcode 0x12 --page 0x80 --bytes 7 --count -1", kDiskPicture, 0,
       {"\tSerial No: NA\n"}},
      {"d0 short-transfer --opcode 0x12 --bytes 12 --count 1", kDiskPicture, 0,
       {"\tProduct Name: NA\n", "\tProduct Firmware Version: NA\n"}},
      {"plv0.sim0 short-transfer --opcode 0x1c --page 0x1c --bytes 150 --count -1", kSimPicture, 0,
       {"\tISIM-1 Serial No: (ISIM-0) NA\n", "\tISIM-1 Firmware Version: (ISIM-0) NA\n",
        "\tISIM-2 Part No: (ISIM-2) NA\n"}},
  };
  SimDetailWindow& w = open(0, 0);
  ui::Dialog& d = w.dialog();
  auto shown = [&](int picture, int node) {
    d.click(picture);
    d.treeSelect(kFruTree, nodes(w).at(node));
    return d.text(kFruDetail);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_TRUE(rig().emu("fault add " + c.fault));
    refresh();
    std::string detail = shown(c.picture, c.node);
    for (const std::string& line : c.lines) EXPECT_NE(detail.find(line), std::string::npos) << line << detail;
    ASSERT_TRUE(rig().emu("fault clear"));
    refresh();
    detail = shown(c.picture, c.node);
    EXPECT_EQ(detail.find(": NA\n"), std::string::npos) << detail;
  }
}

// SIM 0 pulled out: in the window opened from "SES 1", SIM 0 reads
// uninstalled and its items are the blank word, not what SIM 1 reads of it.
TEST_F(SimDetailTest, ASimPulledOutShowsNothingThroughItsPeer) {
  SimDetailWindow& w = open(0, 1);
  ui::Dialog& d = w.dialog();
  auto sim0 = [&] {
    d.click(kSimPicture);
    d.treeSelect(kFruTree, nodes(w).at(0));
    return d.text(kFruDetail);
  };
  EXPECT_NE(sim0().find("\tSerial No: PLVS0A1000451\n"), std::string::npos) << sim0();
  ASSERT_TRUE(rig().emu("fault add plv0.sim0 pull"));
  refresh();
  std::string detail = sim0();
  for (const char* line : {"\tStatus: Uninstalled\n", "\tSerial No:  \n", "\tPart No:  \n"})
    EXPECT_NE(detail.find(line), std::string::npos) << line << detail;
  EXPECT_EQ(detail.find("PLVS0A"), std::string::npos) << detail;
  ASSERT_TRUE(rig().emu("fault clear"));
  refresh();
}

TEST_F(SimDetailTest, EnterShowsTheNumbersAndTheWindowStays) {
  SimDetailWindow& w = open(0, 0);
  w.dialog().click(kDiskPicture);
  w.dialog().pressEnter();
  w.dialog().click(kSimPicture);
  w.dialog().pressEnter();
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[0], fruNumbersText(0, 0, FRU_DISK, 0, cli_getFruStatus(0, 0, FRU_SES, 0)));
  EXPECT_EQ(boxes()[1], fruNumbersText(0, 0, FRU_SIM, 0, cli_getFruStatus(0, 0, FRU_SES, 0)));
  EXPECT_EQ(windows().ofKind<SimDetailWindow>().size(), 1u);
}

TEST_F(SimDetailTest, FirmwareButtonsCallTheirHooksWithTheSelectedSim) {
  FirmwareHooks wired = main().firmwareHooks;  // the firmware windows' openers
  EXPECT_TRUE(wired.download && wired.update);
  main().firmwareHooks = {};
  SimDetailWindow& w = open(0, 1);
  w.dialog().click(kSimPicture);
  w.dialog().click(kFwDownloadButton);  // no hook set: nothing happens
  EXPECT_EQ(windows().ofKind<ChildWindow>().size(), 1u);
  std::vector<std::pair<char, uint32_t>> calls;
  main().firmwareHooks.download = [&](uint32_t word) { calls.push_back({'d', word}); };
  main().firmwareHooks.update = [&](uint32_t word) { calls.push_back({'u', word}); };
  w.dialog().click(kFwDownloadButton);
  w.dialog().click(kFwUpdateButton);
  main().firmwareHooks = wired;
  EXPECT_EQ(calls, (std::vector<std::pair<char, uint32_t>>{{'d', fruWord(0, 0, FRU_SIM)}, {'u', fruWord(0, 0, FRU_SIM)}}));
}

// After a transfer the handles are closed and reopened by one rescan; while
// another action holds the busy flag that waits for the next refresh's end.
TEST_F(SimDetailTest, ReopeningTheDevicesWaitsForTheBusyFlagAndLeavesWorkingHandles) {
  struct Counter : sigslot::has_slots<> {
    void onRefreshed() { ++calls; }
    int calls = 0;
  } counter;
  settle();
  main().refreshed.connect(&counter, &Counter::onRefreshed);
  ASSERT_TRUE(tryBeginBusy());
  main().reopenDevices();
  EXPECT_EQ(counter.calls, 0);
  endBusy();
  refresh();
  main().finishRefresh();  // the refresh the reopening started
  EXPECT_GE(counter.calls, 2);  // (the refresh timer may add one)
  EXPECT_GT(g_handle_size, 0);

  settle();
  int before = counter.calls;
  main().reopenDevices();  // free flag: at once
  main().finishRefresh();
  EXPECT_GE(counter.calls, before + 1);
  main().refreshed.disconnect(&counter);

  SimDetailWindow& w = open(0, 0);
  w.dialog().click(kDiskPicture);
  settle();
  w.dialog().click(kLocatorLedButton);
  main().finishRefresh();
  EXPECT_EQ(kivCli("indicator_on jbod0.disk0").status, 12);
  settle();
  w.dialog().click(kLocatorLedButton);
  main().finishRefresh();
  EXPECT_EQ(kivCli("indicator_off jbod0.disk0").status, 12);
}

TEST_F(SimDetailTest, SimThatVanishesGivesTheBoxThenAClickClosesTheWindow) {
  SimDetailWindow& w = open(0, 1);
  ASSERT_TRUE(rig().emu("fault add plv0.sim1 transport-failure --count -1"));
  refresh();
  char ses[64] = {}, sim[64] = {};
  cli_getFruNameKey(0, FRU_SES, 1, ses);
  cli_getFruNameKey(0, FRU_SIM, 1, sim);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], simGoneText(ses, sim));
  EXPECT_EQ(boxes()[0], "Error: SES 1 / SIM 1  is Invalid. \nPlease close the windows.");
  EXPECT_FALSE(w.connected());
  EXPECT_TRUE(w.dialog().shownOnScreen());
  screenshot(w.dialog(), "sim-detail-sim-gone");

  refresh();  // no longer following: no second box
  EXPECT_EQ(boxes().size(), 1u);
  w.dialog().click(kDiskPicture);  // a user action on a gone SIM closes the window, silently
  EXPECT_TRUE(windows().ofKind<SimDetailWindow>().empty());
  EXPECT_EQ(boxes().size(), 1u);
  ASSERT_TRUE(rig().emu("fault clear"));
  refresh();
}

}  // namespace
}  // namespace kiv::gui::test
