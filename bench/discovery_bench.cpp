// One full discovery pass on each of two rigs: the large rig (eight 60-slot
// enclosures with two SIMs each and dual-path disks) and a generated host as
// large as a rig file may be (64 enclosures of 12 dual-path disks over 8
// ports, each SIM cabled to a host port of its own, so that the pass builds
// a SAS tree of 128 roots): commands sent per pass, per command and per
// enclosure, and CPU time per pass, per command and per enclosure, so the
// two show whether a pass grows linearly with the host. Beside each, the floor: the emulator's
// own time to answer the same command stream, replayed straight into it
// without the core. Then, on the large rig, a loop of 1,000 rescans and the
// memory it keeps.
//
// KIV_RIG names another rig in place of the large one; the emulator state
// lives in a private temporary directory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "emulator.h"
#include "tests/emu/host_rig.h"

namespace {

using kiv::platform::DeviceBackend;
using kiv::platform::DeviceObject;
using kiv::platform::PortDevice;
using kiv::platform::ScsiCommand;
using kiv::platform::ScsiOutcome;

// One request the core made of an OS object, kept for the replay.
struct Request {
  enum Kind { PASS_THROUGH, CAPABILITIES, INQUIRY_DATA, ADDRESS } kind;
  std::string path;
  ScsiCommand cmd;           // pass-through only; cdb and data point into the vectors below
  std::vector<u8> cdb;
  std::vector<u8> dataOut;   // the bytes sent, for data-out commands
};

// Passes every request to the emulator and, while recording, keeps it.
class RecordingBackend : public DeviceBackend {
 public:
  explicit RecordingBackend(std::unique_ptr<kiv::emu::Emulator> emu) : emu_(std::move(emu)) {}

  std::unique_ptr<DeviceObject> open(const std::string& path, DWORD& error) override;
  bool reenumerate(DWORD& error) override { return emu_->reenumerate(error); }
  kiv::platform::Clock& clock() override { return emu_->clock(); }
  std::string name() const override { return "recording " + emu_->name(); }

  kiv::emu::Emulator& emulator() { return *emu_; }
  void note(Request r) {
    ++count;
    if (recording) stream.push_back(std::move(r));
  }

  u64 count = 0;  // requests made of opened objects
  u64 opens = 0;  // objects opened, found or not
  bool recording = false;
  std::vector<Request> stream;

 private:
  std::unique_ptr<kiv::emu::Emulator> emu_;
};

class RecordingObject : public DeviceObject {
 public:
  RecordingObject(RecordingBackend& owner, std::string path, std::unique_ptr<DeviceObject> inner)
      : owner_(owner), path_(std::move(path)), inner_(std::move(inner)) {}

  bool passThrough(const ScsiCommand& cmd, ScsiOutcome& out, DWORD& error) override {
    Request r{Request::PASS_THROUGH, path_, cmd, {cmd.cdb, cmd.cdb + cmd.cdbLen}, {}};
    if (cmd.direction == SCSI_IOCTL_DATA_OUT && cmd.data)
      r.dataOut.assign(cmd.data, cmd.data + cmd.dataLen);
    owner_.note(std::move(r));
    return inner_->passThrough(cmd, out, error);
  }
  bool capabilities(IO_SCSI_CAPABILITIES& caps, DWORD& error) override {
    owner_.note({Request::CAPABILITIES, path_, {}, {}, {}});
    return inner_->capabilities(caps, error);
  }
  bool inquiryData(std::vector<PortDevice>& devices, DWORD& error) override {
    owner_.note({Request::INQUIRY_DATA, path_, {}, {}, {}});
    return inner_->inquiryData(devices, error);
  }
  bool address(SCSI_ADDRESS& addr, DWORD& error) override {
    owner_.note({Request::ADDRESS, path_, {}, {}, {}});
    return inner_->address(addr, error);
  }

 private:
  RecordingBackend& owner_;
  std::string path_;
  std::unique_ptr<DeviceObject> inner_;
};

std::unique_ptr<DeviceObject> RecordingBackend::open(const std::string& path, DWORD& error) {
  ++opens;
  std::unique_ptr<DeviceObject> inner = emu_->open(path, error);
  if (!inner) return nullptr;
  return std::make_unique<RecordingObject>(*this, path, std::move(inner));
}

RecordingBackend* g_backend = nullptr;

// Sends one recorded request to an object of the emulator.
void replay(DeviceObject& object, const Request& r, std::vector<u8>& buffer) {
  DWORD error = 0;
  switch (r.kind) {
    case Request::PASS_THROUGH: {
      ScsiCommand cmd = r.cmd;
      cmd.cdb = r.cdb.data();
      buffer.assign(r.dataOut.begin(), r.dataOut.end());
      buffer.resize(cmd.dataLen);
      cmd.data = cmd.dataLen ? buffer.data() : nullptr;
      ScsiOutcome out;
      benchmark::DoNotOptimize(object.passThrough(cmd, out, error));
      break;
    }
    case Request::CAPABILITIES: {
      IO_SCSI_CAPABILITIES caps{};
      benchmark::DoNotOptimize(object.capabilities(caps, error));
      break;
    }
    case Request::INQUIRY_DATA: {
      std::vector<PortDevice> devices;
      benchmark::DoNotOptimize(object.inquiryData(devices, error));
      break;
    }
    case Request::ADDRESS: {
      SCSI_ADDRESS addr{};
      benchmark::DoNotOptimize(object.address(addr, error));
      break;
    }
  }
}

void reportPerCommand(benchmark::State& state, u64 commands) {
  state.counters["commands"] =
      benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kAvgIterations);
  // CPU time per command: commands per CPU second, inverted.
  state.counters["cpu_per_command"] = benchmark::Counter(
      static_cast<double>(commands), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same per enclosure the pass found.
void reportPerEnclosure(benchmark::State& state, u64 commands, int enclosures) {
  if (enclosures <= 0) return;
  double passes = static_cast<double>(state.iterations());
  state.counters["enclosures"] = enclosures;
  state.counters["commands_per_enclosure"] = static_cast<double>(commands) / passes / enclosures;
  state.counters["cpu_per_enclosure"] = benchmark::Counter(
      passes * enclosures, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A rig the benchmarks run on: its file and its emulator state file.
struct BenchRig {
  std::string path;
  std::string stateFile;
};

// The rig's emulator, recording, as the platform backend while a benchmark runs.
class InstalledRig {
 public:
  InstalledRig(benchmark::State& state, const BenchRig& rig) {
    ::setenv("KIV_EMU_STATE", rig.stateFile.c_str(), 1);
    std::string error;
    std::unique_ptr<kiv::emu::Emulator> emu = kiv::emu::makeEmulator(rig.path, error);
    if (!emu) {
      state.SkipWithError((rig.path + ": " + error).c_str());
      return;
    }
    auto backend = std::make_unique<RecordingBackend>(std::move(emu));
    g_backend = backend.get();
    kiv::platform::setBackend(std::move(backend));
  }
  ~InstalledRig() {
    kiv::platform::setBackend(nullptr);
    g_backend = nullptr;
  }
  explicit operator bool() const { return g_backend != nullptr; }
};

void BM_DiscoveryPass(benchmark::State& state, const BenchRig* rig) {
  InstalledRig installed(state, *rig);
  if (!installed) return;
  u64 commands = 0, opens = 0;
  for (auto _ : state) {
    u64 before = g_backend->count, opensBefore = g_backend->opens;
    initSES(0);
    closeSES();
    commands += g_backend->count - before;
    opens += g_backend->opens - opensBefore;
  }
  reportPerCommand(state, commands);
  reportPerEnclosure(state, commands, getJbodCount());
  // The handle scan's opens are not commands; the floor leaves them out.
  state.counters["opens"] =
      benchmark::Counter(static_cast<double>(opens), benchmark::Counter::kAvgIterations);
}

void BM_EmulatorFloor(benchmark::State& state, const BenchRig* rig) {
  InstalledRig installed(state, *rig);
  if (!installed) return;
  // The command stream of one pass, recorded once.
  g_backend->stream.clear();
  g_backend->recording = true;
  initSES(0);
  closeSES();
  g_backend->recording = false;
  const std::vector<Request>& stream = g_backend->stream;

  kiv::emu::Emulator& emu = g_backend->emulator();
  std::map<std::string, std::unique_ptr<DeviceObject>> objects;
  for (const Request& r : stream) {
    DWORD error = 0;
    if (!objects.count(r.path)) objects[r.path] = emu.open(r.path, error);
  }
  std::vector<u8> buffer;
  u64 commands = 0;
  for (auto _ : state) {
    for (const Request& r : stream)
      if (DeviceObject* object = objects[r.path].get()) replay(*object, r, buffer);
    commands += stream.size();
  }
  reportPerCommand(state, commands);
  reportPerEnclosure(state, commands, getJbodCount());
}

// Resident set size of this process, in bytes.
double residentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// The refresh a long-running program repeats (the dialog program every 30 s):
// re-enumeration, handle scan and discovery pass, keeping the enclosures.
// What the process keeps per pass, emulator included, is the resident set's
// growth from the end of a first pass to the end of the last.
void BM_RescanLoop(benchmark::State& state, const BenchRig* rig) {
  InstalledRig installed(state, *rig);
  if (!installed) return;
  initSES(0);
  rescanDevices();
  rescanSES();
  double start = residentBytes();
  for (auto _ : state) {
    rescanDevices();
    rescanSES();
  }
  double end = residentBytes();
  double growth = end - start;
  closeSES();
  state.counters["rss_bytes"] = end;
  state.counters["rss_growth_bytes"] = growth;
  state.counters["rss_growth_per_pass_bytes"] = growth / static_cast<double>(state.iterations());
}

// The emulator state in a private temporary directory, removed at the end.
class StateDir {
 public:
  StateDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~StateDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  StateDir state;
  if (!state.ok()) {
    std::fprintf(stderr, "no temporary directory for the emulator state\n");
    return 1;
  }
  const char* rig = std::getenv("KIV_RIG");
  BenchRig large{rig && *rig ? rig : KIV_LARGE_RIG, state.file("large.state")};
  BenchRig host{state.file("host64.json"), state.file("host64.state")};
  std::ofstream(host.path) << kiv::emu::test::hostRig({.cabled = true}).dump();

  for (const auto& [name, r] : {std::pair{"large", &large}, std::pair{"host64", &host}}) {
    benchmark::RegisterBenchmark((std::string("BM_DiscoveryPass/") + name).c_str(), BM_DiscoveryPass, r)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_EmulatorFloor/") + name).c_str(), BM_EmulatorFloor, r)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_RescanLoop/large", BM_RescanLoop, &large)
      ->Iterations(1000)
      ->Unit(benchmark::kMillisecond);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
