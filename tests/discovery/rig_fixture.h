// In-process tests on a rig file of the source tree: the emulator as the
// platform backend, the core's tables empty, and the status blocks the real
// drivers allocate freed as what they are.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>

#include "emu/emulator.h"
#include "emu/rig.h"
#include "models/status_block.h"
#include "tests/core/core_fixture.h"
#include "tests/emu/emu_fixture.h"

namespace coretest {

class RigTest : public CoreTest {
 protected:
  // Loads rigs/<name> of the source tree and installs its emulator.
  void installRig(const std::string& name) {
    const char* src = std::getenv("KIV_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    rig_ = kiv::emu::loadRig(std::string(src) + "/" + name);
    auto e = std::make_unique<kiv::emu::Emulator>(rig_, dir_.file("state.json"));
    emu_ = e.get();
    kiv::platform::setBackend(std::move(e));
  }

  void TearDown() override {
    for (int i = 0; i < g_jbod_count; ++i)
      for (JbodSim& sim : g_jbod[i]->sim) {
        delete sim.status;
        sim.status = nullptr;
      }
    CoreTest::TearDown();
  }

  const kiv::emu::EnclosureSpec& spec(const std::string& id) {
    for (const auto& e : rig_.enclosures)
      if (e.id == id) return e;
    throw std::runtime_error("no enclosure " + id);
  }

  kiv::emu::test::TempDir dir_;
  kiv::emu::Rig rig_;
  kiv::emu::Emulator* emu_ = nullptr;
};

}  // namespace coretest
