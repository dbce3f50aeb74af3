#include "date_window.h"

#include "core/api/api.h"
#include "main_window.h"
#include "refresh_state.h"

namespace kiv::gui {

DateWindow::DateWindow(ChildWindows& owner, int jbod, int sim)
    : owner_(owner), jbod_(jbod), sim_(sim), dialog_("DATE", 256, 96) {
  dialog_.addLabel(kClockLabel, "", {7, 7, 242, 10});
  // The year list, then month, day, hour, minute and second.
  for (int f = 0; f < kClockFields; ++f)
    dialog_.addCombo(kYearList + f, {f == 0 ? 7 : 24 + 38 * f, 30, f == 0 ? 50 : 34, 14}, clockListEntries(f));
  dialog_.addButton(kDateOk, "OK", {142, 74, 50, 14});
  dialog_.addButton(kDateCancel, "Cancel", {199, 74, 50, 14});
  dialog_.onButton(kDateOk, [this] { onOk(); });
  dialog_.onButton(kDateCancel, [this] { close(); });
  dialog_.onClose([this] { close(); });
  dialog_.showModeless();
  dialog_.setTimer(kClockTimer, 1000, [this] { onTick(); });
  loadTime();
}

void DateWindow::loadTime() {
  uint8_t bytes[6] = {};
  int result;
  {
    CoreGuard guard(coreLock());
    result = jbod_ < getJbodCount() ? cli_getTime(jbod_, sim_, bytes) : 1;
  }
  if (result != 0) {
    // No time to show or count on: the label keeps the failure, and the
    // lists stay unselected, so OK takes a time only when all six are chosen.
    dialog_.stopTimer(kClockTimer);
    dialog_.setText(kClockLabel, timeReadErrorText(jbod_, sim_));
    return ui::messageBox(kCaption, timeReadErrorText(jbod_, sim_));
  }
  read_ = decodeSimTime(bytes);
  clock_ = read_.clock();
  dialog_.setText(kClockLabel, clockText(clock_));
  for (int f = 0; f < kClockFields; ++f) dialog_.comboSelect(kYearList + f, clockListIndex(f, read_.fields[f]));
}

void DateWindow::onTick() {
  clock_ = tick(clock_);
  dialog_.setText(kClockLabel, clockText(clock_));
}

void DateWindow::onOk() {
  std::array<int, kClockFields> selections{};
  for (int f = 0; f < kClockFields; ++f) selections[f] = dialog_.comboSelection(kYearList + f);
  std::optional<ClockTime> t = chosenTime(selections, read_);
  if (!t) return ui::messageBox(kCaption, kInvalidDateText);
  bool set;
  {
    CoreGuard guard(coreLock());
    set = jbod_ < getJbodCount() &&
          cli_setTime(jbod_, sim_, t->year, t->month, t->day, t->hour, t->minute, t->second) != 0;
  }
  // A time the SIM did not take is said so; the window stays for another try.
  if (!set) return ui::messageBox(kCaption, timeWriteFailedText(jbod_, sim_));
  close();
}

void DateWindow::close() {
  dialog_.stopTimer(kClockTimer);
  owner_.closeLater(this);
}

}  // namespace kiv::gui
