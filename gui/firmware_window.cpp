/*
 * Runs one firmware download or update window per kind, held in a static map. START takes the file
 * name and target, then retries on a timer until it holds the refresh busy flag. A worker thread
 * then runs the whole transfer under the core lock, while a 100 ms timer copies the core's
 * progress into the bar. The worker posts the end to the UI thread, which joins it, shows the
 * result and releases the flag; after an update it also closes the handles and asks for a refresh.
 */
#include "firmware_window.h"

#include <cstdio>
#include <map>

#include "core/api/api.h"
#include "core/api/firmware.h"
#include "core/discovery/startup.h"
#include "main_window.h"
#include "refresh_state.h"

namespace kiv::gui {
namespace {

constexpr int kProgressMs = 100;
constexpr int kBusyRetryMs = 100;

const char* captionOf(FirmwareKind kind) {
  return kind == FirmwareKind::Download ? "Firmware download" : "Firmware update";
}

// A function-local static, so the map exists on first use and holds at most one window per kind.
std::map<FirmwareKind, std::unique_ptr<FirmwareWindow>>& openWindows() {
  static std::map<FirmwareKind, std::unique_ptr<FirmwareWindow>> windows;
  return windows;
}

}  // namespace

FirmwareWindow::FirmwareWindow(FirmwareKind kind, uint32_t code, std::function<void()> refresh,
                               std::function<void()> closed)
    : kind_(kind), code_(code), refresh_(std::move(refresh)), closed_(std::move(closed)),
      dialog_(captionOf(kind), 250, 90) {
  dialog_.addLabel(kImageLabel, "Image Filename : ", {7, 10, 60, 10});
  dialog_.addEdit(kImageEdit, {70, 8, 120, 13});
  dialog_.addButton(fileButton(), kind == FirmwareKind::Download ? "Browse" : "Open", {196, 7, 46, 15});
  dialog_.addLabel(kZeroLabel, "", {7, 36, 20, 10});
  dialog_.addProgressBar(kProgressBar, {30, 34, 180, 12});
  dialog_.addLabel(kHundredLabel, "", {214, 36, 28, 10});
  dialog_.addButton(kStartButton, "START", {70, 64, 50, 15});
  dialog_.addButton(kFirmwareCloseButton, "Close", {130, 64, 50, 15});
  dialog_.onButton(fileButton(), [this] { onChooseFile(); });
  dialog_.onButton(kStartButton, [this] { onStart(); });
  dialog_.onButton(kFirmwareCloseButton, [this] { close(); });
  // The close box ends the window at any time but during a transfer.
  dialog_.onClose([this] {
    if (!transferRunning()) close();
  });

  dialog_.setText(kImageLabel, "Image File Name :");
  dialog_.setText(kZeroLabel, "0%");
  dialog_.setText(kHundredLabel, "100%");
  dialog_.setText(kImageEdit, "");
  dialog_.setProgress(kProgressBar, 0);
}

// Joining keeps the worker from outliving the window; the flag is released here only when the
// transfer never reached showResult.
FirmwareWindow::~FirmwareWindow() {
  if (worker_.joinable()) worker_.join();
  if (holdsBusy_) endBusy();
}

void FirmwareWindow::onChooseFile() {
  ui::FileDialogKind how = kind_ == FirmwareKind::Download ? ui::FileDialogKind::Save : ui::FileDialogKind::Open;
  std::string path = ui::fileDialog(how, captionOf(kind_));
  if (!path.empty()) dialog_.setText(kImageEdit, path);
}

void FirmwareWindow::onStart() {
  dialog_.enable(kStartButton, false);
  dialog_.enable(fileButton(), false);
  dialog_.enable(kFirmwareCloseButton, false);
  fileName_ = dialog_.text(kImageEdit);
  if (fileName_.empty()) {
    // An empty name ends the window only when the box is closed with OK.
    if (ui::okBox("ERROR", {"ERROR!NULL file name."})) close();
    return;
  }
  {
    CoreGuard guard(coreLock());
    // The SIM mask is read for the JBOD byte of the node word.
    target_ = firmwareTarget(code_, getSimMask(int(code_ >> 16 & 0xFF)));
  }
  if (kind_ == FirmwareKind::Update) std::printf("Firmware file name:");
  startWhenFree();
}

// The refresh flag is taken before the worker exists; while a refresh holds
// it, a timer tries again.
void FirmwareWindow::startWhenFree() {
  if (!tryBeginBusy()) {
    dialog_.setTimer(kFirmwareBusyTimer, kBusyRetryMs, [this] { startWhenFree(); });
    return;
  }
  // Once the flag is held the retry timer is stopped, so startWhenFree does not run again.
  dialog_.stopTimer(kFirmwareBusyTimer);
  holdsBusy_ = true;
  transferring_ = true;
  progress_ = 0;
  result_ = -1;
  // The posted end checks this weak pointer, so it does nothing once the window and alive_ have
  // been destroyed.
  std::weak_ptr<int> alive = alive_;
  worker_ = std::thread([this, alive] {
    {
      CoreGuard guard(coreLock());
      // The core writes progress_ through the pointer while the transfer holds the core lock, so
      // other core callers wait until it ends.
      result_ = kind_ == FirmwareKind::Download ? saveFruFirmware(&target_, fileName_.c_str(), &progress_)
                                                : updateFruFirmware(&target_, fileName_.c_str(), &progress_);
    }
    ui::postToUi([this, alive] {
      if (alive.lock()) onTransferEnd();
    });
  });
  dialog_.setTimer(kFirmwareProgressTimer, kProgressMs, [this] { onProgressTick(); });
}

void FirmwareWindow::onProgressTick() {
  int percent = progress_;
  dialog_.setProgress(kProgressBar, percent);
  if (percent >= 100) dialog_.stopTimer(kFirmwareProgressTimer);
}

void FirmwareWindow::onTransferEnd() {
  // Only the first end after a start is handled.
  if (!transferring_) return;
  transferring_ = false;
  if (worker_.joinable()) worker_.join();
  dialog_.stopTimer(kFirmwareProgressTimer);
  int result = result_;
  // Success fills the bar even if the last progress read lower; a failure keeps the last reported
  // percent.
  dialog_.setProgress(kProgressBar, result == 0 ? 100 : progress_.load());
  showResult(result);
}

// The flag is released once the result has been shown, however the box was
// closed; a window whose box was not closed with OK stays until its close box.
void FirmwareWindow::showResult(int result) {
  bool closeWindow;
  if (result != 0) {
    ui::messageBox(kCaption, firmwareFailureText(kind_, result));
    closeWindow = true;
  } else if (kind_ == FirmwareKind::Download) {
    closeWindow = ui::okBox("Firmware download", {"Firmware download OK!!"});
  } else {
    std::printf("\n%s ok!!!\n", "Firmware Update");
    closeWindow = ui::okBox("Firmware update", {"Firmware update OK!!", "Please Power off or Reboot the JBOD."});
  }
  // Cleared before endBusy so the destructor does not end the flag a second time.
  holdsBusy_ = false;
  endBusy();
  // An update goes on to afterUpdate whatever its result.
  if (kind_ == FirmwareKind::Update) afterUpdate();
  if (closeWindow) close();
}

// The SIM restarted with its new image: the handles are closed and a
// refresh finds the enclosure again (unless something else holds the flag).
void FirmwareWindow::afterUpdate() {
  std::printf("\n\n");
  {
    CoreGuard guard(coreLock());
    closeSES();
  }
  if (!busy() && refresh_) refresh_();
  std::printf("Press enter to continue.");
  std::fflush(stdout);
}

// Waits for the worker, then runs pending UI tasks so the posted onTransferEnd is handled now.
void FirmwareWindow::finishTransfer() {
  if (!worker_.joinable()) return;
  worker_.join();
  ui::processPending();
}

void FirmwareWindow::close() {
  // Both timers are stopped so that no tick reaches a window that is about to be freed.
  dialog_.stopTimer(kFirmwareProgressTimer);
  dialog_.stopTimer(kFirmwareBusyTimer);
  dialog_.close();
  if (closed_) closed_();
}

FirmwareWindow* openFirmwareWindow(FirmwareKind kind, uint32_t code, std::function<void()> refresh) {
  auto& window = openWindows()[kind];
  // An open window of this kind is returned as it is; the code and refresh passed to this call are
  // dropped.
  if (window) return window.get();
  // A closed window leaves the open list at once and is deleted later,
  // outside its own handlers.
  window = std::make_unique<FirmwareWindow>(kind, code, std::move(refresh), [kind] {
    // Ownership moves to an empty task posted to the UI thread; when that task ends, the window is
    // freed.
    std::shared_ptr<FirmwareWindow> closed(openWindows()[kind].release());
    ui::postToUi([closed] {});
  });
  window->dialog().showModeless();
  return window.get();
}

// Each destroyed window first joins its worker.
void closeFirmwareWindows() { openWindows().clear(); }

FirmwareWindow* firmwareWindow(FirmwareKind kind) {
  auto it = openWindows().find(kind);
  return it == openWindows().end() ? nullptr : it->second.get();
}

}  // namespace kiv::gui
