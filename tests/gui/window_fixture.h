// The main window over the test rig, started once for the whole program
// under a virtual X server, with message and file boxes answered by the
// test, kiv_cli run as a process against the same emulated enclosures, and
// screenshots saved next to the test.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/discovery/startup.h"
#include "emulated_rig.h"
#include "emulator.h"
#include "gui/main_window.h"
#include "gui/refresh_state.h"
#include "main_tree.h"

namespace kiv::gui::test {

struct CliResult {
  int status = -1;
  std::string out;
};

// Runs kiv_cli with the test's rig and state; its exit status and output.
inline CliResult kivCli(const std::string& args) {
  CliResult r;
  std::string cmd = std::string(KIV_CLI_PATH) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class WindowEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    rig = new EmulatedRig("tests/gui/rigs/detail.json");
    emu::registerEmulator();
    static char name[] = "KIV";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(ui::startToolkit(1, argv)) << "no display: run under xvfb-run";
    initSES(0);
    main = new MainWindow();
    main->dialog().showModeless();
    ui::processPending();
    ui::setMessageBoxHook([](const std::string& text) { boxes.push_back(text); });
    ui::setFileDialogHook([](const ui::FileRequest& request) -> std::optional<std::string> {
      fileRequests.push_back(request.save);
      if (fileAnswer.empty()) return std::nullopt;
      return fileAnswer;
    });
  }
  void TearDown() override {
    delete main;
    ui::setMessageBoxHook(nullptr);
    ui::setFileDialogHook(nullptr);
    ui::stopToolkit();
    delete rig;
  }

  static inline EmulatedRig* rig = nullptr;
  static inline MainWindow* main = nullptr;
  static inline std::vector<std::string> boxes;
  static inline std::vector<bool> fileRequests;  // true: a save dialog
  static inline std::string fileAnswer;  // "": cancelled
};

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    WindowEnvironment::boxes.clear();
    WindowEnvironment::fileRequests.clear();
    WindowEnvironment::fileAnswer.clear();
  }
  void TearDown() override {
    closeAll();
    ASSERT_TRUE(rig().emu("fault clear"));
  }

  MainWindow& main() { return *WindowEnvironment::main; }
  EmulatedRig& rig() { return *WindowEnvironment::rig; }
  ChildWindows& windows() { return main().childWindows(); }
  std::vector<std::string>& boxes() { return WindowEnvironment::boxes; }

  // Every secondary window closed and freed.
  void closeAll() {
    for (ChildWindow* w : windows().ofKind<ChildWindow>()) windows().closeLater(w);
    ui::processPending();
  }
  void settle() { test::settle(main()); }
  // A refresh of the main window, finished with its signal.
  void refresh() {
    settle();
    main().startRefresh();
    main().finishRefresh();
  }
  ui::TreeItem mainNode(int jbod, int sim = -1) { return test::mainNode(main(), jbod, sim); }
  void screenshot(ui::Dialog& dialog, const std::string& name) {
    ui::processPending();
    std::filesystem::create_directories(KIV_SCREENSHOT_DIR);
    std::string path = std::string(KIV_SCREENSHOT_DIR) + "/" + name + ".png";
    ASSERT_TRUE(dialog.saveScreenshot(path)) << path;
    EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
  }
};

}  // namespace kiv::gui::test
