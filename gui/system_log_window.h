// The System Log window: a text file the user picks (normally one of the
// SIM log files the refresh writes), with the number of lines read in its
// caption. At most one is open at a time.
#pragma once
#include "child_windows.h"
#include "con_stream.h"
#include "content_rules.h"
#include "ui.h"

namespace kiv::gui {

enum SystemLogControl {
  kSystemLogText = 1038,
  kSaveAsButton = 1039,
  kSystemLogOk = ui::kIdOk,
};

class SystemLogWindow : public ChildWindow {
 public:
  SystemLogWindow(ChildWindows& owner, const LogFileText& file);
  ui::Dialog& dialog() override { return dialog_; }

 private:
  ChildWindows& owner_;
  ConStream debug_;
  ui::Dialog dialog_;
};

// What the System Log button does: unless such a window is open, asks for a
// file and shows it (or an error box when it cannot be read).
void openSystemLog(ChildWindows& windows);

}  // namespace kiv::gui
