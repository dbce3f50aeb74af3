// The SIM detail window: one SIM of one JBOD with the status pictures of its
// SIMs, disks, fans and power supplies, a tree of the FRUs of one type, the
// data items of the selected FRU and the buttons that act on it. It follows
// every refresh of the main window and stops following once its SIM is gone.
#pragma once
#include <cstdint>
#include <functional>

#include "child_windows.h"
#include "sigslot.h"
#include "ui.h"

namespace kiv::gui {

class MainWindow;

// Control numbers of the SIM detail window.
enum SimDetailControl {
  kSimBanner = 1008,
  kSimPicture = 1009,
  kDiskPicture = 1010,
  kFanPicture = 1011,
  kPsPicture = 1012,
  kSimLabel = 1018,
  kDiskLabel = 1019,
  kFanLabel = 1020,
  kPsLabel = 1021,
  kFruTree = 1007,
  kFruDetail = 1001,
  kDateButton = 1013,
  kFwDownloadButton = 1014,
  kFwUpdateButton = 1015,
  kViewRefreshButton = 1016,
  kLocatorLedButton = 1017,
  kRemoveButton = 1046,
  kViewHiddenOk = ui::kIdOk,
  kViewCloseButton = ui::kIdCancel,
};

// Whoever builds the firmware windows sets these; the "Firmware Download"
// and "Firmware Update" buttons call them with the selected SIM node's item
// word (JBOD << 16 | SIM << 8 | FRU type). Unset, the buttons do nothing.
struct FirmwareHooks {
  std::function<void(uint32_t fruWord)> download;
  std::function<void(uint32_t fruWord)> update;
};

class SimDetailWindow : public ChildWindow, public sigslot::has_slots<> {
 public:
  SimDetailWindow(ChildWindows& owner, MainWindow& main, int jbod, int sim);
  ~SimDetailWindow() override;

  ui::Dialog& dialog() override { return dialog_; }
  int jbod() const { return jbod_; }
  int sim() const { return sim_; }
  // Still following the main window's refreshes.
  bool connected() const { return connected_; }
  // The slot of the main window's refresh signal.
  void onViewRefresh();

 private:
  void buildFruTree(int type);
  void listFrus(int jbod, int type);
  ui::TreeItem findItemByIndex(int index);
  void updateButtons();
  void updateStatusPictures();
  int reportingSim() const;
  bool simPresent() const;
  bool closeIfSimGone();
  void onSelectionChanged();
  void onLed();
  void onRemove();
  void onDate();
  void onFirmware(const std::function<void(uint32_t)>& hook);
  void onOk();
  void onClose();
  std::optional<uint32_t> selectedWord() const;

  ChildWindows& owner_;
  MainWindow& main_;
  int jbod_, sim_;
  bool connected_ = false;
  bool building_ = false;
  ui::Dialog dialog_;
};

}  // namespace kiv::gui
