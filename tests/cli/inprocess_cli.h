// kiv_cli's entry run inside the test, on an emulator over a state file, as
// the program would run on it (a process per case costs three times as
// much under the sanitizers): the fixture of the fault tables, which run a
// command once clean and then again with a fault at each command it sent.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli.h"
#include "core/discovery/startup.h"
#include "core/send/raid_layers.h"
#include "emu/emulator.h"
#include "emu/rig.h"
#include "models/status_block.h"
#include "platform/device_backend.h"
#include "tests/emu/emu_fixture.h"

namespace clitest {

struct CliOutcome {
  int status;
  std::string out;  // standard output
  std::string err;  // standard error
  std::string all() const { return out + err; }
};

// One command the emulator received: its device and how many commands that
// device received before it.
struct SentCommand {
  std::string device;
  int after;
  std::string line;  // the log line, for the messages
  u32 transferred;   // data bytes moved
};

class InProcessCli {
 protected:
  // Loads a rig of rigs/; false when the sources are not found.
  bool loadRig(const std::string& name) {
    const char* src = std::getenv("KIV_SOURCE_DIR");
    if (src == nullptr) return false;
    rig_ = kiv::emu::loadRig(std::string(src) + "/rigs/" + name);
    return true;
  }
  ~InProcessCli() { kiv::platform::setBackend(nullptr); }

  std::string statePath() const { return dir_.file("emu.state"); }

  // kiv_cli's entry with these arguments on a new emulator over the state
  // file; `prepare` runs on the emulator first. What the end of the process
  // would free is freed after; the emulator stays until the next run.
  template <typename Prepare>
  CliOutcome run(std::vector<std::string> args, Prepare prepare) {
    auto e = std::make_unique<kiv::emu::Emulator>(rig_, statePath());
    prepare(*e);
    emu_ = e.get();
    kiv::platform::setBackend(std::move(e));
    args.insert(args.begin(), "kiv_cli");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = cliMain(static_cast<int>(argv.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    freeEnclosures();
    return {status, out, err};
  }
  CliOutcome run(std::vector<std::string> args) {
    return run(std::move(args), [](kiv::emu::Emulator&) {});
  }

  static void freeEnclosures() {
    uninitLsiStoreLib();
    releaseStorLibInstance();
    for (int i = 0; i < g_jbod_count; ++i) {
      for (JbodSim& sim : g_jbod[i]->sim) delete sim.status;
      delete g_jbod[i];
    }
    clearJbodList();
  }

  // The commands of the last run from its `from`-th on, in order.
  std::vector<SentCommand> sentCommands(size_t from = 0) const {
    std::vector<SentCommand> commands;
    std::map<std::string, int> sent;
    size_t i = 0;
    for (const kiv::emu::LogEntry& e : emu_->commandLog()) {
      if (!e.operation.empty()) continue;
      int before = sent[e.device]++;
      if (i++ >= from) commands.push_back({e.device, before, kiv::emu::formatLogEntry(e), e.transferred});
    }
    return commands;
  }

  std::string readStateText() const {
    std::ifstream in(statePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  nlohmann::json readState() const { return nlohmann::json::parse(readStateText()); }

  kiv::emu::test::TempDir dir_;
  kiv::emu::Rig rig_;
  kiv::emu::Emulator* emu_ = nullptr;
};

}  // namespace clitest
