// The independent check: sg3-utils decodes the emulator's answers for the
// demo rig, and the decoded fields equal the rig's.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/discovery.h"
#include "core/element_ops.h"
#include "core/interposer.h"
#include "core/scsi_commands.h"
#include "emu_fixture.h"

namespace kiv::emu::test {
namespace {

class Sg3Check : public EmuTest {
 protected:
  void SetUp() override {
    const char* src = std::getenv("KIV_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    std::ifstream in(std::string(src) + "/rigs/demo.json");
    std::ostringstream text;
    text << in.rdbuf();
    install(text.str());
  }

  // Writes the bytes as the tools' ASCII hex and returns what the tool prints.
  std::string decode(const std::vector<u8>& bytes, const std::string& tool, const std::string& options) {
    std::string hex;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
      std::snprintf(b, sizeof b, "%02x", bytes[i]);
      hex += std::string(b) + (i % 16 == 15 ? "\n" : " ");
    }
    std::string file = dir_.write("answer.hex", hex + "\n");
    std::string cmd = tool + " --inhex=" + file + " " + options + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    EXPECT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) {
      EXPECT_EQ(pclose(p), 0) << cmd << "\n" << out;
    }
    return out;
  }
  static std::string hex64(u64 v, bool upper = false) {
    char b[20];
    std::snprintf(b, sizeof b, upper ? "%016llX" : "%016llx", static_cast<unsigned long long>(v));
    return b;
  }
};

#define EXPECT_HAS(text, what) EXPECT_NE((text).find(what), std::string::npos) << "missing \"" << (what) << "\" in\n" << (text)

TEST_F(Sg3Check, StandardInquiryOfEveryDevice) {
  for (const Target& t : emu_->targets()) {
    std::string out = decode(ask(t.id, inquiryCdb(-1, 255)), "sg_inq", "");
    if (t.sim) {
      EXPECT_HAS(out, "enclosure services device");
      EXPECT_HAS(out, "EncServ=1");
      EXPECT_HAS(out, "Vendor identification: " + t.enclosure->vendor);
      EXPECT_HAS(out, "Product identification: " + t.enclosure->product);
      EXPECT_HAS(out, "Product revision level: " + t.sim->revision);
    } else {
      EXPECT_HAS(out, "Peripheral device type: disk");
      EXPECT_HAS(out, "Vendor identification: " + t.disk->vendor);
      EXPECT_HAS(out, "Product identification: " + t.disk->product);
      EXPECT_HAS(out, "Product revision level: " + t.disk->revision);
      EXPECT_HAS(out, std::string("MultiP=") + (t.disk->paths.size() > 1 ? "1" : "0"));
    }
  }
}

TEST_F(Sg3Check, VpdPagesOfEveryDevicePath) {
  for (const Target& t : emu_->targets()) {
    std::string supported = decode(ask(t.id, inquiryCdb(0x00, 255)), "sg_vpd", "--page=0x00");
    EXPECT_HAS(supported, "Unit serial number");
    EXPECT_HAS(supported, "Device identification");
    std::string serial = decode(ask(t.id, inquiryCdb(0x80, 255)), "sg_vpd", "--page=0x80");
    // A SIM's serial number is its SAS address.
    EXPECT_HAS(serial, "Unit serial number: " + (t.disk ? t.disk->serial : hex64(t.sim->sasAddress, true)));
    for (size_t path = 0; path < t.addresses().size(); ++path) {
      std::string id = decode(ask(t.id, inquiryCdb(0x83, 255), 255, int(path)), "sg_vpd", "--page=0x83");
      EXPECT_HAS(id, "Addressed logical unit:");
      EXPECT_HAS(id, "Target port:");
      if (t.disk) {
        EXPECT_HAS(id, "0x" + hex64(t.disk->naa));
        EXPECT_HAS(id, "0x" + hex64(t.disk->paths[path].sasAddress));
        EXPECT_HAS(id, "Serial Attached SCSI");
        EXPECT_HAS(id, "Relative target port: 0x" + std::to_string(path + 1));
      } else {
        EXPECT_HAS(id, "0x" + hex64(t.sim->sasAddress));
      }
    }
  }
}

TEST_F(Sg3Check, ConfigurationPageOfEverySim) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    const EnclosureSpec& e = *t.enclosure;
    std::string out = decode(ask(t.id, rcvDiagCdb(0x01, 4096)), "sg_ses", "--status --page=cf");
    EXPECT_HAS(out, "relative ES process id: " + std::to_string(t.simIndex + 1) +
                        ", number of ES processes: " + std::to_string(e.sims.size()));
    EXPECT_HAS(out, "number of type descriptor headers: " + std::to_string(e.model->elements.size()));
    EXPECT_HAS(out, "enclosure logical identifier (hex): " + hex64(e.logicalId));
    EXPECT_HAS(out, "enclosure vendor: " + e.vendor);
    EXPECT_HAS(out, "product: " + e.product);
    EXPECT_HAS(out, "rev: " + t.sim->revision);
    // Element types in order, each with its count and text.
    size_t at = 0;
    for (const auto& el : e.model->elements) {
      std::string entry = "number of possible elements: " + std::to_string(el.count) + "\n      text: " + el.text;
      size_t found = out.find(entry, at);
      EXPECT_NE(found, std::string::npos) << entry << "\nin\n" << out;
      if (found != std::string::npos) at = found + entry.size();
    }
  }
}

TEST_F(Sg3Check, SupportedPagesOfEverySim) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    std::string out = decode(ask(t.id, rcvDiagCdb(0x00, 4096)), "sg_ses", "--status --page=sdp");
    EXPECT_HAS(out, "Supported Diagnostic Pages");
    EXPECT_HAS(out, "Configuration (SES)");
  }
}

TEST_F(Sg3Check, DownloadMicrocodeStatusOfEverySim) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    std::string idle = decode(ask(t.id, rcvDiagCdb(0x0E, 4096)), "sg_ses", "--status --page=dm");
    EXPECT_HAS(idle, "Download microcode status diagnostic page");
    EXPECT_HAS(idle, "subenclosure identifier: 0 [primary]");
    EXPECT_HAS(idle, "download microcode status: No download microcode operation in progress [0x0]");
  }
  // Halfway through an image the SIM expects the next piece.
  HANDLE port = openDevice("\\\\.\\scsi0:");
  const Target& sim = *emu_->findTarget("plv0.sim0");
  DeviceHandle dh{port, sim.sim->address.path, sim.sim->address.target, 0, 0, HANDLE_TYPE_OS};
  std::vector<u8> image(5000, 1);
  ASSERT_EQ(sendSimMicrocode(&dh, image.data(), 4096, 7, 2, 0, 0, 5000), SEND_OK);
  std::string busy = decode(ask(sim.id, rcvDiagCdb(0x0E, 4096)), "sg_ses", "--status --page=dm");
  EXPECT_HAS(busy, "[0x1]");
  EXPECT_HAS(busy, "expected buffer id: 0x2");
  EXPECT_HAS(busy, "expected buffer id offset: 4096");
}

TEST_F(Sg3Check, NicknameOfEverySim) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    std::string out = decode(ask(t.id, rcvDiagCdb(0x0F, 4096)), "sg_ses", "--status --page=snic");
    EXPECT_HAS(out, "Subenclosure nickname status diagnostic page");
    EXPECT_HAS(out, "nickname status: 0x0");
    EXPECT_HAS(out, "nickname: " + t.enclosure->initialState["nickname"].get<std::string>());
  }
}

// Page 0x18 of every disk that speaks SAS: sg_logs finds each port's SAS
// address and the same four counters per port that the core reads.
TEST_F(Sg3Check, SasPortPageOfEverySasDisk) {
  for (const Target& t : emu_->targets()) {
    if (!t.disk || (t.disk->sata && t.disk->interposer.empty())) continue;
    SCOPED_TRACE(t.id);
    std::string out = decode(ask(t.id, {0x4D, 0, 0x58, 0, 0, 0, 0, 0x02, 0x00, 0}), "sg_logs", "");
    EXPECT_HAS(out, "Protocol Specific port page for SAS SSP");
    for (size_t path = 0; path < t.disk->paths.size(); ++path)
      EXPECT_HAS(out, "SAS address = 0x" + hex64(t.disk->paths[path].sasAddress));

    // The first path, through the OS disk when the OS has claimed it.
    const DiskPath& first = t.disk->paths[0];
    const bool claimed = first.physicalDrive >= 0;
    HANDLE h = open(claimed ? "\\\\.\\PhysicalDrive" + std::to_string(first.physicalDrive)
                            : "\\\\.\\scsi" + std::to_string(first.address.port) + ":");
    DiskRecord rec{};
    if (claimed) rec.devHandle = DeviceHandle{h, 0, 0, 0, 0, HANDLE_TYPE_OS};
    else rec.devHandle = DeviceHandle{h, first.address.path, first.address.target, 0, 0, HANDLE_TYPE_OS};
    u32 counters[16];
    int n = getSasPortErrorCounters(&rec, counters, 16);
    ASSERT_GT(n, 0);
    // Each port's lines in order, after the previous port's.
    size_t at = 0;
    for (int port = 0; port < n / 4; ++port) {
      const u32* c = counters + 4 * port;
      const std::string lines[] = {"relative target port id = " + std::to_string(port + 1),
                                   "Invalid DWORD count = " + std::to_string(c[0]),
                                   "Running disparity error count = " + std::to_string(c[1]),
                                   "Loss of DWORD synchronization count = " + std::to_string(c[2]),
                                   "Phy reset problem count = " + std::to_string(c[3])};
      for (const std::string& line : lines) {
        size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\nin\n" << out;
        if (found != std::string::npos) at = found + line.size();
      }
    }
    CloseHandle(h);
  }
}

}  // namespace
}  // namespace kiv::emu::test
