// Test support for the model drivers: SES pages built from the standard
// layouts (SES-2 element type codes and status element formats) and the
// vendor String In and PHY pages, a scripted SES device, and a fixture with
// fresh core tables and the registration list of the test's choice.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/discovery/discovery.h"
#include "core/fru/fru_types.h"
#include "core/discovery/handle_scan.h"
#include "core/send/raid_layers.h"
#include "core/discovery/registry.h"
#include "core/send/transport.h"
#include "models/rows.h"
#include "models/status_block.h"
#include "platform/bytes.h"
#include "platform/scripted_backend.h"

namespace mt {

using kiv::platform::ScriptedAnswer;
using kiv::platform::ScriptedBackend;
using kiv::platform::ScriptedDevice;

// SES-2 element type codes.
enum : u8 {
  T_DEVICE = 0x01,
  T_PSU = 0x02,
  T_COOLING = 0x03,
  T_TEMP = 0x04,
  T_ALARM = 0x06,
  T_ESC = 0x07,
  T_ENCLOSURE = 0x0E,
  T_VOLTAGE = 0x12,
  T_EXPANDER = 0x18,
  T_CONNECTOR = 0x19,
};
// SES-2 element status codes.
enum : u8 { CODE_UNSUPPORTED = 0, CODE_OK = 1, CODE_CRITICAL = 2, CODE_NONCRITICAL = 3,
            CODE_UNRECOVERABLE = 4, CODE_NOT_INSTALLED = 5, CODE_UNKNOWN = 6, CODE_NOT_AVAILABLE = 7,
            CODE_NO_ACCESS = 8, CODE_RESERVED = 9 };

struct TypeRun {
  u8 type;
  int count;
};

// One model as the tests know it: the element types its status page lists in
// order (as the configuration page's type descriptor headers would), its
// identity and what the tests expect of it.
struct ModelCase {
  const char* name;
  ProductInit init;   // the row's init function
  int row;            // the row the test registers it in
  std::vector<TypeRun> runs;
  const char* productId;  // product identification, configuration page byte 28
  const char* modelCode;  // configuration page bytes 54..57
  u8 stringInPage;        // 0x1C, or 0x04
  u8 phyPage;
  int phyCount;
  int keyOffset;          // String In offset of the serial that keys the enclosure
  bool readsNaa;
  bool faultIsDeviceOff;
  int disks, fans, psus, temperatures, voltages, connectors;
};

inline void PrintTo(const ModelCase& m, std::ostream* os) { *os << m.name; }

inline const std::vector<ModelCase>& modelCases() {
  static const std::vector<ModelCase> cases = {
      {"wrn", wrn_init, 0,
       {{T_DEVICE, 12}, {T_PSU, 2}, {T_COOLING, 4}, {T_TEMP, 8}, {T_ALARM, 2}, {T_ESC, 2},
        {T_ENCLOSURE, 1}, {T_VOLTAGE, 10}, {T_CONNECTOR, 3}},
       "Brisa           ", "    ", 0x04, 0x14, 24, 105, false, false, 12, 4, 2, 8, 10, 3},
      {"hrn", marlo_init, 3,
       {{T_DEVICE, 24}, {T_PSU, 2}, {T_COOLING, 4}, {T_TEMP, 8}, {T_ESC, 2}, {T_ENCLOSURE, 1},
        {T_VOLTAGE, 10}, {T_CONNECTOR, 30}, {T_EXPANDER, 2}},
       "Storage Marlo   ", "    ", 0x1C, 0x1D, 36, 105, false, false, 24, 4, 2, 8, 10, 30},
      {"glr", osric_init, 0,
       {{T_DEVICE, 24}, {T_PSU, 2}, {T_COOLING, 4}, {T_TEMP, 8}, {T_ESC, 2}, {T_ENCLOSURE, 1},
        {T_VOLTAGE, 10}, {T_CONNECTOR, 30}, {T_EXPANDER, 2}},
       "Storage Osric   ", "    ", 0x1C, 0x1D, 36, 105, false, false, 24, 4, 2, 8, 10, 30},
      {"yol", yol_init, 4,
       {{T_DEVICE, 24}, {T_PSU, 2}, {T_COOLING, 4}, {T_TEMP, 8}, {T_ESC, 2}, {T_ENCLOSURE, 1},
        {T_VOLTAGE, 10}, {T_CONNECTOR, 30}, {T_EXPANDER, 2}},
       "Storage 2U24    ", "    ", 0x1C, 0x1D, 36, 105, true, false, 24, 4, 2, 8, 10, 30},
      {"plv", plv_init, 0,
       {{T_DEVICE, 60}, {T_PSU, 2}, {T_COOLING, 10}, {T_TEMP, 12}, {T_ESC, 2}, {T_ENCLOSURE, 1},
        {T_VOLTAGE, 9}, {T_CONNECTOR, 64}, {T_EXPANDER, 3}},
       "PLV 4U60        ", "PLV ", 0x1C, 0x1D, 108, 105, true, false, 60, 10, 2, 12, 9, 64},
      {"zas", zas_init, 2,
       {{T_DEVICE, 60}, {T_PSU, 2}, {T_COOLING, 10}, {T_TEMP, 12}, {T_ESC, 2}, {T_ENCLOSURE, 1},
        {T_VOLTAGE, 9}, {T_CONNECTOR, 64}, {T_EXPANDER, 3}},
       "ZAS 4U60        ", "ZAS ", 0x1C, 0x1D, 108, 105, true, false, 60, 10, 2, 12, 9, 64},
      {"plv_isim", plv_isim_init, 1,
       {{T_DEVICE, 24}, {T_ESC, 2}, {T_CONNECTOR, 24}},
       "PLV ISIM 2U24   ", "PLVI", 0x1C, 0x1D, 108, 27, true, true, 24, 0, 0, 0, 0, 24},
  };
  return cases;
}

// --- Pages ------------------------------------------------------------------------

// The enclosure status page (0x02) of a model: every descriptor "OK" unless
// the test sets it otherwise.
class StatusPage {
 public:
  explicit StatusPage(const ModelCase& m) : runs_(m.runs) {
    int n = 0;
    for (const TypeRun& r : runs_) n += 1 + r.count;
    bytes_.assign(8 + 4 * n, 0);
    bytes_[0] = 0x02;
    kiv::putBe16(&bytes_[2], static_cast<u32>(bytes_.size() - 4));
    for (int d = 0; d < n; ++d) bytes_[8 + 4 * d] = CODE_OK;
  }
  // Byte offset of the overall descriptor of a type.
  int overall(u8 type) const {
    int off = 8;
    for (const TypeRun& r : runs_) {
      if (r.type == type) return off;
      off += 4 * (1 + r.count);
    }
    ADD_FAILURE() << "no element type " << int(type);
    return 8;
  }
  int element(u8 type, int i) const { return overall(type) + 4 + 4 * i; }
  u8* at(u8 type, int i) { return &bytes_[element(type, i)]; }
  u8* overallAt(u8 type) { return &bytes_[overall(type)]; }
  // The answering SIM: REPORT on the first or the second controller element.
  void answeringSim(int s) {
    at(T_ESC, 0)[2] = s == 0 ? 0x01 : 0;
    at(T_ESC, 1)[2] = s == 1 ? 0x01 : 0;
  }
  std::vector<u8>& bytes() { return bytes_; }

 private:
  std::vector<TypeRun> runs_;
  std::vector<u8> bytes_;
};

// The vendor String In page: five FRU identity records and the wide-port block.
struct StringIn {
  std::vector<u8> bytes = std::vector<u8>(320, 0);
  explicit StringIn(u8 code = 0x1C) {
    bytes[0] = code;
    kiv::putBe16(&bytes[2], static_cast<u32>(bytes.size() - 4));
  }
  void text(int offset, const std::string& s, int field) {
    std::memset(&bytes[offset], 0, field);
    std::memcpy(&bytes[offset], s.data(), s.size() < size_t(field) ? s.size() : field);
  }
  // FRU record r (0 SIM 0, 1 SIM 1, 2 midplane, 3 and 4 modules).
  void record(int r, const std::string& id, const std::string& part, const std::string& serial) {
    int base = 8 + 39 * r;
    text(base, id, 4);
    text(base + 4, part, 15);
    text(base + 19, serial, 20);
  }
};

// A SAS additional element status page (0x0A): one descriptor per device slot
// with one PHY descriptor carrying the slot's SAS address and SATA bit.
inline std::vector<u8> additionalStatusPage(int slots, const std::vector<u64>& addresses,
                                            const std::vector<bool>& sata = {}) {
  std::vector<u8> p(8 + 36 * slots, 0);
  p[0] = 0x0A;
  kiv::putBe16(&p[2], static_cast<u32>(p.size() - 4));
  for (int i = 0; i < slots; ++i) {
    u8* d = &p[8 + 36 * i];
    d[0] = 0x06;  // SAS
    d[1] = 34;    // descriptor length
    d[4] = 1;     // one PHY descriptor
    u8* phy = d + 8;
    phy[0] = 0x10;  // end device
    if (i < int(sata.size()) && sata[i]) phy[3] = 0x01;  // SATA DEVICE
    if (i < int(addresses.size())) kiv::putBe64(phy + 12, addresses[i]);
  }
  return p;
}

// The vendor PHY status page: counts, big-endian counters, then one speed byte per PHY.
inline std::vector<u8> phyPage(u8 code, int phys, int counters, const std::vector<u8>& speeds) {
  std::vector<u8> p(8 + 4 * phys * counters + phys, 0);
  p[0] = code;
  kiv::putBe16(&p[2], static_cast<u32>(p.size() - 4));
  p[4] = static_cast<u8>(phys);
  p[5] = static_cast<u8>(counters);
  for (size_t i = 0; i < speeds.size() && i < size_t(phys); ++i)
    p[8 + 4 * phys * counters + i] = speeds[i];
  return p;
}

inline std::vector<u8> configurationPage(const ModelCase& m,
                                         u64 logicalId = 0x500A0B0C00000001ull) {
  std::vector<u8> p(128, 0);
  p[0] = 0x01;
  kiv::putBe16(&p[2], static_cast<u32>(p.size() - 4));
  p[8] = 0x11;
  p[9] = 0;    // subenclosure id
  p[11] = 60;  // enclosure descriptor length
  kiv::putBe64(&p[12], logicalId);
  std::memcpy(&p[20], "NORVIK  ", 8);
  std::memcpy(&p[28], m.productId, 16);
  std::memcpy(&p[54], m.modelCode, 4);
  std::memcpy(&p[64], "0107", 4);
  std::memcpy(&p[95], "0107", 4);
  return p;
}

inline std::vector<u8> nicknamePage(const std::string& name) {
  std::vector<u8> p(48, 0);
  p[0] = 0x0F;
  kiv::putBe16(&p[2], 44);
  std::memcpy(&p[16], name.data(), name.size());
  return p;
}

inline std::vector<u8> vpd83(u64 naa) {
  std::vector<u8> p = {0x0D, 0x83, 0, 12, 0x61, 0x93, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  kiv::putBe64(&p[8], naa);
  p[8] = static_cast<u8>(0x50 | (p[8] & 0x0F));
  return p;
}

inline ScriptedAnswer data(std::vector<u8> bytes) {
  ScriptedAnswer a;
  a.data = std::move(bytes);
  return a;
}
inline ScriptedAnswer failure() {
  ScriptedAnswer a;
  a.status = 2;
  a.sense = {0x70, 0, 5, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
  return a;
}

// What one SES device answers, in the order a status update asks.
struct SesScript {
  std::optional<std::vector<u8>> stringIn;
  // Page 0x04, asked when the first read fails or is too short.
  std::optional<std::vector<u8>> stringInRetry;
  bool firstStringInFails = false;
  std::optional<std::vector<u8>> naa;            // VPD 0x83, for the models that read it
  std::optional<std::vector<u8>> status;
  std::optional<std::vector<u8>> additional;
  std::optional<std::vector<u8>> phy;
  std::vector<u8> nickname = nicknamePage("rack-a");
  std::vector<u8> supported = {0, 0, 0, 3, 0x00, 0x01, 0x02};
};

inline void queue(ScriptedDevice& dev, const ModelCase& m, const SesScript& s) {
  auto push = [&](const std::optional<std::vector<u8>>& page) {
    dev.answers.push_back(page ? data(*page) : failure());
  };
  // The first String In read; the page 0x04 read follows only when the test
  // scripts one (the first failed or was too short).
  if (s.firstStringInFails) dev.answers.push_back(failure());
  else push(s.stringIn);
  if (s.stringInRetry) push(s.stringInRetry);
  else if (s.firstStringInFails || !s.stringIn) return;
  if (m.readsNaa) push(s.naa);
  push(s.status);
  if (!s.status) return;
  push(s.additional);
  if (!s.additional) return;
  push(s.phy);
  dev.answers.push_back(data(s.nickname));
  dev.answers.push_back(data(s.supported));
}

// --- Fixture -------------------------------------------------------------------

class ModelTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedInit_, g_product_init, sizeof savedInit_);
    savedCount_ = g_product_init_count;
    auto b = std::make_unique<ScriptedBackend>();
    backend_ = b.get();
    kiv::platform::setBackend(std::move(b));
    resetCore();
  }
  void TearDown() override {
    resetCore();
    std::memcpy(g_product_init, savedInit_, sizeof savedInit_);
    g_product_init_count = savedCount_;
    initProducts();
    kiv::platform::setBackend(nullptr);
  }

  static void resetCore() {
    for (int i = 0; i < g_jbod_count; ++i) {
      for (JbodSim& s : g_jbod[i]->sim) delete s.status;
      delete g_jbod[i];
    }
    clearJbodList();
    CloseAllDevices();
    g_debug_level = 0;
    gIsAdaptecRAIDCard = 0;
    g_storlib_scanning = 0;
  }

  // Registers the model in its row (other rows keep the program's list).
  void registerModel(const ModelCase& m) {
    g_product_init[m.row] = m.init;
    if (g_product_init_count <= m.row) g_product_init_count = m.row + 1;
    initProducts();
  }

  // A SES device reached through an OS handle, answering from `script`.
  DeviceHandle sesDevice(const ModelCase& m, const SesScript& script, int n = 0) {
    std::string path = "\\\\.\\PhysicalDrive" + std::to_string(n);
    auto dev = backend_->add(path);
    queue(*dev, m, script);
    devices_.push_back(dev);
    DeviceHandle dh;
    dh.handle = openDevice(path.c_str());
    return dh;
  }

  // Runs the row's status update as discovery would.
  int update(const ModelCase& m, const DeviceHandle& dh, int flags = 0,
             u64 logicalId = 0x500A0B0C00000001ull) {
    JbodSim found{};
    found.state = SIM_SCANNING;
    std::memcpy(&found.inquiryRevision, "0107", 4);
    found.devHandle = dh;
    std::vector<u8> cfg = configurationPage(m, logicalId);
    return product[m.row].updateSesDevice(m.row, &found, cfg.data(), flags);
  }

  ScriptedBackend* backend_ = nullptr;
  std::vector<std::shared_ptr<ScriptedDevice>> devices_;

 private:
  ProductInit savedInit_[kMaxProducts];
  int savedCount_ = 0;
};

// A script whose pages are all well formed for the model.
inline SesScript fullScript(const ModelCase& m, StatusPage& status, const std::string& serial,
                            int answering = 0) {
  status.answeringSim(answering);
  StringIn in(m.stringInPage);
  in.record(0, "SIM1", "SIMPART-0", "SIM0SERIAL");
  in.record(1, "SIM2", "SIMPART-1", "SIM1SERIAL");
  in.record(2, "MIDP", "MIDPART", serial);
  in.record(3, "PSU0", "PSUPART-0", "MODULE0-SERIAL-A0104");
  in.record(4, "PSU1", "PSUPART-1", "MODULE1-SERIAL-A0105");
  SesScript s;
  s.stringIn = in.bytes;
  s.naa = vpd83(0x5001122334455667ull);
  s.status = status.bytes();
  s.additional = additionalStatusPage(m.disks, {});
  s.phy = phyPage(m.phyPage, m.phyCount, 4, {});
  return s;
}

}  // namespace mt
