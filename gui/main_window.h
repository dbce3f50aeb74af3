// The main window: the JBOD/SIM tree, the detail text of the selected node,
// the JBOD LED and Content buttons that follow the selection, and the
// refresh that rescans the enclosures on a worker and rebuilds the tree on
// the UI thread.
#pragma once
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "alert_mail.h"
#include "child_windows.h"
#include "jbod_tree.h"
#include "sim_detail_window.h"
#include "profile.h"
#include "sigslot.h"
#include "ui.h"

namespace kiv::gui {

class OptionsWindow;

// Control numbers of the main window.
enum MainControl {
  kBanner = 1006,
  kJbodTree = 1000,
  kDetail = 1001,
  kRefreshButton = 1002,
  kOptionsButton = 1003,
  kSystemLogButton = 1004,
  kJbodLedButton = 1005,
  kContentButton = 1040,
  kMailButton = 1050,
  kExitButton = ui::kIdCancel,
  kHiddenOk = ui::kIdOk,
};
constexpr int kRefreshTimer = 103;
constexpr const char* kCaption = "Norvik Bay Warden";
// At exit an alert mail still on its way gets this long (on the platform's
// clock) before it is cancelled.
constexpr u32 kExitMailGraceMs = 3000;

class MainWindow : public sigslot::has_slots<> {
 public:
  // Builds the window over an already started core (the tree is filled at once).
  MainWindow();
  // Every window of the program leaves the screen first; then an alert
  // mail still on its way gets its grace and is cancelled.
  ~MainWindow() override;

  ui::Dialog& dialog() { return dialog_; }
  const std::vector<std::string>& logPaths() const { return logPaths_; }
  std::vector<std::string>& logPaths() { return logPaths_; }
  // Emitted on the UI thread after every refresh has rebuilt the tree.
  sigslot::signal0<> refreshed;

  // Where the alert mail's settings come from; read by each refresh that
  // finds a log file changed. Without a source no alert mail goes out.
  void setAlertMailSettings(std::function<MailSettings()> source) { mailSettings_ = std::move(source); }
  AlertMailer& alertMailer() { return mailer_; }

  // Starts a refresh unless one (or an LED command) is running.
  void startRefresh();
  // Waits for a running refresh worker and runs its completion (tests, exit).
  void finishRefresh();

  // The SIM detail, Content, System Log and date windows it opened.
  ChildWindows& childWindows() { return children_; }
  // The firmware windows' openers, set by whoever builds them.
  FirmwareHooks firmwareHooks;
  // After a firmware transfer: closes the device handles and rescans in one
  // step under the core lock (no handler meets a closed handle), then
  // refreshes. While another action holds the busy flag it is done at the end
  // of the next refresh.
  void reopenDevices();
  // The Options window while it is open, else null.
  OptionsWindow* options() { return options_.get(); }
  int refreshSeconds() const { return refreshSeconds_; }
  // Puts a refresh period in force: the next refresh comes one period later.
  void setRefreshPeriod(int seconds);

 private:
  void buildJbodTree();
  void rebuildJbodTree();
  void selectPlace(const NodePlace& place);
  void onSelectionChanged();
  void showNoSelection();
  void updateJbodLedCaption(uint32_t word);
  void onJbodLed();
  void onOk();
  void onExit();
  void closeEveryWindow();
  void completeRefresh();
  void openOptions();

  ui::Dialog dialog_;
  std::vector<TreeNode> nodes_;  // what the tree shows, node for node
  std::vector<std::string> logPaths_;
  std::string logDir_;
  std::vector<std::string> workerLogPaths_;  // the worker's list, taken over at completion
  std::function<MailSettings()> mailSettings_;
  AlertMailer mailer_;
  int refreshSeconds_ = 30;
  std::thread worker_;
  bool exiting_ = false;  // no refresh starts any more

  // Secondary windows: a double click on a SIM, Content, System Log.
  void onTreeDoubleClick(ui::TreeItem item);
  void onContent();
  void onSystemLog();
  void reopenIfPending();
  bool reopenPending_ = false;
  platform::Profile profile_{platform::Profile::defaultPath()};
  std::unique_ptr<OptionsWindow> options_;
  ChildWindows children_;  // last: its windows go before what they use
};

}  // namespace kiv::gui
