#include "main_window.h"

#include <unistd.h>

#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "content_window.h"
#include "device_backend.h"
#include "firmware_window.h"
#include "log_export.h"
#include "log_paths.h"
#include "options_state.h"
#include "options_window.h"
#include "refresh_state.h"
#include "system_log_window.h"
#include "tree_strip.xpm"

namespace kiv::gui {
namespace {

constexpr int kTreeImageWidth = 18;

// The window in dialog units: banner, tree and detail side by side, the
// button row at the foot.
struct ButtonPlace {
  int id;
  const char* text;
  int x, w;
  bool shown;
};
constexpr int kButtonRowY = 284, kButtonHeight = 16;
constexpr ButtonPlace kButtons[] = {
    {kRefreshButton, "Refresh", 7, 50, true},       {kOptionsButton, "Options", 62, 50, true},
    {kSystemLogButton, "System Log", 117, 55, true}, {kJbodLedButton, "JBOD LED", 177, 65, false},
    {kContentButton, "Content", 247, 50, false},    {kMailButton, "Mail", 302, 50, false},
    {kExitButton, "Exit", 389, 50, true},
};

std::string currentDir() {
  char dir[4096];
  return ::getcwd(dir, sizeof dir) ? dir : ".";
}

}  // namespace

MainWindow::MainWindow() : dialog_(kCaption, 446, 308) {
  dialog_.addBanner(kBanner, kCaption, {0, 0, 446, 30});
  dialog_.addTree(kJbodTree, {7, 36, 160, 240}, {tree_strip_xpm, kTreeImageWidth});
  dialog_.addDetailEdit(kDetail, {174, 36, 265, 240});
  for (const ButtonPlace& b : kButtons)
    dialog_.addButton(b.id, b.text, {b.x, kButtonRowY, b.w, kButtonHeight}, b.shown);
  dialog_.addHiddenDefault(kHiddenOk);

  dialog_.onTreeSelection(kJbodTree, [this] { onSelectionChanged(); });
  dialog_.onButton(kRefreshButton, [this] { startRefresh(); });
  dialog_.onButton(kJbodLedButton, [this] { onJbodLed(); });
  dialog_.onButton(kOptionsButton, [this] { openOptions(); });
  dialog_.onButton(kHiddenOk, [this] { onOk(); });
  dialog_.onButton(kExitButton, [this] { onExit(); });
  dialog_.onClose([this] { onExit(); });
  dialog_.onTreeDoubleClick(kJbodTree, [this](ui::TreeItem item) { onTreeDoubleClick(item); });
  dialog_.onButton(kContentButton, [this] { onContent(); });
  dialog_.onButton(kSystemLogButton, [this] { onSystemLog(); });

  {
    CoreGuard guard(coreLock());
    buildJbodTree();
    logDir_ = currentDir();
    mailSettings_ = [this] { return loadMailSettings(profile_); };
    logPaths_ = buildLogPaths(logDir_);
  }
  dialog_.setTimer(kRefreshTimer, refreshSeconds_ * 1000, [this] { startRefresh(); });
  refreshed.connect(this, &MainWindow::reopenIfPending);
  // The SIM detail window's firmware buttons open the firmware windows.
  firmwareHooks.download = [this](uint32_t code) {
    openFirmwareWindow(FirmwareKind::Download, code, [this] { reopenDevices(); });
  };
  firmwareHooks.update = [this](uint32_t code) {
    openFirmwareWindow(FirmwareKind::Update, code, [this] { reopenDevices(); });
  };
}

MainWindow::~MainWindow() {
  closeEveryWindow();
  closeFirmwareWindows();
  ui::processPending();  // the windows closed leave the screen before any wait
  mailer_.finish(platform::backend().clock(), kExitMailGraceMs);
  refreshed.disconnectAll();
}

void MainWindow::buildJbodTree() {
  CoreGuard guard(coreLock());
  nodes_ = buildJbodNodes();
  for (const TreeNode& jbod : nodes_) {
    ui::TreeItem item = dialog_.treeAppend(kJbodTree, nullptr, jbod.text, jbod.image, jbod.word);
    for (const TreeNode& sim : jbod.sims) dialog_.treeAppend(kJbodTree, item, sim.text, sim.image, sim.word);
    dialog_.treeExpand(kJbodTree, item);
  }
  std::vector<ui::TreeItem> roots = dialog_.treeChildren(kJbodTree, nullptr);
  dialog_.treeSelect(kJbodTree, roots.empty() ? nullptr : roots.front());
  dialog_.show(kJbodLedButton, false);
  dialog_.show(kContentButton, !nodes_.empty());
}

// Runs on the UI thread after the worker's rescan, with the busy flag clear.
// The selection follows its enclosure and SIM, not its place in the tree: a
// node that moved is selected where it now is, and nothing is selected once
// the enclosure is gone, so no button acts on another enclosure meanwhile.
void MainWindow::rebuildJbodTree() {
  if (!tryBeginBusy()) return;
  dialog_.enable(kRefreshButton, false);
  ui::TreeItem selected = dialog_.treeSelection(kJbodTree);
  std::optional<Selection> was =
      selected ? selectionOf(nodes_, dialog_.treeWord(kJbodTree, selected)) : std::nullopt;
  dialog_.treeClear(kJbodTree);
  buildJbodTree();
  dialog_.treeSelect(kJbodTree, nullptr);  // so the reselection below always reports
  endBusy();
  if (std::optional<NodePlace> place = was ? placeOf(nodes_, *was) : std::nullopt) selectPlace(*place);
  if (!dialog_.treeSelection(kJbodTree)) showNoSelection();
  dialog_.setTimer(kRefreshTimer, refreshSeconds_ * 1000, [this] { startRefresh(); });
  dialog_.redraw();
  dialog_.enable(kRefreshButton, true);
}

// The tree holds the nodes of nodes_ in the same order.
void MainWindow::selectPlace(const NodePlace& place) {
  ui::TreeItem jbod = dialog_.treeChildren(kJbodTree, nullptr).at(place.jbod);
  dialog_.treeSelect(kJbodTree, place.sim ? dialog_.treeChildren(kJbodTree, jbod).at(*place.sim) : jbod);
}

// Nothing is selected (the selected node is gone): no detail, and neither
// button that acts on a selection.
void MainWindow::showNoSelection() {
  dialog_.setText(kDetail, "");
  dialog_.show(kJbodLedButton, false);
  dialog_.show(kContentButton, false);
}

void MainWindow::onSelectionChanged() {
  if (busy()) return;
  ui::TreeItem item = dialog_.treeSelection(kJbodTree);
  if (!item) return;
  uint32_t word = dialog_.treeWord(kJbodTree, item);
  SelectionButtons buttons = buttonsFor(word);
  if (buttons.content) {
    dialog_.setText(kDetail, kJbodDetailText);
  } else {
    CoreGuard guard(coreLock());
    dialog_.setText(kDetail, simDetailText(itemJbod(word), itemSim(word)));
    updateJbodLedCaption(word);
  }
  dialog_.show(kJbodLedButton, buttons.led);
  dialog_.show(kContentButton, buttons.content);
}

void MainWindow::updateJbodLedCaption(uint32_t word) {
  int jbod = itemJbod(word);
  int reporting = workingSim(getSimMask(jbod));
  dialog_.setText(kJbodLedButton, jbodLedCaption(cli_getIndicatorState(jbod, reporting, FRU_SES, itemSim(word))));
}

// Toggles the enclosure locator through the reporting SIM when that SIM
// sees the enclosure as normal, then refreshes so the caption follows.
void MainWindow::onJbodLed() {
  if (busy()) return;
  dialog_.enable(kJbodLedButton, false);
  ui::TreeItem item = dialog_.treeSelection(kJbodTree);
  if (!item || !tryBeginBusy()) {
    dialog_.enable(kJbodLedButton, true);
    return;
  }
  uint32_t word = dialog_.treeWord(kJbodTree, item);
  int jbod = itemJbod(word), sim = itemSim(word);
  bool toggled = false;
  {
    CoreGuard guard(coreLock());
    int reporting = workingSim(getSimMask(jbod));
    rescanSES();
    if (jbod < getJbodCount() && cli_getFruStatus(jbod, reporting, FRU_SES, sim) == STATUS_NORMAL) {
      cli_toggleIndicator(jbod, reporting, FRU_SES, sim);
      toggled = true;
    }
  }
  endBusy();
  if (toggled) startRefresh();
  dialog_.enable(kJbodLedButton, true);
}

void MainWindow::onOk() {
  if (logPaths_.size() < 2) return;
  ui::messageBox(kCaption, fileNamePart(logPaths_[1]));
}

void MainWindow::onExit() { closeEveryWindow(); }

// Exit takes the program's windows off the screen at once: the Options
// window goes (its test mail cancelled), the secondary windows are hidden
// (and freed later) and no refresh starts any more.
void MainWindow::closeEveryWindow() {
  exiting_ = true;
  finishRefresh();
  dialog_.stopTimer(kRefreshTimer);
  options_.reset();
  children_.closeAll();
  dialog_.close();
}

// The worker rescans and writes the log files under the core lock, hands
// the tree rebuild to the UI thread and leaves a changed log to the mail
// thread, so neither the window nor the rebuild waits for a mail server.
void MainWindow::startRefresh() {
  if (exiting_ || !tryBeginBusy()) return;
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([this, paths = logPaths_, settings = mailSettings_]() mutable {
    std::vector<SimLog> written;
    bool changed = false;
    {
      CoreGuard guard(coreLock());
      rescanSES();
      if (getJbodCount() != 0 && g_logging) {
        written = exportSystemLogs(presentSimLogs(paths, logDir_));
        changed = rotateLogFiles(written);
      }
    }
    workerLogPaths_ = paths;
    ui::postToUi([this] { completeRefresh(); });
    MailSettings mail = changed && settings ? settings() : MailSettings{};
    if (!alertMailComplete(mail)) return;
    std::vector<std::string> attachments;
    for (const SimLog& log : written) attachments.push_back(log.path);
    mailer_.post(std::move(mail), std::move(attachments));
  });
}

void MainWindow::completeRefresh() {
  if (worker_.joinable()) worker_.join();
  // Only the paths of JBODs new to the list are taken over: an entry edited
  // on this thread while the worker ran keeps its edit.
  for (size_t i = logPaths_.size(); i < workerLogPaths_.size(); ++i) logPaths_.push_back(workerLogPaths_[i]);
  endBusy();
  rebuildJbodTree();
  refreshed.emit();
}

void MainWindow::finishRefresh() {
  if (!worker_.joinable()) return;
  worker_.join();
  ui::processPending();
}

// Every double click on a SIM node opens one more detail window.
void MainWindow::onTreeDoubleClick(ui::TreeItem item) {
  uint32_t word = dialog_.treeWord(kJbodTree, item);
  if (!isSimNode(word)) return;
  children_.open<SimDetailWindow>(*this, itemJbod(word), itemSim(word));
}

void MainWindow::onContent() {
  ui::TreeItem item = dialog_.treeSelection(kJbodTree);
  if (!item || !children_.ofKind<ContentWindow>().empty()) return;
  children_.open<ContentWindow>(logPaths_, itemJbod(dialog_.treeWord(kJbodTree, item)));
}

void MainWindow::onSystemLog() {
  dialog_.enable(kSystemLogButton, false);
  openSystemLog(children_);
  dialog_.enable(kSystemLogButton, true);
}

void MainWindow::reopenDevices() {
  if (!tryBeginBusy()) {
    reopenPending_ = true;
    return;
  }
  reopenPending_ = false;
  {
    CoreGuard guard(coreLock());
    closeSES();
    rescanSES();
  }
  endBusy();
  startRefresh();
}

void MainWindow::reopenIfPending() {
  if (reopenPending_) reopenDevices();
}

// One Options window at a time; once closed it is no longer open and is
// deleted later, outside its own handlers.
void MainWindow::openOptions() {
  if (options_) return;
  options_ = std::make_unique<OptionsWindow>(
      profile_, refreshSeconds_, [this](int seconds) { setRefreshPeriod(seconds); },
      [this] {
        std::shared_ptr<OptionsWindow> closed(options_.release());
        ui::postToUi([closed] {});
      });
  options_->dialog().showModeless();
}

void MainWindow::setRefreshPeriod(int seconds) {
  refreshSeconds_ = seconds;
  dialog_.setTimer(kRefreshTimer, refreshSeconds_ * 1000, [this] { startRefresh(); });
}

}  // namespace kiv::gui
