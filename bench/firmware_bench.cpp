// The firmware transfer path: a 16 MiB SIM image sent through the download
// engine, and read back through the read-back engine, each in bytes per
// second of real time (every wait of the engines is virtual). Beside them,
// the floor: the emulator's own time to take the same pieces and answer the
// same READ BUFFERs sent straight to it, without the engines and their
// waits.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bytes.h"
#include "core/api/firmware.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"
#include "emulator.h"

namespace {

namespace fs = std::filesystem;

constexpr u32 kImageSize = 16 * 1024 * 1024;
constexpr u32 kPiece = 4096;

constexpr const char* kRig = R"({ "ports": 1,
  "enclosures": [ { "id": "e", "model": "plv", "serial": "PLV-BENCH", "logicalId": "500a0b8c44a01000",
    "sims": [ { "port": 0, "path": 0, "target": 8, "sasAddress": "500a0b8c44a0103e",
                "revision": "0112", "platformRevision": 112, "download": { "busySeconds": 10 } } ] } ],
  "disks": [] })";

// A private directory with the rig, its state and the image.
struct Workspace {
  Workspace() {
    std::string tmpl = (fs::temp_directory_path() / "kiv-fw-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    rig = dir + "/rig.json";
    std::ofstream(rig) << kRig;
    image = dir + "/image.bin";
    std::vector<u8> bytes(kImageSize);
    for (u32 i = 0; i < kImageSize; ++i) bytes[i] = u8(i * 131 + (i >> 12));
    std::fill(bytes.begin(), bytes.begin() + 128, 0);
    kiv::putLe32(&bytes[56], kImageSize);
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), kImageSize);
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string dir, rig, image;
};

// Standard output goes to /dev/null while the engines print their progress.
struct Quiet {
  Quiet() : saved(::dup(1)) {
    std::fflush(stdout);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
  }
  int saved;
};

// The engines run once per program, on one rig, through the platform layer.
Workspace& engineRig() {
  static Workspace w;
  static bool started = [] {
    ::setenv("KIV_RIG", w.rig.c_str(), 1);
    ::setenv("KIV_EMU_STATE", (w.dir + "/state.json").c_str(), 1);
    kiv::emu::registerEmulator();
    return initSES(0) == 0;
  }();
  if (!started) std::fprintf(stderr, "the rig did not start\n");
  return w;
}

FruSpec g_sim{0, FRU_SIM, 0, 0, nullptr};

int download() {
  Quiet quiet;
  int r = updateFruFirmware(&g_sim, engineRig().image.c_str());
  rescanSES();
  return r;
}

void BM_DownloadThroughTheEngine(benchmark::State& state) {
  engineRig();
  for (auto _ : state)
    if (download() != 0) state.SkipWithError("the download failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
}

void BM_ReadBackThroughTheEngine(benchmark::State& state) {
  std::string back = engineRig().dir + "/back.bin";
  if (download() != 0) state.SkipWithError("the download failed");
  for (auto _ : state) {
    Quiet quiet;
    if (saveFruFirmware(&g_sim, back.c_str()) != 0) state.SkipWithError("the read-back failed");
  }
  if (fs::file_size(back) != kImageSize) state.SkipWithError("the read-back is short");
  state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
}

// The emulator alone, the same pieces sent straight to it.
struct Floor {
  Floor() : emu(kiv::emu::loadRig(w.rig), w.dir + "/floor.json"), sim(emu.targets().at(0)) {}
  void sendImage() {
    std::vector<u8> page(24 + kPiece);
    for (u32 off = 0; off < kImageSize; off += kPiece) {
      page[0] = 0x0E;
      kiv::putBe16(&page[2], 20 + kPiece);
      page[8] = 7;
      page[11] = 1;
      kiv::putBe32(&page[12], off);
      kiv::putBe32(&page[16], kImageSize);
      kiv::putBe32(&page[20], kPiece);
      u8 cdb[6] = {0x1D, 0x10, 0, u8(page.size() >> 8), u8(page.size())};
      emu.execute(sim, 0, cdb, 6, 0, page.data(), u32(page.size()));
    }
  }
  bool readImage() {
    std::vector<u8> buf(kPiece);
    bool whole = true;
    for (u32 off = 0; off < kImageSize; off += kPiece) {
      u8 cdb[10] = {0x3C, 0x02, 0xE1};
      kiv::putBe24(&cdb[3], off);
      kiv::putBe24(&cdb[6], kPiece);
      whole = whole && emu.execute(sim, 0, cdb, 10, 1, buf.data(), kPiece).transferred == kPiece;
    }
    return whole;
  }
  Workspace w;
  kiv::emu::Emulator emu;
  const kiv::emu::Target& sim;
};

void BM_EmulatorTakesTheImage(benchmark::State& state) {
  Floor f;
  for (auto _ : state) f.sendImage();
  state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
}

void BM_EmulatorAnswersTheReads(benchmark::State& state) {
  Floor f;
  f.sendImage();
  f.emu.advanceMs(60000);  // checked and restarted: the SIM answers with the new image
  for (auto _ : state)
    if (!f.readImage()) state.SkipWithError("a READ BUFFER came back short");
  state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
}

BENCHMARK(BM_DownloadThroughTheEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EmulatorTakesTheImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ReadBackThroughTheEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_EmulatorAnswersTheReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
