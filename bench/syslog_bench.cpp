// `kiv_cli syslog` of a full log of 4096 entries (a wrapped ring) on a rig
// of one enclosure: CPU time per command, discovery included, and the
// commands it sends. The output goes to /dev/null.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli.h"
#include "core/discovery/startup.h"
#include "emulator.h"

namespace {

constexpr const char* kRig = R"({ "ports": 1, "enclosures": [ { "id": "e", "model": "plv",
  "serial": "PLVBENCH0001", "logicalId": "500a0b8c44a01000", "sims": [
  { "port": 0, "path": 0, "target": 8, "sasAddress": "500a0b8c44a0103e", "revision": "0112",
    "platformRevision": 112, "log": { "capacity": 32768, "generate": 4160 } } ] } ] })";

void BM_SyslogOfAFullLog(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "kiv-syslog-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    state.SkipWithError("no temporary directory");
    return;
  }
  std::ofstream(dir + "/rig.json") << kRig;
  ::setenv("KIV_RIG", (dir + "/rig.json").c_str(), 1);
  ::setenv("KIV_EMU_STATE", (dir + "/state.json").c_str(), 1);
  kiv::emu::registerEmulator();
  // Handlers take writable char**, so each argument is a char array; argc 3 counts the three
  // before the null.
  char program[] = "kiv_cli", keyword[] = "syslog", sim[] = "jbod0.sim0";
  char* argv[] = {program, keyword, sim, nullptr};
  std::fflush(stdout);
  // stdout is flushed first so earlier buffered output is not lost to /dev/null; the saved
  // descriptor restores it after each run.
  int saved = ::dup(1), null = ::open("/dev/null", O_WRONLY);
  size_t commands = 0;
  for (auto _ : state) {
    ::dup2(null, 1);
    int r = main_syslog(3, argv);
    // Closing after each run makes every iteration repeat discovery, which the timing is meant to
    // include.
    closeSES();
    std::fflush(stdout);
    ::dup2(saved, 1);
    if (r != CLI_OK) state.SkipWithError("syslog failed");
    // The log is cleared after it is read, so `commands` holds one iteration's count, that of the
    // last.
    if (auto* emu = kiv::emu::activeEmulator()) {
      commands = emu->commandLog().size();
      emu->clearLog();
    }
  }
  ::close(null);
  ::close(saved);
  state.counters["commands"] = double(commands);
  // This overload, without an error code, throws if the directory cannot be removed.
  fs::remove_all(dir);
}
BENCHMARK(BM_SyslogOfAFullLog)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
