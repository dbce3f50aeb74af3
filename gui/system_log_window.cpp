/*
 * Shows a log file's text in a modeless window, scrolled to its end, with the number of lines read
 * in the caption. openSystemLog asks for a path, reads the file and opens the window, but only
 * when no such window is already open. OK and the close box both hand the window back to its owner
 * to close.
 */
#include "system_log_window.h"

#include "main_window.h"

namespace kiv::gui {

SystemLogWindow::SystemLogWindow(ChildWindows& owner, const LogFileText& file)
    : owner_(owner), dialog_("System Log", 356, 242) {
  dialog_.addDetailEdit(kSystemLogText, {7, 7, 342, 206});
  dialog_.addButton(kSystemLogOk, "OK", {153, 220, 50, 14});
  dialog_.addButton(kSaveAsButton, "Save as", {299, 220, 50, 14}, false);
  dialog_.onButton(kSystemLogOk, [this] { owner_.closeLater(this); });
  dialog_.onClose([this] { owner_.closeLater(this); });
  dialog_.setText(kSystemLogText, file.text);
  dialog_.showModeless();
  dialog_.scrollToEnd(kSystemLogText);
  dialog_.setCaption(systemLogCaption(file.lines));
}

void openSystemLog(ChildWindows& windows) {
  if (!windows.ofKind<SystemLogWindow>().empty()) return;
  ui::FileRequest request;
  request.filter = "Text File(*.txt)|*.txt|All Files(*.*)|*.*";
  std::optional<std::string> path = ui::fileDialog(request);
  // A cancelled dialog or an empty path does nothing.
  if (!path || path->empty()) return;
  std::optional<LogFileText> file = readLogFile(*path);
  if (!file) return ui::messageBox(kCaption, logFileErrorText(*path));
  windows.open<SystemLogWindow>(*file);
}

}  // namespace kiv::gui
