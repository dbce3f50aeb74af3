// The Content window of one JBOD: its nickname, stored on the enclosure, and
// the paths of its two SIM log files. OK applies both pages and closes. At
// most one is open at a time.
#pragma once
#include <string>
#include <vector>

#include "child_windows.h"
#include "ui.h"

namespace kiv::gui {

enum ContentControl {
  kContentTabs = 1074,
  kNicknameLabel = 1041,
  kNicknameEdit = 1042,
  kSim0LogLabel = 1075,
  kSim0LogEdit = 1078,
  kSim0Browse = 1073,
  kSim1LogLabel = 1076,
  kSim1LogEdit = 1002,
  kSim1Browse = 1049,
  kContentOk = ui::kIdOk,
  kContentCancel = ui::kIdCancel,
};
constexpr int kNicknamePage = 0, kLogPathPage = 1;

class ContentWindow : public ChildWindow {
 public:
  // logPaths: two entries per JBOD, SIM 0 then SIM 1.
  ContentWindow(ChildWindows& owner, std::vector<std::string>& logPaths, int jbod);
  ui::Dialog& dialog() override { return dialog_; }
  int jbod() const { return jbod_; }

 private:
  void loadNickname();
  void applyNickname();
  void loadLogPaths();
  void storeLogPaths();
  void browse(int edit);
  bool hasLogPaths() const;
  void onOk();

  ChildWindows& owner_;
  std::vector<std::string>& logPaths_;
  int jbod_;
  ui::Dialog dialog_;
};

}  // namespace kiv::gui
