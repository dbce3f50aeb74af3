// The Options window: a "Genel Configuration" page with the refresh period
// and the logging switch, and an "Email" page with the mail settings and the
// test mail. Apply (or OK) puts the period into force, saves the mail
// settings and records the logging switch; a one-second timer enables Apply
// while a page holds a change. The test mail runs on a worker; its result
// comes back to the UI thread as a message box. Closing the window cancels a
// test mail still on its way, so the window never waits for a mail server.
#pragma once
#include <functional>
#include <memory>
#include <thread>

#include "mail_settings.h"
#include "profile.h"
#include "ui.h"

namespace kiv::gui {

// Control numbers of the Options window and its two pages.
enum OptionsControl {
  kOptionsTabs = 1066,
  kApplyButton = 1073,
  // The general page.
  kRefreshGroup = 1068,
  kRefreshLabel = 1064,
  kRefreshList = 1063,
  kRefreshUnit = 1065,
  kLogGroup = 1069,
  kLogOnStartBox = 1070,
  kStartLogButton = 1071,
  kStopLogButton = 1049,
  // The mail page.
  kFromEdit = 1061,
  kToEdit = 1002,
  kCcEdit = 1003,
  kSenderNameEdit = 1004,
  kMailServerGroup = 1067,
  kSecurityList = 1058,
  kServerEdit = 1007,
  kPortEdit = 1008,
  kUserEdit = 1005,
  kPasswordEdit = 1006,
  kTestMailButton = 1062,
  kClearTextWarning = 1079,
};
constexpr int kOptionsStateTimer = 106;
constexpr int kGeneralPage = 0, kMailPage = 1;
constexpr const char* kMailSentText = "Mail was send successfully.\n";

class OptionsWindow {
 public:
  // period: the refresh period in force; applyPeriod puts a new one in
  // force; closed runs on the UI thread when the window has closed (its
  // owner then deletes it later, never inside the call).
  OptionsWindow(platform::Profile& profile, int period, std::function<void(int)> applyPeriod,
                std::function<void()> closed);
  ~OptionsWindow();

  ui::Dialog& dialog() { return dialog_; }
  // The mail settings as the page shows them.
  MailSettings shownMailSettings() const;
  // Waits for a running test mail and shows its result (tests).
  void finishTestMail();

 private:
  void buildGeneralPage();
  void buildMailPage();
  void initGeneral();
  void loadMailSettings();
  void saveMailSettings();
  void onRefreshChoice();
  void onLogOnStart();
  void onApply();
  void onTestMail();
  void showTestMailResult(const std::string& error);
  void updateApply();
  void updateClearTextWarning();
  void close();

  ui::Dialog dialog_;
  platform::Profile& profile_;
  int period_;
  std::function<void(int)> applyPeriod_;
  std::function<void()> closed_;
  MailCanceller testMail_;
  std::thread mailWorker_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kiv::gui
