// Host cost of one pass-through on the SCSI generic backend, on generated
// sysfs trees of 10, 100 and 1,000 units with SG_IO answered in the process:
// the platform layer's work per command, which must not depend on the number
// of units. Beside it, what opening handles costs (they read sysfs): the last
// disk alone, and the whole handle scan the programs make before discovery.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/discovery/handle_scan.h"
#include "platform/win32.h"
#include "tests/platform/sg_tree.h"

namespace {

using namespace kiv::platform;
using namespace kiv::platform::test;

const std::vector<int> kHosts = {0, 2, 3, 9};

HANDLE openDevice(const std::string& name) {
  return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
}

// A generated tree installed as the platform backend for one benchmark.
class Rig {
 public:
  explicit Rig(int units) : units_(generatedUnits(units, kHosts)), tree_(kHosts, units_) {
    auto os = std::make_unique<CountingSgSystem>();
    os_ = os.get();
    setBackend(makeSgBackend(tree_.roots(), std::move(os), makeRealClock()));
  }
  ~Rig() { setBackend(nullptr); }
  const std::vector<TreeUnit>& units() const { return units_; }
  CountingSgSystem& os() { return *os_; }
  int disks() const {
    int n = 0;
    for (const auto& u : units_) n += u.type == 0 && u.claimed && u.sg;
    return n;
  }

 private:
  std::vector<TreeUnit> units_;
  SgTree tree_;
  CountingSgSystem* os_ = nullptr;
};

// An INQUIRY through the Win32 layer, as the core sends it.
struct Inquiry {
  SCSI_PASS_THROUGH_DIRECT spt{};
  u8 data[96] = {};
  Inquiry() {
    spt.Length = sizeof spt;
    spt.CdbLength = 6;
    spt.DataIn = SCSI_IOCTL_DATA_IN;
    spt.DataTransferLength = sizeof data;
    spt.DataBuffer = data;
    spt.TimeOutValue = 10;
    u8 cdb[6] = {0x12, 0, 0, 0, sizeof data, 0};
    std::copy(cdb, cdb + 6, spt.Cdb);
  }
  bool send(HANDLE h, u8 target) {
    spt.TargetId = target;
    DWORD returned = 0;
    return DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH_DIRECT, &spt, sizeof spt, &spt, sizeof spt, &returned,
                           nullptr);
  }
};

// The tree's size and the file operations per iteration since `fileOpsBefore`.
void report(benchmark::State& state, Rig& rig, u64 fileOpsBefore, const char* counter) {
  state.counters["units"] = static_cast<double>(rig.units().size());
  state.counters[counter] = benchmark::Counter(static_cast<double>(rig.os().fileOps - fileOpsBefore),
                                               benchmark::Counter::kAvgIterations);
}

// Commands in turn to every unit with a node on the first port (a quarter of the tree).
void BM_PortPassThrough(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  HANDLE h = openDevice("\\\\.\\scsi0:");
  std::vector<u8> targets;
  for (const auto& u : rig.units())
    if (u.host == kHosts[0] && u.channel == 0 && u.sg) targets.push_back(static_cast<u8>(u.target));
  Inquiry inquiry;
  for (u8 t : targets) inquiry.send(h, t);  // each node opens once, before the timing
  u64 before = rig.os().fileOps;
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(inquiry.send(h, targets[next]));
    if (++next == targets.size()) next = 0;
  }
  report(state, rig, before, "file_ops_per_command");
  CloseHandle(h);
}

// Commands to the last disk.
void BM_DrivePassThrough(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  HANDLE h = openDevice("\\\\.\\PhysicalDrive" + std::to_string(rig.disks() - 1));
  Inquiry inquiry;
  inquiry.send(h, 0);
  u64 before = rig.os().fileOps;
  for (auto _ : state) benchmark::DoNotOptimize(inquiry.send(h, 0));
  report(state, rig, before, "file_ops_per_command");
  CloseHandle(h);
}

// Opening and closing the last disk alone: each open lists the units and
// walks them up to that disk (closing the only handle drops the listing).
void BM_OpenLastDrive(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  std::string name = "\\\\.\\PhysicalDrive" + std::to_string(rig.disks() - 1);
  u64 before = rig.os().fileOps;
  for (auto _ : state) CloseHandle(openDevice(name));
  report(state, rig, before, "file_ops_per_open");
}

// The programs' handle scan: every port, then PhysicalDrive0 upward until
// the misses end. Each scan first closes the handles of the one before.
void BM_HandleScan(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  g_scan_physical_drives = 1;
  u64 before = rig.os().fileOps;
  for (auto _ : state) scanAllHandles();
  report(state, rig, before, "file_ops_per_scan");
  state.counters["disks"] = g_pd_count;
  CloseAllDevices();
  releasePDAddrList();
}

BENCHMARK(BM_PortPassThrough)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_DrivePassThrough)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_OpenLastDrive)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandleScan)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
