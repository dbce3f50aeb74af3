/*
 * Shows a modeless two-page window for one JBOD. The nickname page reads and writes the
 * enclosure's nickname under the core lock. The log page edits two entries of the shared log path
 * list. Both pages load after the dialog is shown. OK applies the nickname, then the paths, then
 * asks the owner to close; Cancel and the close box close without storing anything.
 */
#include "content_window.h"

#include "content_rules.h"
#include "core/api/api.h"
#include "core/fru/defaults.h"
#include "main_window.h"
#include "refresh_state.h"

namespace kiv::gui {

ContentWindow::ContentWindow(ChildWindows& owner, std::vector<std::string>& logPaths, int jbod)
    : owner_(owner), logPaths_(logPaths), jbod_(jbod), dialog_("Content", 260, 150) {
  dialog_.addTabs(kContentTabs, {7, 7, 246, 116}, {"JBOD Name", "Log File"});
  dialog_.beginPage(kContentTabs, kNicknamePage);
  dialog_.addLabel(kNicknameLabel, "JBOD Name  ", {8, 14, 50, 10});
  dialog_.addEdit(kNicknameEdit, {60, 12, 170, 13});
  dialog_.endPage();
  dialog_.beginPage(kContentTabs, kLogPathPage);
  dialog_.addLabel(kSim0LogLabel, "SIM0 Log File", {8, 8, 80, 10});
  dialog_.addEdit(kSim0LogEdit, {8, 20, 180, 13});
  dialog_.addButton(kSim0Browse, "Browse", {192, 19, 44, 15});
  dialog_.addLabel(kSim1LogLabel, "SIM1 Log File", {8, 42, 80, 10});
  dialog_.addEdit(kSim1LogEdit, {8, 54, 180, 13});
  dialog_.addButton(kSim1Browse, "Browse", {192, 53, 44, 15});
  dialog_.endPage();
  dialog_.addButton(kContentOk, "OK", {146, 130, 50, 14});
  dialog_.addButton(kContentCancel, "Cancel", {203, 130, 50, 14});

  dialog_.onButton(kSim0Browse, [this] { browse(kSim0LogEdit); });
  dialog_.onButton(kSim1Browse, [this] { browse(kSim1LogEdit); });
  dialog_.onButton(kContentOk, [this] { onOk(); });
  dialog_.onButton(kContentCancel, [this] { owner_.closeLater(this); });
  dialog_.onClose([this] { owner_.closeLater(this); });
  dialog_.showModeless();
  loadNickname();
  loadLogPaths();
}

void ContentWindow::loadNickname() {
  // Zeroed so that a JBOD no longer counted leaves the edit empty.
  char name[64] = {};
  {
    CoreGuard guard(coreLock());
    // The index is checked against the count under the same lock as the read.
    if (jbod_ < getJbodCount()) getJbodNickNameDefault(g_jbod[jbod_], name);
  }
  dialog_.setText(kNicknameEdit, name);
}

void ContentWindow::applyNickname() {
  std::string name = dialog_.text(kNicknameEdit);
  NicknameCheck check = checkNickname(name);
  // A refused name never reaches the enclosure; the box text comes from nicknameBoxText.
  if (check != NicknameCheck::kOk) return ui::messageBox(kCaption, nicknameBoxText(check));
  int result;
  {
    CoreGuard guard(coreLock());
    // A JBOD gone since the window opened gives -1, which shows the same failure box as a refusal
    // from the enclosure.
    result = jbod_ < getJbodCount()
                 ? setJbodNickNameDefault(g_jbod[jbod_], name.c_str(), static_cast<int>(name.size()))
                 : -1;
  }
  if (result != 0) ui::messageBox(kCaption, kNicknameFailedText);
}

// A JBOD found after the program started has no log files: its page shows
// nothing and keeps nothing.
bool ContentWindow::hasLogPaths() const { return static_cast<size_t>(2 * jbod_ + 1) < logPaths_.size(); }

void ContentWindow::loadLogPaths() {
  // Example: JBOD 1 uses entries 2 and 3, so the list needs at least four; otherwise the edits and
  // Browse buttons are disabled and left empty.
  bool has = hasLogPaths();
  for (int id : {kSim0LogEdit, kSim1LogEdit, kSim0Browse, kSim1Browse}) dialog_.enable(id, has);
  if (!has) return;
  dialog_.setText(kSim0LogEdit, logPaths_[2 * jbod_]);
  dialog_.setText(kSim1LogEdit, logPaths_[2 * jbod_ + 1]);
}

void ContentWindow::storeLogPaths() {
  if (!hasLogPaths()) return;
  CoreGuard guard(coreLock());  // the refresh worker reads them under the same lock
  logPaths_[2 * jbod_] = dialog_.text(kSim0LogEdit);
  logPaths_[2 * jbod_ + 1] = dialog_.text(kSim1LogEdit);
}

void ContentWindow::browse(int edit) {
  ui::FileRequest request;
  // A save dialog lets the user name a log file that does not exist yet; a cancelled or empty
  // choice leaves the edit as it was.
  request.save = true;
  request.initialName = dialog_.text(edit);
  request.filter = "Text File(*.txt)|*.txt|All Files(*.*)|*.*";
  std::optional<std::string> path = ui::fileDialog(request);
  if (path && !path->empty()) dialog_.setText(edit, *path);
}

// The window closes whatever the nickname's fate: a refused name is not
// kept for another try.
void ContentWindow::onOk() {
  applyNickname();
  storeLogPaths();
  owner_.closeLater(this);
}

}  // namespace kiv::gui
