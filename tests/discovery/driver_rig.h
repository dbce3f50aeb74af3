// Start-up with the real model drivers (the console program's registration
// list) on a rig file of the source tree, through the emulator in process.
#pragma once
#include <cstdlib>
#include <string>

#include "core/discovery/startup.h"
#include "emu/emulator.h"
#include "emu/rig.h"
#include "models/status_block.h"
#include "tests/core/core_fixture.h"
#include "tests/emu/emu_fixture.h"

namespace coretest {

class DriverRigTest : public CoreTest {
 protected:
  // Loads rigs/<name>, runs initSES(0) and leaves the emulator in emu_.
  void startOn(const std::string& name) {
    const char* src = std::getenv("KIV_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    rig_ = kiv::emu::loadRig(std::string(src) + "/rigs/" + name);
    auto e = std::make_unique<kiv::emu::Emulator>(rig_, dir_.file("state.json"));
    emu_ = e.get();
    kiv::platform::setBackend(std::move(e));
    // The program's own registration list, not the test row.
    useProgramRegistration();
    ASSERT_EQ(initSES(0), 0);
  }

  void TearDown() override {
    // The drivers' own blocks, freed as what they are before the fixture empties the tables.
    for (int i = 0; i < g_jbod_count; ++i)
      for (JbodSim& sim : g_jbod[i]->sim) {
        delete sim.status;
        sim.status = nullptr;
      }
    CoreTest::TearDown();
  }

  kiv::emu::test::TempDir dir_;
  kiv::emu::Rig rig_;
  kiv::emu::Emulator* emu_ = nullptr;
};

}  // namespace coretest
