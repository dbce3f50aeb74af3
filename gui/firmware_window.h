// The firmware windows: "Firmware download" reads a SIM's image back into a
// file, "Firmware update" sends an image file to a SIM. START takes the
// refresh flag (waiting, by a timer, while a refresh holds it), runs the
// engine on a worker and shows its percentage in the progress bar every
// 100 ms; the worker's end comes back to the UI thread, which shows the
// result, releases the flag and, after an update, closes the device handles
// and starts a refresh.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "firmware_target.h"
#include "ui.h"

namespace kiv::gui {

enum FirmwareControl {
  kImageLabel = 1029,
  kImageEdit = 1001,
  kBrowseButton = 1043,  // download: a file to save into
  kOpenButton = 1045,    // update: the image to send
  kZeroLabel = 1031,
  kProgressBar = 1030,
  kHundredLabel = 1032,
  kStartButton = 1033,
  kFirmwareCloseButton = 2,
};
constexpr int kFirmwareProgressTimer = 12345;
constexpr int kFirmwareBusyTimer = 12346;  // retries START while a refresh runs

class FirmwareWindow {
 public:
  // code: the SIM window's node word; refresh starts the main window's
  // refresh after an update; closed runs when the window has closed.
  FirmwareWindow(FirmwareKind kind, uint32_t code, std::function<void()> refresh, std::function<void()> closed);
  ~FirmwareWindow();

  ui::Dialog& dialog() { return dialog_; }
  FirmwareKind kind() const { return kind_; }
  bool transferRunning() const { return transferring_; }
  // Waits for a running transfer and runs its end (tests).
  void finishTransfer();

 private:
  int fileButton() const { return kind_ == FirmwareKind::Download ? kBrowseButton : kOpenButton; }
  void onChooseFile();
  void onStart();
  void startWhenFree();
  void onProgressTick();
  void onTransferEnd();
  void showResult(int result);
  void afterUpdate();
  void close();

  FirmwareKind kind_;
  uint32_t code_;
  std::function<void()> refresh_;
  std::function<void()> closed_;
  ui::Dialog dialog_;
  std::string fileName_;
  FruSpec target_{};
  std::atomic<int> progress_{0};
  std::atomic<int> result_{-1};
  bool holdsBusy_ = false;
  bool transferring_ = false;
  std::thread worker_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Opens the window of this kind for a SIM node unless one is open; the open
// window (new or already there). refresh: as for the window.
FirmwareWindow* openFirmwareWindow(FirmwareKind kind, uint32_t code, std::function<void()> refresh);
// The open window of this kind, or null.
FirmwareWindow* firmwareWindow(FirmwareKind kind);
// Ends both windows at once (the program's end), waiting for a transfer.
void closeFirmwareWindows();

}  // namespace kiv::gui
