// A small rig in a private temporary directory, with the emulator installed
// as the platform backend, and helpers that send commands the way the core
// does (SendDeviceCommand over the Win32 layer).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/send/transport.h"
#include "emu/emulator.h"
#include "platform/win32.h"

namespace kiv::emu::test {

// Two ports; an enclosure of two SIMs; a dual-path disk, a big disk, and two
// claimed disks with a gap between their drive numbers.
inline const char* kSmallRig = R"({
  "ports": 2,
  "enclosures": [ { "id": "e", "model": "yol", "serial": "YOL-1", "logicalId": "5001e67700aa2000",
    "sims": [ { "port": 0, "path": 0, "target": 4, "sasAddress": "5001e67700aa203f",
                "revision": "0205", "platformRevision": 105 },
              { "port": 1, "path": 0, "target": 4, "sasAddress": "5001e67700aa207f",
                "revision": "0206", "platformRevision": 106 } ] } ],
  "disks": [
    { "id": "a", "vendor": "SEAGATE", "product": "ST600MM0006", "revision": "0003",
      "serial": "S0V1A2B3", "naa": "5000c50011112220", "blocks": 1172123568,
      "enclosure": "e", "slot": 0,
      "paths": [ { "port": 0, "path": 0, "target": 10, "sasAddress": "5000c50011112221" },
                 { "port": 1, "path": 0, "target": 10, "sasAddress": "5000c50011112222" } ] },
    { "id": "big", "vendor": "HGST", "product": "HUH721212AL5200", "revision": "A3D0",
      "serial": "8DG1X2YZ", "naa": "5000cca2510f1e00", "blocks": 23437770752, "blockLength": 4096,
      "paths": [ { "port": 0, "path": 0, "target": 11, "sasAddress": "5000cca2510f1e01" } ] },
    { "id": "b", "vendor": "TOSHIBA", "product": "AL14SEB060N", "revision": "0102",
      "serial": "X7A0A01B", "naa": "500003979820a100", "blocks": 1000000,
      "paths": [ { "port": 1, "path": 0, "target": 12, "sasAddress": "500003979820a102",
                   "physicalDrive": 0 } ] },
    { "id": "c", "interface": "sata", "product": "WDC WD4000FYYZ", "revision": "1K02",
      "serial": "WD-WMC130E0KX99", "naa": "50014ee2b3c4d500", "blocks": 7814037168,
      "paths": [ { "port": 1, "path": 0, "target": 13, "sasAddress": "5001e67700aa2010",
                   "physicalDrive": 5 } ] } ] })";

// A directory of its own per test (ctest runs cases in parallel).
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kivemu-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name)) << text;
    return file(name);
  }

 private:
  std::string path_;
};

class EmuTest : public testing::Test {
 protected:
  // Installs an emulator for the rig text as the platform backend.
  Emulator& install(const std::string& rigText = kSmallRig) {
    std::string rigPath = dir_.write("rig.json", rigText);
    auto e = std::make_unique<Emulator>(loadRig(rigPath), dir_.file("state.json"));
    emu_ = e.get();
    platform::setBackend(std::move(e));
    return *emu_;
  }
  void TearDown() override { platform::setBackend(nullptr); }

  // Installs a rig file of the source tree, e.g. "rigs/demo.json".
  Emulator& installSourceRig(const std::string& rig) {
    const char* src = std::getenv("KIV_SOURCE_DIR");
    EXPECT_NE(src, nullptr) << "KIV_SOURCE_DIR is not set";
    std::ifstream in(std::string(src ? src : ".") + "/" + rig);
    std::ostringstream text;
    text << in.rdbuf();
    return install(text.str());
  }

  static HANDLE open(const std::string& name) {
    return CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, 0);
  }

  // A data-in command through the core's send path; `data` is resized to
  // what arrived.
  static int in(HANDLE h, u8 target, std::vector<u8> cdb, std::vector<u8>& data, u32 alloc = 512,
                u8 path = 0) {
    DeviceHandle dh{h, path, target, 0, 0, HANDLE_TYPE_OS};
    data.assign(alloc, 0xEE);
    u32 len = alloc;
    int r = SendDeviceCommand(&dh, IOCTL_SCSI_PASS_THROUGH_DIRECT, path, target, 0, DIRECTION_IN, cdb.data(),
                              u32(cdb.size()), nullptr, 0, data.data(), &len);
    data.resize(r == SEND_OK ? len : 0);
    return r;
  }
  static int out(HANDLE h, u8 target, std::vector<u8> cdb, std::vector<u8> data) {
    DeviceHandle dh{h, 0, target, 0, 0, HANDLE_TYPE_OS};
    return SendDeviceCommand(&dh, IOCTL_SCSI_PASS_THROUGH_DIRECT, 0, target, 0, DIRECTION_OUT, cdb.data(),
                             u32(cdb.size()), data.data(), u32(data.size()), nullptr, nullptr);
  }
  static std::vector<u8> inquiryCdb(int page, u16 alloc) {
    return {0x12, u8(page >= 0 ? 1 : 0), u8(page >= 0 ? page : 0), u8(alloc >> 8), u8(alloc), 0};
  }
  static std::vector<u8> rcvDiagCdb(u8 page, u16 alloc) {
    return {0x1C, 0x01, page, u8(alloc >> 8), u8(alloc), 0};
  }
  static std::vector<u8> sendDiagCdb(u16 len) { return {0x1D, 0x10, 0, u8(len >> 8), u8(len), 0}; }

  // The units a port lists (IOCTL_SCSI_GET_INQUIRY_DATA): target and
  // whether the OS has claimed it, in the port's order.
  static std::vector<std::pair<int, int>> portUnits(HANDLE port) {
    std::vector<u8> buf(4096);
    DWORD got = 0;
    std::vector<std::pair<int, int>> units;
    EXPECT_TRUE(DeviceIoControl(port, IOCTL_SCSI_GET_INQUIRY_DATA, nullptr, 0, buf.data(), u32(buf.size()), &got,
                                nullptr));
    SCSI_BUS_DATA bus;
    std::memcpy(&bus, buf.data() + offsetof(SCSI_ADAPTER_BUS_INFO, BusData), sizeof bus);
    for (u32 off = bus.InquiryDataOffset; off != 0;) {
      SCSI_INQUIRY_DATA e;
      std::memcpy(&e, buf.data() + off, offsetof(SCSI_INQUIRY_DATA, InquiryData));
      units.emplace_back(e.TargetId, e.DeviceClaimed);
      off = e.NextInquiryDataOffset;
    }
    return units;
  }

  // The answer of a target straight from the emulator (no platform layer).
  std::vector<u8> ask(const std::string& id, std::vector<u8> cdb, u32 alloc = 4096, int path = 0) {
    std::vector<u8> buf(alloc);
    Outcome o = emu_->execute(*emu_->findTarget(id), path, cdb.data(), u8(cdb.size()), SCSI_IOCTL_DATA_IN,
                              buf.data(), alloc);
    EXPECT_TRUE(o.delivered);
    EXPECT_EQ(o.status, 0) << id;
    buf.resize(o.transferred);
    return buf;
  }

  TempDir dir_;
  Emulator* emu_ = nullptr;
};

}  // namespace kiv::emu::test
