// The interposer card, the disks' log pages and the SIMs' SSH buffer, driven
// through the core's own operations over the emulator.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/discovery/discovery.h"
#include "core/discovery/handle_scan.h"
#include "core/ops/interposer.h"
#include "core/ops/ssh_config.h"
#include "emu_fixture.h"
#include "platform/bytes.h"

namespace kiv::emu::test {
namespace {

using nlohmann::json;
using Bytes = std::vector<u8>;

// One SIM; a SAS disk, a SATA disk behind an interposer card and a bare SATA disk.
const char* kCardRig = R"({
  "ports": 1,
  "enclosures": [ { "id": "e", "model": "yol", "serial": "YOL-9", "logicalId": "5001e67700bb2000",
    "sims": [ { "port": 0, "path": 0, "target": 4, "sasAddress": "5001e67700bb203f",
                "revision": "0205", "platformRevision": 105 } ] } ],
  "disks": [
    { "id": "sas", "vendor": "SEAGATE", "product": "ST600MM0006", "revision": "0003",
      "serial": "S0V1A2B3", "naa": "5000c50011112220", "blocks": 1172123568, "enclosure": "e", "slot": 0,
      "paths": [ { "port": 0, "path": 0, "target": 10, "sasAddress": "5000c50011112221" } ] },
    { "id": "card", "interface": "sata", "interposer": "LSI SS2530", "product": "WDC WD4000FYYZ",
      "revision": "1K02", "serial": "WD-WMC130E0KX99", "naa": "50014ee2b3c4d500", "blocks": 7814037168,
      "enclosure": "e", "slot": 1,
      "paths": [ { "port": 0, "path": 0, "target": 11, "sasAddress": "5001e67700bb2011" } ] },
    { "id": "bare", "interface": "sata", "product": "WDC WD4000FYYZ", "revision": "1K02",
      "serial": "WD-WMC130E0KX98", "naa": "50014ee2b3c4d600", "blocks": 7814037168,
      "paths": [ { "port": 0, "path": 0, "target": 12, "sasAddress": "5001e67700bb2012" } ] } ] })";

// update overwrites or adds top-level keys of disks[1], the card. The default empty object leaves
// kCardRig unchanged.
std::string cardRig(const json& cardKeys = json::object()) {
  json rig = json::parse(kCardRig);
  rig["disks"][1].update(cardKeys);
  return rig.dump();
}

class InterposerEmu : public EmuTest {
 protected:
  void installRig(const std::string& rig = cardRig()) {
    install(rig).reset();  // a fresh card for each rig, even for the same file
    // One handle on port 0 serves all three disks and the SIM; they are told apart only by target
    // number.
    port_ = open("\\\\.\\scsi0:");
    ASSERT_NE(port_, INVALID_HANDLE_VALUE);
    // Targets 10, 11 and 12 match the paths in kCardRig. The record is reset so that an interposer
    // detected under an earlier rig is not carried over, and card() detects again.
    for (auto& [id, target] : {std::pair{"sas", 10}, {"card", 11}, {"bare", 12}}) {
      DiskRecord& r = disks_[id];
      r = DiskRecord{};
      r.devHandle = DeviceHandle{port_, 0, u32(target), 0, 0, HANDLE_TYPE_OS};
    }
    sim_ = DeviceHandle{port_, 0, 4, 0, 0, HANDLE_TYPE_OS};
  }
  DiskRecord& disk(const std::string& id) { return disks_[id]; }
  // Detection is lazy: an interposerType of 0 means not yet detected, and the first call expects
  // detectInterposer to find the card.
  DiskRecord& card() {
    DiskRecord& r = disks_["card"];
    if (r.interposer.interposerType == 0) {
      EXPECT_EQ(detectInterposer(&r), 1);
    }
    return r;
  }
  // Null when the emulator has recorded nothing for the card, which CardRefusals allows.
  json cardState() { return emu_->targetState("card")["interposer"]; }
  // The CHECK CONDITION a raw command gets: sense key and ASC, or {0, 0} when GOOD.
  std::pair<u8, u8> refusal(const std::string& id, Bytes cdb, Bytes data = {}) {
    // Direction follows whether data was given: no data means a read into a 256-byte buffer,
    // otherwise the data is written out.
    u8 direction = data.empty() ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_OUT;
    if (data.empty()) data.resize(256);
    // Goes straight to the emulator on path 0, past the core, so the raw status and sense can be
    // seen.
    Outcome o = emu_->execute(*emu_->findTarget(id), 0, cdb.data(), u8(cdb.size()), direction, data.data(),
                              u32(data.size()));
    if (o.status == 0) return {0, 0};
    EXPECT_GE(o.sense.size(), 14u);
    // Fixed-format sense: the sense key is the low nibble of byte 2 and the ASC is byte 12, which
    // is why at least 14 bytes are required.
    return {u8(o.sense[2] & 0x0F), o.sense[12]};
  }

  HANDLE port_ = INVALID_HANDLE_VALUE;
  // Keyed by the ids used in kCardRig: "sas", "card" and "bare".
  std::map<std::string, DiskRecord> disks_;
  DeviceHandle sim_;
};

// --- Version page and detection ---------------------------------------------------------

TEST_F(InterposerEmu, EveryVersionLayoutIsDetected) {
  // The two shorter layouts have no bootloader or config-data fields, so detection must leave
  // those strings empty.
  struct Case {
    u32 length;
    const char* bootloader;
    const char* configData;
  } cases[] = {{118, "", ""}, {142, "", ""}, {158, "v01.00.00.07", "CFG00003"}, {162, "v01.00.00.07", "CFG00003"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    installRig(cardRig({{"interposerPageLength", c.length}}));
    DiskRecord& r = disk("card");
    ASSERT_EQ(detectInterposer(&r), 1);
    EXPECT_STREQ(r.interposer.ChipIdentifier, "2520");
    EXPECT_STREQ(r.interposer.ChipRevision, "B1");
    EXPECT_STREQ(r.interposer.FirmwareRevision, "v05.02.00.01");
    EXPECT_STREQ(r.interposer.BootloaderVersion, c.bootloader);
    EXPECT_STREQ(r.interposer.ConfigDataVersion, c.configData);
    Bytes page;
    // Asks for 162 bytes, the longest layout, so the returned size shows the configured page
    // length.
    EXPECT_EQ(in(port_, 11, {0x4D, 0, 0x75, 0, 0, 0, 0, 0, 162, 0}, page, 512), SEND_OK);
    EXPECT_EQ(page.size(), c.length);
  }
}

TEST_F(InterposerEmu, DisksWithoutACardAreNotDetected) {
  installRig();
  EXPECT_EQ(detectInterposer(&disk("sas")), 0);
  EXPECT_EQ(detectInterposer(&disk("bare")), 0);
  Bytes page;
  EXPECT_EQ(in(port_, 10, {0x4D, 0, 0x40, 0, 0, 0, 0, 0, 32, 0}, page, 32), SEND_OK);
  EXPECT_EQ(page, (Bytes{0x00, 0x00, 0x00, 0x02, 0x00, 0x18}));
  EXPECT_EQ(in(port_, 11, {0x4D, 0, 0x40, 0, 0, 0, 0, 0, 32, 0}, page, 32), SEND_OK);
  EXPECT_EQ(page, (Bytes{0x00, 0x00, 0x00, 0x04, 0x00, 0x18, 0x30, 0x35}));
}

TEST_F(InterposerEmu, DiscoveryRecordsTheCard) {
  installRig();
  scanAllHandles();
  updateSES();
  int found = 0;
  // g_diskDev holds every disk the scan found. Only the card's serial may carry interposer type 1.
  for (int i = 0; i < g_diskDev_count; ++i) {
    const DiskRecord& r = g_diskDev[i];
    SCOPED_TRACE(r.serial);
    EXPECT_EQ(r.interposer.interposerType, std::string(r.serial) == "WD-WMC130E0KX99" ? 1u : 0u);
    ++found;
  }
  EXPECT_EQ(found, 3);
  // Releases the handles the scan opened, before the next test installs its own rig.
  CloseAllDevices();
}

// --- Counters ----------------------------------------------------------------------------

TEST_F(InterposerEmu, SasPortCountersOfASasDiskAndOfTheCard) {
  installRig();
  // The card's link counters, read in mode 0, are expected to match the SAS disk's port counters
  // in the same order.
  const std::vector<u32> expected = {5, 4, 2, 1, 7, 6, 3, 0};
  u32 out[16] = {};
  ASSERT_EQ(getSasPortErrorCounters(&disk("sas"), out, 16), 8);
  EXPECT_EQ(std::vector<u32>(out, out + 8), expected);
  std::fill(std::begin(out), std::end(out), 0);
  ASSERT_EQ(getInterposerErrorCounters(&card(), out, 16, 0), 8);
  EXPECT_EQ(std::vector<u32>(out, out + 8), expected);
  // A bare SATA disk has no SAS port counters to report.
  EXPECT_EQ(getSasPortErrorCounters(&disk("bare"), out, 16), -1);
}

TEST_F(InterposerEmu, ResetRestartsTheCardAndClearsTheSataCounters) {
  using Op = int (*)(DiskRecord*);
  // Each operation runs on a freshly installed rig, so both start from the rig's counters and a
  // restart count of 0.
  for (Op op : {resetInterposer, clearInterposerSataErrorCount}) {
    installRig();
    u32 out[7] = {};
    ASSERT_EQ(getInterposerErrorCounters(&card(), out, 7, 1), 7);
    EXPECT_EQ(std::vector<u32>(out, out + 7), (std::vector<u32>{12, 3, 2, 7, 41, 5, 1}));
    EXPECT_EQ(op(&card()), 0);
    ASSERT_EQ(getInterposerErrorCounters(&card(), out, 7, 1), 7);
    EXPECT_EQ(std::vector<u32>(out, out + 7), std::vector<u32>(7, 0));
    EXPECT_EQ(cardState()["restarts"], 1);
    Bytes page;
    ASSERT_EQ(in(port_, 11, {0x1A, 0, 0x32, 0, 128, 0}, page, 128), SEND_OK);
    ASSERT_EQ(page.size(), 24u);
    // The restart reads back as exactly one restart, and the page's bits reflect the card as it
    // stands after it.
    EXPECT_EQ(page[17] & 0x08, 0) << "the flag reads 0 after the restart";
    EXPECT_EQ(page[19], 0x02);
  }
}

TEST_F(InterposerEmu, FirmwareControlPageRefusesFixedBits) {
  installRig();
  Bytes page;
  ASSERT_EQ(in(port_, 11, {0x1A, 0, 0x32, 0, 128, 0}, page, 128), SEND_OK);
  Bytes changed = page;
  changed[19] = 0x04;  // the reboot option may change
  EXPECT_EQ(refusal("card", {0x15, 0x10, 0, 0, u8(changed.size()), 0}, changed), (std::pair<u8, u8>{0, 0}));
  changed[20] ^= 0x01;  // a fixed byte may not
  EXPECT_EQ(refusal("card", {0x15, 0x10, 0, 0, u8(changed.size()), 0}, changed), (std::pair<u8, u8>{5, 0x26}));
  // A parameter list of 30 bytes does not match the page, so this is a length error. The page
  // keeps the 0x04 from the accepted select, as the read below confirms.
  EXPECT_EQ(refusal("card", {0x15, 0x10, 0, 0, 30, 0}, page), (std::pair<u8, u8>{5, 0x1A}));
  ASSERT_EQ(in(port_, 11, {0x1A, 0, 0x32, 0, 128, 0}, page, 128), SEND_OK);
  EXPECT_EQ(page[19], 0x04);
  // Changing the reboot option by MODE SELECT does not count as a restart.
  EXPECT_EQ(cardState()["restarts"], 0);
}

// A saved card whose page, or list of link counters, has another length than
// the card's is damage: the state is ignored with a warning naming it, and MODE
// SELECT acts on the card as it starts, never past the end of the saved page.
TEST_F(InterposerEmu, ASavedPageOfAnotherLengthIsDamage) {
  installRig();
  Bytes control, phy;
  // 0x08 sets DBD, so no block descriptors sit between the header and the page.
  ASSERT_EQ(in(port_, 11, {0x1A, 0x08, 0x32, 0, 128, 0}, control, 128), SEND_OK);
  ASSERT_EQ(in(port_, 11, {0x5A, 0x08, 0x39, 0, 0, 0, 0, 0, 128, 0}, phy, 128), SEND_OK);
  control[0] = 0;  // the mode data length is reserved in MODE SELECT
  // MODE SELECT(10) has a 2-byte mode data length, and both of its bytes are cleared.
  phy[0] = phy[1] = 0;
  const std::pair<Bytes, Bytes> selects[] = {{{0x15, 0x10, 0, 0, u8(control.size()), 0}, control},
                                             {{0x55, 0x10, 0, 0, 0, 0, 0, 0, u8(phy.size()), 0}, phy}};
  // Both selects must succeed first, so that the saved state holds the firmware control page and
  // both link subpages.
  for (const auto& [cdb, data] : selects) ASSERT_EQ(refusal("card", cdb, data), (std::pair<u8, u8>{0, 0}));
  std::string state = dir_.file("state.json");
  json saved = json::parse(std::ifstream(state));
  struct Case {
    const char* page;
    json bytes;
    const char* problem;
  } cases[] = {
      {"firmwareControl", json::array({0x32}), "firmwareControl: not a page of 12 bytes"},
      {"firmwareControl", Bytes(13, 0x32), "firmwareControl: not a page of 12 bytes"},
      {"phyControl", json::array({json::array(), Bytes(22, 0)}), "phyControl/0: not a page of 36 bytes"},
      {"phyControl", json::array({Bytes(36, 0)}), "phyControl: not its two subpages"},
      {"sataCounters", json::array({1, 2, 3}), "sataCounters: not its 7 counters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.dump());
    // Each case corrupts one field in a copy of the saved state and reinstalls. The selects must
    // then act on the card as it starts, and stderr must name the damaged path.
    json damaged = saved;
    damaged["state"]["targets"]["card"]["interposer"][c.page] = c.bytes;
    std::ofstream(state) << damaged.dump();
    testing::internal::CaptureStderr();
    install(cardRig());
    for (const auto& [cdb, data] : selects) EXPECT_EQ(refusal("card", cdb, data), (std::pair<u8, u8>{0, 0}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(state + ": ignored, the rig's initial state is used: /targets/card/interposer/" +
                       c.problem + "\n"),
              std::string::npos)
        << err;
  }
}

// --- PHY settings -------------------------------------------------------------------------

TEST_F(InterposerEmu, PhySettingsAreStoredAndReadBack) {
  installRig();
  u32 out[8] = {};
  // Mode 0 reports 6 settings and mode 1 reports 7, which is why the arrays differ in length.
  ASSERT_EQ(getInterposerPhySetting(&card(), out, 8, 0), 6);
  EXPECT_EQ(std::vector<u32>(out, out + 6), (std::vector<u32>{8, 3, 1, 8, 3, 1}));
  ASSERT_EQ(getInterposerPhySetting(&card(), out, 8, 1), 7);
  EXPECT_EQ(std::vector<u32>(out, out + 7), (std::vector<u32>{6, 8, 0xA, 1, 2, 4, 2}));

  const u32 sp1[7] = {0x1F, 0x2, 0x5, 0x7, 0x1, 0x3, 0x1};
  EXPECT_EQ(setInterposerPhySetting(&card(), sp1, 7, 1), SEND_OK);
  const u32 sp0[6] = {0xC, 0x5, 0x2, 0x1, 0x0, 0x3};
  EXPECT_EQ(setInterposerPhySetting(&card(), sp0, 6, 0), SEND_OK);
  ASSERT_EQ(getInterposerPhySetting(&card(), out, 8, 1), 7);
  // Only the low four bits of the first mode-1 setting are kept: 0x1F written reads back as 0x1F &
  // 0xF = 0xF.
  EXPECT_EQ(std::vector<u32>(out, out + 7), (std::vector<u32>{0xF, 2, 5, 7, 1, 3, 1}));
  ASSERT_EQ(getInterposerPhySetting(&card(), out, 8, 0), 6);
  EXPECT_EQ(std::vector<u32>(out, out + 6), (std::vector<u32>{0xC, 5, 2, 1, 0, 3}));

  // The bits around the settings are the card's own and stay.
  Bytes page;
  // Subpage 1 is read raw and compared after its 8-byte header, to show that the bits outside the
  // settings are unchanged.
  ASSERT_EQ(in(port_, 11, {0x5A, 0x08, 0x39, 1, 0, 0, 0, 0, 128, 0}, page, 128), SEND_OK);
  EXPECT_EQ(Bytes(page.begin() + 8, page.end()),
            (Bytes{0x79, 0x01, 0x00, 0x12, 0x00, 0x00, 0xC5, 0x2F, 0x43, 0x17, 0x92, 0x00, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5C}));
  ASSERT_EQ(in(port_, 11, {0x5A, 0x08, 0x39, 0, 0, 0, 0, 0, 128, 0}, page, 128), SEND_OK);
  EXPECT_EQ(page[8 + 5], 0x4C);
  EXPECT_EQ(page[8 + 7], 0x85);
  EXPECT_EQ(page[8 + 8], 0xA1);
  EXPECT_EQ(page[8 + 21], 0x41);
  EXPECT_EQ(page[8 + 23], 0x80);
  EXPECT_EQ(page[8 + 24], 0xB1);
}

// --- Downloads -----------------------------------------------------------------------------

Bytes image(u32 len) {
  // The image follows a fixed pattern so that digests can be predicted: byte 0 is 7, byte 1 is 38,
  // and byte 9 is (9×31+7) mod 256 = 30.
  Bytes b(len);
  for (u32 i = 0; i < len; ++i) b[i] = u8(i * 31 + 7);
  return b;
}

// The record the emulator should keep for one download piece: its buffer, offset, length and the
// digest of exactly those bytes.
json piece(u8 buffer, u32 offset, const Bytes& img, u32 len) {
  std::string bytes(img.begin() + offset, img.begin() + offset + len);
  return {{"buffer", buffer}, {"offset", offset}, {"length", len}, {"digest", digestOf(bytes)}};
}

TEST_F(InterposerEmu, FirmwareAndBootloaderDownloadsAreRecorded) {
  installRig();
  Bytes fw = image(8192), bl = image(5000);
  testing::internal::CaptureStdout();
  // An 8192-byte firmware is expected to arrive as two 4096-byte pieces to buffer 1, then a
  // zero-length piece at offset 8192. The bootloader is one 5000-byte piece to buffer 0xEF.
  EXPECT_EQ(interposerDownloadFirmware(&card(), fw.data(), 8192), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(interposerDownloadBootloader(&card(), bl.data(), 5000), 0);
  EXPECT_EQ(cardState()["downloads"], json::array({piece(1, 0, fw, 4096), piece(1, 4096, fw, 4096),
                                                   piece(1, 8192, fw, 0), piece(0xEF, 0, bl, 5000)}));
}

TEST_F(InterposerEmu, InjectedFailureStopsTheFirmwareAtItsOffset) {
  // With the failure set at offset 4096, only the first piece is recorded and the download returns
  // -1.
  installRig(cardRig({{"interposerFailOffset", 4096}}));
  Bytes fw = image(10000);
  testing::internal::CaptureStdout();
  EXPECT_EQ(interposerDownloadFirmware(&card(), fw.data(), 10000), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(cardState()["downloads"], json::array({piece(1, 0, fw, 4096)}));
}

TEST_F(InterposerEmu, CardRefusals) {
  installRig();
  using R = std::pair<u8, u8>;
  // Each refusal has sense key 5 (ILLEGAL REQUEST) with the ASC that names the fault.
  const R invalidOpcode{5, 0x20}, invalidField{5, 0x24}, lengthError{5, 0x1A};
  const Bytes data(16, 0xAB);
  struct Case {
    const char* name;
    const char* device;
    Bytes cdb;
    Bytes data;
    R result;
  } cases[] = {
      {"WRITE BUFFER mode 5", "card", {0x3B, 5, 1, 0, 0, 0, 0, 0, 16, 0}, data, invalidField},
      {"other buffer", "card", {0x3B, 7, 2, 0, 0, 0, 0, 0, 16, 0}, data, invalidField},
      {"bootloader at an offset", "card", {0x3B, 7, 0xEF, 0, 0x10, 0, 0, 0, 16, 0}, data, invalidField},
      {"more announced than sent", "card", {0x3B, 7, 1, 0, 0, 0, 0, 0, 32, 0}, data, lengthError},
      {"buffer 1 of a SAS disk is its own", "sas", {0x3B, 7, 1, 0, 0, 0, 0, 0, 16, 0}, data, invalidField},
      {"buffer 1 of a bare SATA disk is its own", "bare", {0x3B, 7, 1, 0, 0, 0, 0, 0, 16, 0}, data, invalidField},
      {"buffer 0 behind the card is the disk's", "card", {0x3B, 5, 0, 0, 0, 0, 0, 0, 16, 0}, data, R{0, 0}},
      {"mode page 0x32 of a SAS disk", "sas", {0x1A, 0, 0x32, 0, 128, 0}, {}, invalidOpcode},
      {"mode page 0x39 subpage 2", "card", {0x5A, 0x08, 0x39, 2, 0, 0, 0, 0, 128, 0}, {}, invalidField},
      {"version page of a SAS disk", "sas", {0x4D, 0, 0x75, 0, 0, 0, 0, 0, 162, 0}, {}, invalidField},
      {"log pages of a bare SATA disk", "bare", {0x4D, 0, 0x40, 0, 0, 0, 0, 0, 32, 0}, {}, invalidOpcode},
      {"log page with a parameter pointer", "card", {0x4D, 0, 0x70, 0, 0, 0, 4, 0, 255, 0}, {}, invalidField},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.device, c.cdb, c.data), c.result) << c.name;
  // None of the refused writes may be recorded as a card download.
  EXPECT_TRUE(cardState().is_null() || cardState()["downloads"].empty()) << cardState();
  // The accepted buffer-0 write goes to the disk behind the card; the disk's firmware count is
  // expected to stay at 1.
  EXPECT_EQ(emu_->targetState("card")["firmware"]["images"], 1);
}

// --- SSH configuration buffer ------------------------------------------------------------------

TEST_F(InterposerEmu, SimKeepsTheSshConfigurationUntilCleared) {
  installRig();
  const std::string key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE7 ops@host\n";
  // Tried with a 3-character user and a 32-character one.
  for (const std::string& user : {std::string("abc"), std::string(32, 'u')}) {
    SCOPED_TRACE(user);
    ASSERT_EQ(sendSshConfig(&sim_, 22, user.c_str(), 3, reinterpret_cast<const u8*>(key.data()),
                            u32(key.size())),
              SEND_OK);
    json kept = emu_->targetState("e.sim0")["sshConfig"];
    EXPECT_EQ(kept["user"], user);
    EXPECT_EQ(kept["port"], 22);
    EXPECT_EQ(kept["value"], 3);
    // The key is kept as lowercase hex of each byte, for example 's' becomes "73".
    std::string hex;
    char b[3];
    for (char ch : key) {
      std::snprintf(b, sizeof b, "%02x", u8(ch));
      hex += b;
    }
    EXPECT_EQ(kept["key"], hex);
  }
  ASSERT_EQ(clearSshConfig(&sim_), SEND_OK);
  // Clearing removes the whole sshConfig entry, not just its fields.
  EXPECT_FALSE(emu_->targetState("e.sim0").contains("sshConfig"));
}

TEST_F(InterposerEmu, SimRefusesABrokenSshBuffer) {
  installRig();
  // The 52-byte page plus the 8-byte buffer header makes 60 bytes, the length used in the good
  // case.
  Bytes page(52 + 8);
  ASSERT_EQ(buildSshConfigPage(22, 3, reinterpret_cast<const u8*>("abc"), 3, nullptr, 0, page.data(), 60), 52);
  Bytes good = {0xF9, 0x04, 0x10, 0x08, 0xFF, 0xFF, 0x00, 0x01};
  good.insert(good.end(), page.begin(), page.begin() + 52);
  auto cdb = [](u32 len, u8 mode = 2, u8 buffer = 0xE3) {
    Bytes c = {0x3B, mode, buffer, 0, 0, 0, 0, 0, 0, 0};
    // The parameter length is big-endian in bytes 6-8; for example, 60 becomes 00 00 3C.
    putBe24(&c[6], len);
    return c;
  };
  using R = std::pair<u8, u8>;
  const R ok{0, 0}, invalidOpcode{5, 0x20}, invalidField{5, 0x24}, badParameter{5, 0x26}, lengthError{5, 0x1A};
  // The buffer with one byte changed; the page checksum follows unless it is the byte changed.
  auto changed = [&](size_t at, u8 value) {
    Bytes b = good;
    b[at] = value;
    // Byte 9 is the page's checksum over 48 bytes starting at byte 12. It is recomputed after a
    // change, so that only the intended field is wrong, except when byte 9 itself is the one being
    // tested.
    if (at != 9) b[9] = checksum8(&b[12], 48);
    return b;
  };
  struct Case {
    const char* name;
    Bytes cdb;
    Bytes data;
    R result;
  } cases[] = {
      {"good", cdb(60), good, ok},
      {"checksum", cdb(60), changed(9, u8(good[9] + 1)), badParameter},
      {"checksum of the changed page", cdb(60), changed(8 + 16, 4), ok},
      {"buffer header", cdb(60), changed(1, 0x05), badParameter},
      {"page marker", cdb(60), changed(8 + 6, 0x0C), badParameter},
      {"page length", cdb(60), changed(8 + 4, 0x2C), lengthError},
      {"key longer than the page", cdb(60), changed(8 + 12, 9), badParameter},
      {"cut short", cdb(40), good, lengthError},
      {"mode 7", cdb(60, 7), good, invalidField},
      {"other buffer: no other buffer here", cdb(60, 2, 0xE4), good, invalidOpcode},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal("e.sim0", c.cdb, c.data), c.result) << c.name;
}

// --- Rig keys ------------------------------------------------------------------------------------

TEST_F(InterposerEmu, RigKeysOfTheCardAreChecked) {
  struct Case {
    json disk;
    int index;
    const char* message;
  } cases[] = {
      {{{"interposerPageLength", 124}}, 1, "disks[1].interposerPageLength: must be 118, 142, 158 or 162"},
      {{{"interposerPageLength", 200}}, 1, "disks[1].interposerPageLength: must be between"},
      {{{"interposerFailOffset", -2}}, 1, "disks[1].interposerFailOffset: must be between"},
      {{{"interposerPageLength", 118}}, 2, "disks[2].interposerPageLength: only an interposer has one"},
      {{{"interposerFailOffset", 0}}, 0, "disks[0].interposerFailOffset: only an interposer has one"},
  };
  // Each case breaks one card key on one disk. parseRig must throw a RigError whose message
  // contains the expected text, and it fails the test if it accepts the rig.
  for (const Case& c : cases) {
    json rig = json::parse(kCardRig);
    rig["disks"][c.index].update(c.disk);
    try {
      parseRig(rig.dump(), "rig.json");
      ADD_FAILURE() << "accepted: " << c.disk.dump();
    } catch (const RigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kiv::emu::test
