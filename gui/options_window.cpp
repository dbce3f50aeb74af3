/*
 * Builds the two-page Options dialog and keeps its controls in step with the profile and the
 * shared switches. The mail page is driven by the kMailEdits table: one loop builds the edits, and
 * others copy them into or out of a MailSettings through member pointers. Edits, the refresh list
 * and the logging box set g_optionsChanged, and updateApply copies it into the enabled state of
 * Apply. The test mail runs on mailWorker_, is broken off through testMail_, and its result is
 * shown only while alive_ still lives.
 */
#include "options_window.h"

#include "main_window.h"
#include "options_state.h"

namespace kiv::gui {
namespace {

constexpr int kWidth = 310, kHeight = 300;
constexpr int kButtonY = 278, kButtonW = 50, kButtonH = 15;
// The index of the chosen entry is stored as MailSettings::auth.
constexpr const char* kSecurityNames[] = {"NO_SECURITY", "USE_TLS", "USE_SLS", "DO_NOT_SET"};

// The mail page's edits: control, label, profile field, row (12 DU apart
// pairs of label and edit), width and whether it hides what is typed.
struct MailEdit {
  int id;
  const char* label;
  // A member pointer, so one loop can read or write this edit's field of any MailSettings.
  std::string MailSettings::*field;
  int y, w;
  bool password;
};
// Rows are 18 units apart, except for the gap from 62 to 126 where the format note, the Mail
// Server group and the AUTH list sit.
constexpr MailEdit kMailEdits[] = {
    {kFromEdit, "From :", &MailSettings::senderMail, 8, 210, false},
    {kToEdit, "To :", &MailSettings::recipient, 26, 210, false},
    {kCcEdit, "CC :", &MailSettings::ccRecipient, 44, 210, false},
    {kSenderNameEdit, "SenderName", &MailSettings::senderName, 62, 210, false},
    {kServerEdit, "Mail Server :", &MailSettings::mailServer, 126, 190, false},
    {kPortEdit, "Port :", &MailSettings::port, 144, 50, false},
    {kUserEdit, "UserName :", &MailSettings::username, 162, 190, false},
    {kPasswordEdit, "Password", &MailSettings::password, 180, 190, true},
};

}  // namespace

OptionsWindow::OptionsWindow(platform::Profile& profile, int period, std::function<void(int)> applyPeriod,
                             std::function<void()> closed)
    : dialog_("Options", kWidth, kHeight),
      profile_(profile),
      period_(period),
      applyPeriod_(std::move(applyPeriod)),
      closed_(std::move(closed)) {
  // The tab area is 296 by 264 units, so it ends at y 271, above the button row at 278.
  dialog_.addTabs(kOptionsTabs, {7, 7, kWidth - 14, kButtonY - 14}, {"Genel Configuration", "Email"});
  dialog_.beginPage(kOptionsTabs, kGeneralPage);
  buildGeneralPage();
  dialog_.beginPage(kOptionsTabs, kMailPage);
  buildMailPage();
  dialog_.endPage();
  // Right-aligned with 6-unit gaps: OK starts at 142, Apply at 198 and Cancel at 254, ending at
  // 304.
  dialog_.addButton(ui::kIdOk, "OK", {kWidth - 3 * (kButtonW + 6), kButtonY, kButtonW, kButtonH});
  dialog_.addButton(kApplyButton, "Apply", {kWidth - 2 * (kButtonW + 6), kButtonY, kButtonW, kButtonH});
  dialog_.addButton(ui::kIdCancel, "Cancel", {kWidth - (kButtonW + 6), kButtonY, kButtonW, kButtonH});

  dialog_.onButton(kApplyButton, [this] { onApply(); });
  // Applying first means the period and the mail settings are in force before closed_ runs.
  dialog_.onButton(ui::kIdOk, [this] {
    onApply();
    close();
  });
  dialog_.onButton(ui::kIdCancel, [this] { close(); });
  dialog_.onClose([this] { close(); });

  initGeneral();
  loadMailSettings();
  // Cleared after the controls are filled, so Apply starts disabled.
  g_optionsChanged = false;
  dialog_.enable(kApplyButton, false);
  // The switches are program-wide, so this poll also picks up changes made outside this window's
  // handlers.
  dialog_.setTimer(kOptionsStateTimer, 1000, [this] { updateApply(); });
}

// A test mail still on its way is cancelled: its worker ends at once.
OptionsWindow::~OptionsWindow() {
  // Cancelling before the join keeps the join from waiting for a mail server.
  testMail_.cancel();
  if (mailWorker_.joinable()) mailWorker_.join();
}

void OptionsWindow::buildGeneralPage() {
  dialog_.addGroup(kRefreshGroup, "Refresh Timer", {7, 7, 270, 40});
  dialog_.addLabel(kRefreshLabel, "", {16, 25, 60, 10});
  dialog_.addDropList(kRefreshList, {80, 22, 60, 14}, refreshEntryTexts());
  dialog_.addLabel(kRefreshUnit, "", {146, 25, 50, 10});
  dialog_.addGroup(kLogGroup, "System Log", {7, 55, 270, 62});
  dialog_.addCheckBox(kLogOnStartBox, "Start logging on program start up", {16, 70, 200, 12});
  dialog_.addButton(kStartLogButton, "Start logging", {16, 92, 70, 15});
  dialog_.addButton(kStopLogButton, "Stop logging", {94, 92, 70, 15});
  dialog_.onListChange(kRefreshList, [this] { onRefreshChoice(); });
  dialog_.onCheckBox(kLogOnStartBox, [this] { onLogOnStart(); });
  // These change the logging switch at once, without Apply.
  dialog_.onButton(kStartLogButton, [] { g_logging = true; });
  dialog_.onButton(kStopLogButton, [] { g_logging = false; });
}

void OptionsWindow::buildMailPage() {
  for (const MailEdit& e : kMailEdits) {
    dialog_.addLabel(-1, e.label, {10, e.y + 2, 60, 10});
    if (e.password)
      dialog_.addPasswordEdit(e.id, {74, e.y, e.w, 13});
    else
      dialog_.addEdit(e.id, {74, e.y, e.w, 13});
    dialog_.onTextChange(e.id, [this] {
      g_optionsChanged = true;
      updateApply();
      // Server, port, user or password may change whether the login would cross the network
      // unencrypted.
      updateClearTextWarning();
    });
  }
  dialog_.addLabel(-1, "(To and Cc format: email address1;email address2...)", {10, 80, 270, 10});
  dialog_.addGroup(kMailServerGroup, "Mail Server", {5, 94, 282, 104});
  dialog_.addLabel(-1, "AUTH :", {10, 110, 60, 10});
  dialog_.addDropList(kSecurityList, {74, 106, 90, 14}, std::vector<std::string>(std::begin(kSecurityNames),
                                                                                   std::end(kSecurityNames)));
  // A different security choice can turn the clear-text warning on or off.
  dialog_.onListChange(kSecurityList, [this] { updateClearTextWarning(); });
  dialog_.addWrappingLabel(kClearTextWarning, "", {10, 202, 275, 20});
  dialog_.addButton(kTestMailButton, "Send mail test", {10, 226, 70, 15});
  dialog_.onButton(kTestMailButton, [this] { onTestMail(); });
}

void OptionsWindow::initGeneral() {
  dialog_.setText(kRefreshLabel, "Refresh cycle");
  dialog_.setText(kRefreshUnit, "sec/time");
  // The period in force picks the entry: for example, 30 seconds gives entry 0.
  dialog_.setListSelection(kRefreshList, refreshEntryOf(period_));
  dialog_.setChecked(kLogOnStartBox, g_logging);
  dialog_.enable(kStartLogButton, !g_logging);
  dialog_.enable(kStopLogButton, !g_logging);
}

MailSettings OptionsWindow::shownMailSettings() const {
  MailSettings settings;
  for (const MailEdit& e : kMailEdits) settings.*e.field = dialog_.text(e.id);
  settings.auth = dialog_.listSelection(kSecurityList);
  return settings;
}

void OptionsWindow::loadMailSettings() {
  MailSettings settings = gui::loadMailSettings(profile_);
  for (const MailEdit& e : kMailEdits) dialog_.setText(e.id, settings.*e.field);
  dialog_.setListSelection(kSecurityList, settings.auth);
  updateClearTextWarning();
}

void OptionsWindow::saveMailSettings() { gui::saveMailSettings(profile_, shownMailSettings()); }

void OptionsWindow::onRefreshChoice() {
  // Compared with the period in force, so choosing the original entry again disables Apply.
  g_optionsChanged = dialog_.listSelection(kRefreshList) != refreshEntryOf(period_);
  updateApply();
}

void OptionsWindow::onLogOnStart() {
  bool on = dialog_.checked(kLogOnStartBox);
  dialog_.enable(kStartLogButton, !on);
  dialog_.enable(kStopLogButton, !on);
  g_logging = on;
  // Set only while the switch differs from its last applied value, so toggling the box twice
  // clears it.
  g_optionsChanged = g_logging != g_loggingApplied;
  updateApply();
}

void OptionsWindow::onApply() {
  // Entry 3 gives 120 seconds. The main window's callback then restarts its refresh timer with
  // that period.
  period_ = refreshPeriodOf(dialog_.listSelection(kRefreshList));
  if (applyPeriod_) applyPeriod_(period_);
  g_optionsChanged = false;
  saveMailSettings();
  // Later toggles of the box are compared with this value.
  g_loggingApplied = g_logging.load();
  updateApply();
}

// The settings are saved first, then the mail goes out on a worker; the
// window stays usable and shows the result when the worker is done.
void OptionsWindow::onTestMail() {
  // Only one test mail runs at a time. A worker that has ended but is not yet joined also blocks a
  // new one, until showTestMailResult joins it.
  if (mailWorker_.joinable()) return;
  // Saving first means the profile holds exactly what is being tested.
  saveMailSettings();
  dialog_.enable(kTestMailButton, false);
  std::weak_ptr<int> alive = alive_;
  // The settings are copied here on the UI thread, so the worker never reads the controls.
  mailWorker_ = std::thread([this, alive, settings = shownMailSettings()] {
    std::string error = sendTestMail(settings, testMail_);
    ui::postToUi([this, alive, error] {
      // close resets alive_, so after a close the lock fails and the result is dropped.
      if (alive.lock()) showTestMailResult(error);
    });
  });
}

void OptionsWindow::showTestMailResult(const std::string& error) {
  if (mailWorker_.joinable()) mailWorker_.join();
  dialog_.enable(kTestMailButton, true);
  // An empty error means the mail was sent.
  ui::messageBox(kCaption, error.empty() ? kMailSentText : error);
}

void OptionsWindow::finishTestMail() {
  if (!mailWorker_.joinable()) return;
  mailWorker_.join();
  // Runs the posted result task, so the result is handled before this returns.
  ui::processPending();
}

void OptionsWindow::updateApply() { dialog_.enable(kApplyButton, g_optionsChanged); }

void OptionsWindow::updateClearTextWarning() {
  // Judged from what the page shows now, not from the profile.
  dialog_.setText(kClearTextWarning, authenticatesInTheClear(shownMailSettings()) ? kClearTextAuthWarning : "");
}

// The result of a test mail cancelled here shows no box.
void OptionsWindow::close() {
  // Nothing after closed_ may use the window's members, because the owner's callback releases the
  // window for deletion.
  alive_.reset();
  testMail_.cancel();
  dialog_.stopTimer(kOptionsStateTimer);
  dialog_.close();
  if (closed_) closed_();
}

}  // namespace kiv::gui
