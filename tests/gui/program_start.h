// The dialog program started in the test process as its main starts it:
// the emulated rig's folder as the working folder, with the "log" folder the
// refresh writes the log files to, the toolkit under the virtual X server,
// and the core over the rig.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/discovery/startup.h"
#include "emulated_rig.h"
#include "emulator.h"
#include "ui.h"

namespace kiv::gui::test {

inline void startProgram(const EmulatedRig& rig) {
  std::filesystem::create_directories(rig.dir() / "log");
  ASSERT_EQ(::chdir(rig.dir().c_str()), 0);
  emu::registerEmulator();
  static char name[] = "KIV";
  static char* argv[] = {name, nullptr};
  ASSERT_TRUE(ui::startToolkit(1, argv)) << "no display: run under xvfb-run";
  initSES(0);
}

}  // namespace kiv::gui::test
