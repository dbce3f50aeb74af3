// The date window over the test rig: opened with DATE from the SIM detail
// window, its clock and lists from the SIM's time, the tick past midnight,
// and OK, Cancel and the refused choices against the enclosure's clock as
// kiv_cli reads it.
#include "gui/date_window.h"

#include <cstdio>

#include "core/fru/fru_types.h"
#include "gui/fru_view.h"
#include "gui/sim_detail_window.h"
#include "window_fixture.h"

namespace kiv::gui::test {
namespace {

constexpr const char* kSim = "jbod0.sim1";

class DateWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    setClock("2013/10/15 12:30:10");
  }
  static void setClock(const std::string& time) {
    CliResult r = kivCli(std::string("date ") + kSim + " " + time);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  static std::optional<ClockTime> parseClock(const std::string& text) {
    ClockTime t;
    if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                    &t.second) != 6)
      return std::nullopt;
    return t;
  }
  static std::optional<ClockTime> enclosureClock() { return parseClock(kivCli(std::string("date ") + kSim).out); }
  // The emulated clock runs on in virtual time while commands take their
  // time: a clock read later is at most a few seconds on.
  static void expectSoonAfter(std::optional<ClockTime> later, ClockTime from) {
    ASSERT_TRUE(later);
    for (int s = 0; s <= kSlackSeconds; ++s, from = tick(from))
      if (*later == from) return;
    ADD_FAILURE() << clockText(*later) << " is not within " << kSlackSeconds << " s after " << clockText(from);
  }
  static constexpr int kSlackSeconds = 3;
  // The window's clock as it was read; its lists hold the same time.
  ClockTime windowClock(DateWindow& w) {
    std::optional<ClockTime> t = parseClock(w.dialog().text(kClockLabel));
    EXPECT_TRUE(t);
    return t.value_or(ClockTime{});
  }
  // DATE in a detail window of SIM 0, whose SIM list leaves SIM 1 selected.
  DateWindow* openDate() {
    main().dialog().doubleClick(kJbodTree, mainNode(0, 0));
    SimDetailWindow* detail = windows().ofKind<SimDetailWindow>().back();
    ui::TreeItem item = detail->dialog().treeSelection(kFruTree);
    EXPECT_EQ(detail->dialog().treeWord(kFruTree, item), fruWord(0, 1, FRU_SIM));
    detail->dialog().click(kDateButton);
    std::vector<DateWindow*> dates = windows().ofKind<DateWindow>();
    return dates.empty() ? nullptr : dates.back();
  }
  std::array<int, kClockFields> selections(DateWindow& w) {
    std::array<int, kClockFields> s{};
    for (int f = 0; f < kClockFields; ++f) s[f] = w.dialog().comboSelection(kYearList + f);
    return s;
  }
};

TEST_F(DateWindowTest, ShowsTheSimClockPreselectsTheListsAndTicksPastMidnight) {
  setClock("2013/10/15 23:59:57");
  DateWindow* w = openDate();
  ASSERT_NE(w, nullptr);
  ui::Dialog& d = w->dialog();
  EXPECT_EQ(d.caption(), "DATE");
  ClockTime read = windowClock(*w);
  expectSoonAfter(read, {2013, 10, 15, 23, 59, 57});
  ASSERT_EQ(read.day, 15) << "the clock ran on too far to see midnight";
  EXPECT_EQ(d.text(kClockLabel), clockText(read));
  for (int f = 0; f < kClockFields; ++f) EXPECT_EQ(d.comboItems(kYearList + f), clockListEntries(f)) << f;
  EXPECT_EQ(selections(*w), (std::array<int, kClockFields>{13, 9, 14, 23, 59, read.second}));
  EXPECT_EQ(d.text(kYearList), "2013");
  EXPECT_EQ(d.text(kDateOk), "OK");
  EXPECT_EQ(d.text(kDateCancel), "Cancel");
  screenshot(d, "date-open");
  // The screenshot lets the window's own 1-s timer run, which may tick once
  // on a slow machine: count on from what the label shows now.
  ClockTime shown = windowClock(*w);
  expectSoonAfter(shown, read);
  while (shown.day == 15) {
    d.fireTimer(kClockTimer);
    shown = tick(shown);
    EXPECT_EQ(d.text(kClockLabel), clockText(shown));
  }
  EXPECT_EQ(d.text(kClockLabel).substr(0, 11), "2013/10/16 ");  // midnight rolled the date
  screenshot(d, "date-past-midnight");
}

TEST_F(DateWindowTest, OkWithoutTouchingTheListsWritesBackTheTimeRead) {
  DateWindow* w = openDate();
  ASSERT_NE(w, nullptr);
  ClockTime read = windowClock(*w);
  for (int s = 0; s < 10; ++s) w->dialog().fireTimer(kClockTimer);  // the clock shown runs 10 s ahead
  w->dialog().click(kDateOk);
  EXPECT_TRUE(windows().ofKind<DateWindow>().empty());
  expectSoonAfter(enclosureClock(), read);
}

TEST_F(DateWindowTest, ChosenDateAndTimeReachTheEnclosure) {
  DateWindow* w = openDate();
  ASSERT_NE(w, nullptr);
  const int chosen[kClockFields] = {30, 4, 5, 7, 8, 9};  // 2030/05/06 07:08:09
  for (int f = 0; f < kClockFields; ++f) w->dialog().comboSelect(kYearList + f, chosen[f]);
  screenshot(w->dialog(), "date-chosen");
  w->dialog().click(kDateOk);
  EXPECT_TRUE(windows().ofKind<DateWindow>().empty());
  expectSoonAfter(enclosureClock(), {2030, 5, 6, 7, 8, 9});
}

TEST_F(DateWindowTest, TypedTextMatchingNoEntryKeepsTheValueRead) {
  DateWindow* w = openDate();
  ASSERT_NE(w, nullptr);
  ClockTime read = windowClock(*w);
  w->dialog().typeComboText(kYearList + 1, "13");  // no month 13
  w->dialog().typeComboText(kYearList, "");
  w->dialog().comboSelect(kYearList + 3, 1);
  EXPECT_EQ(w->dialog().comboSelection(kYearList + 1), -1);
  EXPECT_EQ(w->dialog().comboSelection(kYearList), -1);
  w->dialog().click(kDateOk);
  read.hour = 1;
  expectSoonAfter(enclosureClock(), read);
}

TEST_F(DateWindowTest, DayTheMonthLacksIsRefusedAndCancelSendsNothing) {
  DateWindow* w = openDate();
  ASSERT_NE(w, nullptr);
  w->dialog().comboSelect(kYearList + 1, 1);   // February
  w->dialog().comboSelect(kYearList + 2, 30);  // the 31st
  w->dialog().click(kDateOk);
  ASSERT_EQ(boxes(), std::vector<std::string>{kInvalidDateText});
  ASSERT_EQ(windows().ofKind<DateWindow>().size(), 1u);
  ClockTime read = windowClock(*w);
  w->dialog().click(kDateCancel);
  EXPECT_TRUE(windows().ofKind<DateWindow>().empty());
  expectSoonAfter(enclosureClock(), read);
}

// A clock that cannot be read is said so, in a box and in place of the
// clock; the window stays without a time, and sets one only when all six
// lists are chosen. The fault fails every read of the page that holds the
// clock, which a refresh reads too and would then take the SIM for failed:
// no refresh runs until the fault is cleared.
TEST_F(DateWindowTest, SimThatCannotTellItsTimeSaysSoAndTheWindowStays) {
  RefreshTimerStopped noRefresh(main());
  ASSERT_TRUE(rig().emu("fault add plv0.sim1 transport-failure --opcode 0x1c --page 0x01 --count -1"));
  DateWindow* w = openDate();
  ASSERT_NE(w, nullptr);
  ui::processPending();
  ASSERT_EQ(windows().ofKind<DateWindow>().size(), 1u);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Get jbod0.sim1 time error.\n"});
  ui::Dialog& d = w->dialog();
  EXPECT_EQ(d.text(kClockLabel), boxes()[0]);
  EXPECT_EQ(selections(*w), (std::array<int, kClockFields>{-1, -1, -1, -1, -1, -1}));
  d.fireTimer(kClockTimer);
  EXPECT_EQ(d.text(kClockLabel), boxes()[0]);  // no clock to count on
  screenshot(d, "date-read-failed");
  d.click(kDateOk);
  EXPECT_EQ(boxes().back(), kInvalidDateText);
  ASSERT_EQ(windows().ofKind<DateWindow>().size(), 1u);
  const int chosen[kClockFields] = {30, 4, 5, 7, 8, 9};  // 2030/05/06 07:08:09
  for (int f = 0; f < kClockFields; ++f) d.comboSelect(kYearList + f, chosen[f]);
  d.click(kDateOk);
  EXPECT_TRUE(windows().ofKind<DateWindow>().empty());
  EXPECT_EQ(boxes().size(), 2u);
  ASSERT_TRUE(rig().emu("fault clear"));
  expectSoonAfter(enclosureClock(), {2030, 5, 6, 7, 8, 9});
}

// A time the SIM does not take is said so; the window stays, and OK again
// sets it once the SIM takes it.
TEST_F(DateWindowTest, TimeTheSimRefusesSaysSoAndTheWindowStaysForAnotherTry) {
  DateWindow* w = openDate();
  ASSERT_NE(w, nullptr);
  ClockTime read = windowClock(*w);
  ASSERT_TRUE(rig().emu("fault add plv0.sim1 check-condition --opcode 0x1d --count -1"));
  w->dialog().comboSelect(kYearList, 30);
  w->dialog().click(kDateOk);
  ui::processPending();
  EXPECT_EQ(boxes(), std::vector<std::string>{"Set jbod0.sim1 time failed.\n"});
  ASSERT_EQ(windows().ofKind<DateWindow>().size(), 1u);
  screenshot(w->dialog(), "date-write-refused");
  expectSoonAfter(enclosureClock(), read);  // nothing changed
  ASSERT_TRUE(rig().emu("fault clear"));
  w->dialog().click(kDateOk);
  EXPECT_TRUE(windows().ofKind<DateWindow>().empty());
  EXPECT_EQ(boxes().size(), 1u);
  read.year = 2030;
  expectSoonAfter(enclosureClock(), read);
}

}  // namespace
}  // namespace kiv::gui::test
