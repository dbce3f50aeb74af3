// The rig loader on large files, in time per byte as the file grows, fitted
// against linear growth (the "BigO" rows; their RMS says how well it fits):
// lists nested as deep as the file is long, refused where they pass 16
// levels; a file of many lists nested 16 deep, parsed whole before its
// unknown key is refused; and a rig that loads, one SIM log of many events
// at the deepest nesting a rig has. Each file is loaded as the programs load
// it, from a file in a private temporary directory. Beside them, a saved
// state the emulator takes: one SIM's image history of many entries, read
// and checked against what a state holds.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "emulator.h"
#include "faults.h"
#include "rig.h"

namespace {

namespace fs = std::filesystem;

// The file holds `text`; removed with its directory at the end.
class RigFile {
 public:
  explicit RigFile(const std::string& text) {
    std::string tmpl = (fs::temp_directory_path() / "kiv-rig-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    std::ofstream(path()) << text;
  }
  ~RigFile() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string path() const { return dir_ + "/rig.json"; }
  bool ok() const { return !dir_.empty(); }

 private:
  std::string dir_;
};

// Loads the file once per iteration; `loads` says whether it should.
void loadEach(benchmark::State& state, const std::string& text, bool loads) {
  RigFile file(text);
  if (!file.ok()) return state.SkipWithError("no temporary directory");
  for (auto _ : state) {
    bool loaded = true;
    try {
      benchmark::DoNotOptimize(kiv::emu::loadRig(file.path()));
    } catch (const kiv::emu::RigError&) {
      loaded = false;
    }
    if (loaded != loads) return state.SkipWithError(loads ? "refused" : "loaded");
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(text.size()));
  state.SetComplexityN(s64(text.size()));
}

void BM_DeepLists(benchmark::State& state) {
  size_t levels = size_t(state.range(0));
  loadEach(state, std::string(levels, '[') + std::string(levels, ']'), false);
}

void BM_ManyListsSixteenDeep(benchmark::State& state) {
  std::string one = std::string(14, '[') + "0" + std::string(14, ']');
  std::string text = "{ \"ports\": 1, \"unknown\": [ " + one;
  for (s64 i = 1; i < state.range(0); ++i) text += ",\n" + one;
  loadEach(state, text + " ] }", false);
}

void BM_LargeLog(benchmark::State& state) {
  std::string text = R"({ "ports": 1, "enclosures": [ { "id": "e", "model": "plv", "serial": "PLV-BENCH",
    "logicalId": "500a0b8c44a01000", "sims": [ { "port": 0, "path": 0, "target": 8,
    "sasAddress": "500a0b8c44a0103e", "revision": "0112", "platformRevision": 112,
    "log": { "capacity": 32768, "events": [ [ 9, 3 ])";
  for (s64 i = 1; i < state.range(0); ++i) text += ",\n [ 9, 3 ]";
  loadEach(state, text + " ] } } ] } ] }", true);
}

// A state that holds range(0) faults (the list that grows by one a fault
// added): the state is read and checked once per iteration, as each program
// does at its start.
void BM_SavedStateManyFaults(benchmark::State& state) {
  RigFile file(R"({ "ports": 1, "enclosures": [ { "id": "e", "model": "plv", "serial": "PLV-BENCH",
    "logicalId": "500a0b8c44a01000", "sims": [ { "port": 0, "path": 0, "target": 8,
    "sasAddress": "500a0b8c44a0103e", "revision": "0112", "platformRevision": 112 } ] } ] })");
  if (!file.ok()) return state.SkipWithError("no temporary directory");
  const kiv::emu::Rig rig = kiv::emu::loadRig(file.path());
  const std::string statePath = file.path() + ".state";
  kiv::emu::Emulator(rig, statePath).reset();
  nlohmann::json saved = nlohmann::json::parse(std::ifstream(statePath));
  kiv::emu::Fault fault = kiv::emu::makeFault("e.sim0", kiv::emu::FaultKind::CheckCondition);
  fault.opcode = 0x1c;
  fault.page = 2;
  fault.count = 1000;
  nlohmann::json& faults = saved["state"]["faults"];
  for (s64 i = 0; i < state.range(0); ++i) faults.push_back(kiv::emu::toJson(fault));
  std::string text = saved.dump(1);
  std::ofstream(statePath, std::ios::trunc) << text;
  for (auto _ : state) {
    kiv::emu::Emulator emu(rig, statePath);
    if (emu.faults().size() != size_t(state.range(0))) return state.SkipWithError("refused");
  }
  state.SetBytesProcessed(s64(state.iterations()) * s64(text.size()));
  state.SetComplexityN(s64(text.size()));
}

}  // namespace

BENCHMARK(BM_DeepLists)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ManyListsSixteenDeep)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LargeLog)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK(BM_SavedStateManyFaults)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
