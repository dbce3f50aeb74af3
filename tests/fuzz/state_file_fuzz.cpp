// The emulator on a damaged state file. The input is a JSON merge patch over a
// sound saved state (a busy fault and a latency fault pending), or, when it
// is not JSON, the saved state's text itself; the next program finds that
// file and every operation must still answer, on the saved state or, when it
// is refused, on the rig's initial one. Nothing may escape or abort.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emu/emulator.h"

namespace {

using kiv::emu::Emulator;
using nlohmann::json;

// A yol enclosure of two SIMs, a dual-path SAS disk in slot 0 and a SATA disk
// behind an interposer in slot 1.
constexpr const char* kRig = R"({ "ports": 2,
  "enclosures": [ { "id": "e", "model": "yol", "serial": "YOL-F", "logicalId": "5001e67700aa2000",
    "sims": [ { "port": 0, "path": 0, "target": 4, "sasAddress": "5001e67700aa203f", "revision": "0205", "platformRevision": 110 },
              { "port": 1, "path": 0, "target": 4, "sasAddress": "5001e67700aa207f", "revision": "0205", "platformRevision": 110 } ] } ],
  "disks": [
    { "id": "a", "vendor": "SEAGATE", "product": "ST600MM0006", "revision": "0003", "serial": "S0V1", "naa": "5000c50011112220",
      "blocks": 1172123568, "enclosure": "e", "slot": 0,
      "paths": [ { "port": 0, "path": 0, "target": 10, "sasAddress": "5000c50011112221" },
                 { "port": 1, "path": 0, "target": 10, "sasAddress": "5000c50011112222" } ] },
    { "id": "c", "interface": "sata", "interposer": "LSI SS2530", "product": "WDC WD4000FYYZ", "revision": "1K02",
      "serial": "WD-1", "naa": "50014ee2b3c4d500", "blocks": 7814037168, "enclosure": "e", "slot": 1,
      "paths": [ { "port": 0, "path": 0, "target": 11, "sasAddress": "5000c50011112231" } ] } ] })";

struct Setup {
  std::string dir, statePath;
  kiv::emu::Rig rig;
  json saved;  // a sound state file of the rig
  Setup() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-state-fuzz-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    statePath = dir + "/state.json";
    rig = kiv::emu::parseRig(kRig, "fuzz.json");
    Emulator emu(rig, statePath);
    emu.addFault(kiv::emu::makeFault("a", kiv::emu::FaultKind::Busy));
    kiv::emu::Fault slow = kiv::emu::makeFault("e.sim0", kiv::emu::FaultKind::Latency);
    slow.ms = 10;
    slow.count = 3;
    emu.addFault(slow);
    std::ifstream in(statePath);
    saved = json::parse(in);
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void ask(Emulator& emu, const kiv::emu::Target& t, std::vector<uint8_t> cdb) {
  std::vector<uint8_t> buf(4096);
  emu.execute(t, 0, cdb.data(), uint8_t(cdb.size()), 1 /* data in */, buf.data(), uint32_t(buf.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup& s = setup();
  std::string input(reinterpret_cast<const char*>(data), size);
  json patch = json::parse(input, nullptr, false);
  std::string file;
  if (patch.is_discarded()) {
    file = "{\"rig\":\"" + s.rig.digest + "\",\"state\":" + input + "}";
  } else {
    json damaged = s.saved;
    damaged["state"].merge_patch(patch);
    file = damaged.dump();
  }
  std::ofstream(s.statePath, std::ios::trunc) << file;

  Emulator emu(s.rig, s.statePath);
  emu.faults();
  emu.nowMs();
  for (const auto& t : emu.targets()) {
    emu.present(t);
    emu.targetState(t.id);
    ask(emu, t, {0x12, 0, 0, 0, 96, 0});
    if (t.sim) {
      for (uint8_t page : {0x02, 0x0A, 0x1C, 0x1D})
        ask(emu, t, {0x1C, 0x01, page, 0x10, 0x00, 0});
    } else {
      ask(emu, t, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
      ask(emu, t, {0x4D, 0, 0x40 | 0x18, 0, 0, 0, 0, 0x10, 0x00, 0});
    }
  }
  DWORD error = 0;
  emu.reenumerate(error);
  emu.advanceMs(5);
  emu.clearFaults("a");
  return 0;
}
