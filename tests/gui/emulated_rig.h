// A test's own copy of the emulator state for a rig, set up before the core
// starts in this process, and kivemu run as a process to change the rig.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/discovery/startup.h"
#include "emulator.h"

namespace kiv::gui::test {

inline std::string sourceDir() {
  const char* dir = std::getenv("KIV_SOURCE_DIR");
  return dir ? dir : ".";
}

class EmulatedRig {
 public:
  explicit EmulatedRig(const std::string& rig = "rigs/demo.json") : rig_(sourceDir() + "/" + rig) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-gui-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    ::setenv("KIV_RIG", rig_.c_str(), 1);
    ::setenv("KIV_EMU_STATE", (dir_ / "emu.state").c_str(), 1);
  }
  ~EmulatedRig() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }

  // Runs kivemu against the same state; true when it succeeded.
  bool emu(const std::string& args) const {
    std::string cmd = std::string(KIVEMU_PATH) + " --rig '" + rig_ + "' " + args + " >/dev/null";
    return std::system(cmd.c_str()) == 0;
  }

 private:
  std::string rig_;
  std::filesystem::path dir_;
};

// A test suite whose core starts once, over one rig, for all its tests (the
// core's tables belong to the process): its SetUpTestSuite calls startCore.
class CoreOnRig : public testing::Test {
 protected:
  static void startCore(const std::string& rig) {
    rig_ = new EmulatedRig(rig);
    kiv::emu::registerEmulator();
    initSES(0);
  }
  static void TearDownTestSuite() {
    delete rig_;
    rig_ = nullptr;
  }
  static inline EmulatedRig* rig_ = nullptr;
};

}  // namespace kiv::gui::test
