// The date window: the clock of one SIM, read once and then advanced every
// second, and six lists that set it.
#pragma once
#include "child_windows.h"
#include "sim_clock.h"
#include "ui.h"

namespace kiv::gui {

enum DateControl {
  kClockLabel = 1022,
  kYearList = 1023,  // then month, day, hour, minute, second: 1024..1028
  kDateOk = ui::kIdOk,
  kDateCancel = ui::kIdCancel,
};
constexpr int kClockTimer = 1;
constexpr const char* kInvalidDateText = "ERROR. Invalid date!";

class DateWindow : public ChildWindow {
 public:
  // Reads the SIM's clock; a SIM that cannot tell its time gets a box, and
  // the window stays without a time read.
  DateWindow(ChildWindows& owner, int jbod, int sim);

  ui::Dialog& dialog() override { return dialog_; }
  const ClockTime& clock() const { return clock_; }

 private:
  void loadTime();
  void onTick();
  void onOk();
  void close();

  ChildWindows& owner_;
  int jbod_, sim_;
  ReadTime read_;
  ClockTime clock_;
  ui::Dialog dialog_;
};

}  // namespace kiv::gui
