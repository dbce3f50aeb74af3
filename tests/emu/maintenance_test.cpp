// Maintenance pages and commands of the emulated SIMs and disks, driven by
// the core's own builders and operations, and checked against the state
// they change.
#include <fstream>

#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"
#include "core/send/scsi_commands.h"
#include "platform/bytes.h"
#include "emu_fixture.h"

namespace kiv::emu::test {
namespace {

// SIM 0 reads the 12-byte extended control header (platform revision 112),
// SIM 1 the 10-byte one; SIM 0 scripts its download status.
const char* kMaintenanceRig = R"({
  "ports": 1,
  "enclosures": [ { "id": "e", "model": "plv", "serial": "PLV-1", "logicalId": "500a0b8c44a01000",
    "nickname": "rack1-top", "time": "2026-03-02 09:30:00", "phyCounters": [[5, 6, 7, 8], [1, 0, 0, 2]],
    "sims": [ { "port": 0, "path": 0, "target": 8, "sasAddress": "500a0b8c44a0103e",
                "revision": "0112", "platformRevision": 112, "microcodeStatus": [18, 18, 16] },
              { "port": 0, "path": 0, "target": 9, "sasAddress": "500a0b8c44a0107e",
                "revision": "0105", "platformRevision": 105 } ] } ],
  "disks": [
    { "id": "sas", "vendor": "SEAGATE", "product": "ST8000NM0075", "revision": "E004",
      "serial": "ZA1A0B2C", "naa": "5000c500a1b2c300", "blocks": 1000000, "grownDefects": 3,
      "paths": [ { "port": 0, "path": 0, "target": 10, "sasAddress": "5000c500a1b2c301" } ] },
    { "id": "sata", "interface": "sata", "product": "WDC WD4000FYYZ", "revision": "1K02",
      "serial": "WD-WMC130E0KX99", "naa": "50014ee2b3c4d500", "blocks": 1000000, "grownDefects": 2,
      "paths": [ { "port": 0, "path": 0, "target": 11, "sasAddress": "5001e67700fe2010" } ] } ] })";

// Fixture for the maintenance tests. It installs the maintenance rig and opens port 0. It fills a
// JbodRecord whose SIM 0 and SIM 1 sit at targets 8 and 9, so core calls that take &jbod and a SIM
// index reach the emulated SIMs. The helpers read the emulator's saved state so a test can check
// what its commands changed.
class MaintenanceTest : public EmuTest {
 protected:
  void SetUp() override {
    // install runs before openDevice, so the port opened next is the rig's port 0. The ASSERT ends
    // SetUp early, so no test body runs on an invalid handle.
    install(kMaintenanceRig);
    port = openDevice("\\\\.\\scsi0:");
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    // SIM index s goes to target 8 + s: index 0 is target 8 (platform revision 112) and index 1 is
    // target 9 (revision 105), in the order of the rig's sims array.
    for (int s = 0; s < 2; ++s) {
      jbod.sim[s].devHandle = handleAt(u8(8 + s));
      jbod.sim[s].state = SIM_PRESENT;
    }
    jbod.productIndex = kMaxProducts;  // no model row: the core's plain forms
  }
  // Each handle uses the fixture's port and the given target, with the other fields zero and the
  // OS handle type.
  DeviceHandle handleAt(u8 target) const { return DeviceHandle{port, 0, target, 0, 0, HANDLE_TYPE_OS}; }
  // The rig's state as the emulator saved it.
  nlohmann::json state() const {
    // The file is read again on every call, so each check sees what the emulator saved last. The
    // state may sit under a "state" key or be the whole document, and both forms are accepted.
    std::ifstream in(emu_->statePath());
    nlohmann::json j = nlohmann::json::parse(in);
    return j.contains("state") ? j["state"] : j;
  }
  nlohmann::json enclosure() const { return stateOf("enclosures", "e"); }
  // Returns an empty string when the page is shorter than at + n, so a short page fails the
  // comparison instead of being read past its end; at 144 with n 20 needs at least 164 bytes.
  static std::string textAt(const std::vector<u8>& page, size_t at, size_t n) {
    return page.size() < at + n ? std::string() : std::string(page.begin() + long(at), page.begin() + long(at + n));
  }
  nlohmann::json target(const std::string& id) const { return stateOf("targets", id); }
  // A missing group or id gives a null json, so the caller's comparison fails instead of finding
  // stale data.
  nlohmann::json stateOf(const std::string& group, const std::string& id) const {
    nlohmann::json s = state();
    return s.contains(group) && s[group].contains(id) ? s[group][id] : nlohmann::json();
  }

  // Holds the handle value from openDevice; it is 0 until SetUp runs.
  u32 port = 0;
  // Value-initialised; only the SIM handles, SIM states and productIndex are set in SetUp.
  JbodRecord jbod{};
};

// --- Nickname --------------------------------------------------------------------

TEST_F(MaintenanceTest, NicknameWrittenThroughOneSimReadsBackThroughBoth) {
  // 32 nickname characters plus the terminator, matching the 32-byte raw field checked below.
  char name[33];
  ASSERT_EQ(readSimNickName(&jbod, 0, nullptr, name), 0);
  EXPECT_STREQ(name, "rack1-top");
  // The name is written through SIM 0 only, yet the saved enclosure and SIM 1 both show it, so the
  // nickname is enclosure state shared by the two SIMs.
  ASSERT_EQ(writeSimNickName(&jbod, 0, "RACK7", 5), 0);
  EXPECT_EQ(enclosure()["nickname"], "RACK7");
  ASSERT_EQ(readSimNickName(&jbod, 1, nullptr, name), 0);
  EXPECT_STREQ(name, "RACK7");
  u16 id = 0xFFFF;
  char raw[40];
  // The raw field is 32 bytes: "RACK7" (5) plus 27 blanks. The 40-byte buffer leaves room for the
  // terminator.
  ASSERT_EQ(getSimNickName(&jbod, 1, &id, raw, sizeof raw), 0);
  EXPECT_EQ(std::string(raw), "RACK7" + std::string(27, ' ')) << "the SIM pads with blanks";
}

TEST_F(MaintenanceTest, NicknameForAnotherSubenclosureIsRefused) {
  DeviceHandle dh = handleAt(8);
  // The request names a subenclosure the SIM does not have, so it gets CHECK CONDITION and the
  // stored nickname stays as the rig set it.
  EXPECT_EQ(sendNicknamePage(&dh, 0x10, "OTHER", 5, 1), SEND_CHECK_CONDITION);
  char name[33];
  ASSERT_EQ(readSimNickName(&jbod, 0, nullptr, name), 0);
  EXPECT_STREQ(name, "rack1-top");
}

// --- Download microcode -----------------------------------------------------------

TEST_F(MaintenanceTest, SimDownloadReportsProgressThenTheScriptedStatuses) {
  // A 10000-byte image is sent in three pieces at offsets 0, 4096 and 8192: 4096 + 4096 + 1808 =
  // 10000.
  std::vector<u8> image(10000, 0x5A);
  DeviceHandle sim0 = handleAt(8);
  EXPECT_EQ(getSimMicrocodeStatus(&sim0), 0x00) << "nothing in progress";
  const u32 pieces[][2] = {{0, 4096}, {4096, 4096}, {8192, 1808}};
  for (const auto& p : pieces) {
    // Before the first piece the status reads 0x00. Before each later piece a download is under
    // way and it reads 0x01.
    EXPECT_EQ(getSimMicrocodeStatus(&sim0), p[0] == 0 ? 0x00 : 0x01);
    // Mode 7 and buffer 1, then this piece's offset and the 10000-byte total.
    ASSERT_EQ(sendSimMicrocode(&sim0, image.data() + p[0], p[1], 7, 1, 0, p[0], 10000), SEND_OK);
  }
  nlohmann::json m = target("e.sim0")["microcode"];
  EXPECT_EQ(m["received"], 10000);
  EXPECT_EQ(m["bufferId"], 1);
  // The rig's microcodeStatus [18, 18, 16] is 0x12, 0x12, 0x10 in hex. Once the script is used up,
  // its last value 0x10 keeps being reported.
  for (int expected : {0x12, 0x12, 0x10, 0x10}) EXPECT_EQ(getSimMicrocodeStatus(&sim0), expected);

  // Without a script the SIM is busy for 30 s of virtual time, then reports
  // "complete" until it restarts (10 s later, for 20 s), then nothing in progress.
  DeviceHandle sim1 = handleAt(9);
  // A single 100-byte piece completes the image. SIM 1 has no script, so it follows the timed
  // sequence described above.
  ASSERT_EQ(sendSimMicrocode(&sim1, image.data(), 100, 7, 1, 0, 0, 100), SEND_OK);
  EXPECT_EQ(getSimMicrocodeStatus(&sim1), 0x12);
  // At 29999 ms the SIM is still busy. The next 1 ms reaches the 30 s edge, where it turns to
  // 0x11: 0x12 up to 30 s, 0x11 to 40 s, 0x80 to 60 s, then 0x00.
  emu_->advanceMs(29999);
  EXPECT_EQ(getSimMicrocodeStatus(&sim1), 0x12);
  emu_->advanceMs(1);
  EXPECT_EQ(getSimMicrocodeStatus(&sim1), 0x11);
  emu_->advanceMs(10000);
  EXPECT_EQ(getSimMicrocodeStatus(&sim1), 0x80) << "restarting: the SIM does not answer";
  emu_->advanceMs(20000);
  EXPECT_EQ(getSimMicrocodeStatus(&sim1), 0x00);
}

// Each model's SIMs take their own mode and buffers; anything else is refused (0xF1).
TEST_F(MaintenanceTest, SimRefusesAModeOrBufferNotForItsModel) {
  std::vector<u8> image(100, 0x5A);
  DeviceHandle sim1 = handleAt(9);
  // Each pair is {mode, buffer}. SCOPED_TRACE shows mode * 256 + buffer, so {7, 2} is traced as
  // 1794.
  const u8 refused[][2] = {{6, 1}, {7, 2}, {7, 5}, {0x0E, 1}};
  for (const auto& r : refused) {
    SCOPED_TRACE(int(r[0]) * 256 + r[1]);
    EXPECT_EQ(sendSimMicrocode(&sim1, image.data(), 100, r[0], r[1], 0, 0, 100), SEND_CHECK_CONDITION);
    // After each refused request the status reads 0xF1 rather than staying at its earlier value.
    EXPECT_EQ(getSimMicrocodeStatus(&sim1), 0xF1);
  }
  EXPECT_EQ(sendSimMicrocode(&sim1, image.data(), 100, 7, 0, 0, 0, 100), SEND_OK) << "one board";
}

TEST_F(MaintenanceTest, SimDownloadPieceOutOfOrderDiscardsTheImage) {
  std::vector<u8> image(10000, 0x5A);
  DeviceHandle sim0 = handleAt(8);
  // The first 4096 bytes of 10000 are taken. The next piece at 8192 skips 4096, so it is refused
  // and the SIM reports 0x80.
  ASSERT_EQ(sendSimMicrocode(&sim0, image.data(), 4096, 7, 1, 0, 0, 10000), SEND_OK);
  EXPECT_EQ(sendSimMicrocode(&sim0, image.data(), 1808, 7, 1, 0, 8192, 10000), SEND_CHECK_CONDITION);
  EXPECT_EQ(getSimMicrocodeStatus(&sim0), 0x80);
  // Even the piece that would have followed, at 4096, is now refused.
  EXPECT_EQ(sendSimMicrocode(&sim0, image.data(), 4096, 7, 1, 0, 4096, 10000), SEND_CHECK_CONDITION)
      << "the discarded image takes no more pieces";
  // The piece starts the image over at 0, but its 4096 bytes exceed the declared 3000-byte total.
  EXPECT_EQ(sendSimMicrocode(&sim0, image.data(), 4096, 7, 1, 0, 0, 3000), SEND_CHECK_CONDITION)
      << "a piece beyond its image";
}

// --- String Out and extended control ------------------------------------------------

TEST_F(MaintenanceTest, ClockSetThroughStringOutIsReadBackByTheOtherSim) {
  // This setter returns 1 on success, while the readers here return 0.
  ASSERT_EQ(setTimeDefault(&jbod, 0, 2030, 5, 6, 7, 8, 9), 1);
  u8 bcd[6] = {};
  ASSERT_EQ(getTimeDefault(&jbod, 1, bcd), 0);
  // Six BCD bytes with a two-digit year: 2030 becomes 0x30, month 5 becomes 0x05, and so on.
  EXPECT_EQ(std::vector<u8>(bcd, bcd + 6), (std::vector<u8>{0x30, 0x05, 0x06, 0x07, 0x08, 0x09}));
  EXPECT_EQ(enclosure()["time"], "2030-05-06 07:08:09");
}

TEST_F(MaintenanceTest, StringOutCommandsChangeTheEnclosureState) {
  // Field 1 is module 0's serial number, in the String In record both SIMs read.
  ASSERT_EQ(writeFruField(&jbod, 1, 1, "SN-0001", 7), 1);
  EXPECT_EQ(enclosure()["fruIds"][3]["serial"], "SN-0001");
  // String In (page 0x1C) holds the serial at byte 144 in a 20-byte field: 7 characters padded
  // with 13 blanks.
  EXPECT_EQ(textAt(ask("e.sim0", rcvDiagCdb(0x1C, 4096)), 144, 20), "SN-0001" + std::string(13, ' '));
  EXPECT_EQ(writeFruField(&jbod, 1, 0x21, "SN-0001", 7), 0) << "a field of no FRU record";
  DeviceHandle sim1 = handleAt(9);
  // SIM 1's own address 500a0b8c44a0107e with the last byte changed from 0x7e to 0x7f.
  const u8 address[8] = {0x50, 0x0a, 0x0b, 0x8c, 0x44, 0xa0, 0x10, 0x7f};
  // String Out command 1 only records the address as pending, which is why String In at byte 240
  // still shows the old one.
  ASSERT_EQ(sendStringOutCommand(&sim1, 0x10, 1, address, 8), SEND_OK);
  EXPECT_EQ(enclosure()["simSasAddressPending"]["1"], "500a0b8c44a0107f");
  EXPECT_EQ(kiv::getBe64(&ask("e.sim1", rcvDiagCdb(0x1C, 4096))[240]), 0x500a0b8c44a0107eull)
      << "the address takes effect when the SIM restarts";
  // SIM 0 shuts SIM 1 down and enables it again: it restarts with the new address.
  DeviceHandle sim0 = handleAt(8);
  // Element 39 is SIM 1. Code 0x8003 with 0 and then 1 disables it and enables it again, and the
  // restart applies the pending address.
  for (u8 on : {0, 1}) ASSERT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 39, 0x8003, &on, 1), SEND_OK);
  EXPECT_EQ(enclosure()["simSasAddress"]["1"], "500a0b8c44a0107f");
  EXPECT_EQ(kiv::getBe64(&ask("e.sim1", rcvDiagCdb(0x1C, 4096))[240]), 0x500a0b8c44a0107full)
      << "String In reports the new address";
  // Byte 20 of SIM 0's page 0x0A is 8 + 8 + 4; it still holds SIM 0's own address.
  EXPECT_EQ(kiv::getBe64(&ask("e.sim0", rcvDiagCdb(0x0A, 4096))[8 + 8 + 4]), 0x500a0b8c44a0103eull)
      << "SIM 0 keeps its own";
  std::vector<u8> vpd80 = ask("e.sim1", inquiryCdb(0x80, 255));
  // VPD page 0x80 carries the unit serial from byte 4, as 16 upper-case hex digits.
  EXPECT_EQ(textAt(vpd80, 4, 16), "500A0B8C44A0107F") << "the unit serial is the new address";
  // String Out command 3 zeroes both PHY rows of SIM 1 only.
  ASSERT_EQ(sendStringOutCommand(&sim1, 0x10, 3, nullptr, 0), SEND_OK);
  EXPECT_EQ(enclosure()["simPhyCounters"][1], nlohmann::json::parse("[[0, 0, 0, 0], [0, 0, 0, 0]]"));
  EXPECT_EQ(enclosure()["simPhyCounters"][0], nlohmann::json::parse("[[5, 6, 7, 8], [1, 0, 0, 2]]"))
      << "SIM 0's expander keeps its counters";
  // Each request SIM 1 took is an entry of its log, until the log is cleared.
  EXPECT_EQ(enclosure()["systemLogs"][1]["next"], 4) << "the refused field write too";
  // SIM 0's log is copied whole so the check after the clear can show it untouched.
  nlohmann::json sim0Log = enclosure()["systemLogs"][0];
  // String Out command 40 clears SIM 1's log, so its next-entry index goes back to 0.
  ASSERT_EQ(sendStringOutCommand(&sim1, 0x10, 40, nullptr, 0), SEND_OK);
  EXPECT_EQ(enclosure()["systemLogs"][1]["next"], 0);
  EXPECT_EQ(enclosure()["systemLogs"][0], sim0Log) << "SIM 0 keeps its log";
  EXPECT_EQ(sendStringOutCommand(&sim1, 0x10, 0x55, nullptr, 0), SEND_CHECK_CONDITION) << "no such command";
  // The month byte is BCD 0x13, which is 13 and out of range.
  const u8 badTime[6] = {0x30, 0x13, 0x01, 0, 0, 0};
  EXPECT_EQ(sendStringOutCommand(&sim1, 0x10, 0x27, badTime, 6), SEND_CHECK_CONDITION) << "month 13";
}

TEST_F(MaintenanceTest, ExtendedControlIsReadInTheHeaderFormOfEachSim) {
  // The core picks the form from each SIM's platform revision.
  DeviceHandle sim0 = handleAt(8), sim1 = handleAt(9);
  // Code 0x9000 on element 40 writes the part number. Below, 0x9001 writes the one-byte revision
  // and 0x8001 the serial, whose trailing zero byte is not stored.
  const u8 part[4] = {'P', 'N', '-', '9'};
  ASSERT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 40, 0x9000, part, 4), SEND_OK);
  const u8 revision = 0x42;
  ASSERT_EQ(sendExtCtrlPage(&sim1, 0x10, 1, 40, 0x9001, &revision, 1), SEND_OK);
  const u8 serial[6] = {'S', 'N', '-', '4', '0', 0};
  ASSERT_EQ(sendExtCtrlPage(&sim1, 0x10, 1, 40, 0x8001, serial, 6), SEND_OK);
  const u8 off = 0;
  ASSERT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 7, 0x8003, &off, 1), SEND_OK);
  // Code 0x8004 with no data, sent to SIM 0, clears SIM 0's PHY counters, as the checks on the
  // snapshot e show.
  ASSERT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 38, 0x8004, nullptr, 0), SEND_OK);
  // e is a snapshot taken here, so the PHY counter checks further down see the state from before
  // the element 39 shutdown.
  nlohmann::json e = enclosure();
  // Element 40 is the midplane: its String In record, which both SIMs read.
  EXPECT_EQ(e["fruIds"][2]["partNumber"], "PN-9");
  EXPECT_EQ(e["fruIds"][2]["revision"], 0x42);
  EXPECT_EQ(e["fruIds"][2]["serial"], "SN-40");
  std::vector<u8> stringIn = ask("e.sim0", rcvDiagCdb(0x1C, 4096));
  // String In holds the midplane part number at byte 90 and its serial at byte 105.
  EXPECT_EQ(textAt(stringIn, 90, 4), "PN-9");
  EXPECT_EQ(textAt(stringIn, 105, 5), "SN-40");
  // Element 7 is disk slot 7 (empty): disabled, so switched off: DEVICE OFF
  // with DISABLED clear, as the status page shows.
  EXPECT_EQ(e["elements"]["slots"][7]["disabled"], true);
  std::vector<u8> status = ask("e.sim1", rcvDiagCdb(0x02, 4096));
  // 40 = 8 + 4 * (1 + 7): an 8-byte page header, then 4-byte elements, with the type's overall
  // element ahead of slot 0, so slot 7 is the eighth element after it.
  const size_t slot7 = 8 + 4 * (1 + 7);  // the slots are the first element type
  EXPECT_EQ(status[slot7] & 0x20, 0) << "DISABLED clear";
  EXPECT_EQ(status[slot7 + 3] & 0x10, 0x10) << "DEVICE OFF";
  const u8 on = 1;
  ASSERT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 7, 0x8003, &on, 1), SEND_OK);
  EXPECT_EQ(ask("e.sim1", rcvDiagCdb(0x02, 4096))[slot7 + 3] & 0x10, 0) << "switched on";
  // Element 39 is SIM 1: it shuts down and answers nothing until SIM 0
  // enables it again; elements past the slots and SIMs name nothing to enable.
  ASSERT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 39, 0x8003, &off, 1), SEND_OK);
  EXPECT_EQ(enclosure()["elements"]["controllers"][1]["disabled"], true);
  // The shut-down SIM fails at the transport (SEND_FAILED) rather than answering CHECK CONDITION.
  EXPECT_EQ(sendExtCtrlPage110(&sim1, 0x10, 1, 40, 0x9001, &revision, 1), SEND_FAILED) << "shut down";
  ASSERT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 39, 0x8003, &on, 1), SEND_OK);
  EXPECT_EQ(enclosure()["elements"]["controllers"][1]["disabled"], false);
  // Element 60 lies past the slots and SIMs, so there is nothing to switch.
  EXPECT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 60, 0x8003, &off, 1), SEND_CHECK_CONDITION);
  EXPECT_EQ(sendExtCtrlPage(&sim0, 0x10, 1, 41, 0x9000, part, 4), SEND_CHECK_CONDITION) << "no FRU record";
  EXPECT_EQ(e["simPhyCounters"][0], nlohmann::json::parse("[[0, 0, 0, 0], [0, 0, 0, 0]]"));
  EXPECT_EQ(e["simPhyCounters"][1], nlohmann::json::parse("[[5, 6, 7, 8], [1, 0, 0, 2]]"));
  // Byte 8 of page 0x1D, SIM 0's PHY page, reads 0 after the clear.
  EXPECT_EQ(kiv::getBe32(&ask("e.sim0", rcvDiagCdb(0x1D, 4096))[8]), 0u) << "the PHY page reads the cleared counters";

  // The older SIM takes the 12-byte form too, in which the drivers always
  // send the clock and the maintenance requests.
  const u8 time[6] = {0x27, 0x01, 0x02, 0x03, 0x04, 0x05};
  // SIM 1 (revision 105) normally gets the 10-byte header, but it takes the 12-byte form as well.
  // Code 0x8002 sets the clock from BCD: 0x27 becomes 2027.
  ASSERT_EQ(sendExtCtrlPage110(&sim1, 0x10, 1, 38, 0x8002, time, 6), SEND_OK);
  EXPECT_EQ(enclosure()["time"], "2027-01-02 03:04:05");
  // The revision written through the 12-byte form replaces the 0x42 set earlier.
  ASSERT_EQ(sendExtCtrlPage110(&sim1, 0x10, 1, 40, 0x9001, &off, 1), SEND_OK);
  EXPECT_EQ(enclosure()["fruIds"][2]["revision"], 0);
  const u8 later[6] = {0x28, 0x01, 0x02, 0x03, 0x04, 0x05};
  ASSERT_EQ(sendExtCtrlPage110(&sim0, 0x10, 1, 38, 0x8002, later, 6), SEND_OK);
  EXPECT_EQ(enclosure()["time"], "2028-01-02 03:04:05");
  // 0x7777 is not a known code, so it is refused.
  EXPECT_EQ(sendExtCtrlPage110(&sim0, 0x10, 1, 40, 0x7777, nullptr, 0), SEND_CHECK_CONDITION);
  EXPECT_EQ(sendExtCtrlPage110(&sim0, 0x10, 1, 40, 0x8000, part, 4), SEND_CHECK_CONDITION)
      << "a SAS address names a SIM element";
}

// --- Disks ------------------------------------------------------------------------

TEST_F(MaintenanceTest, DiskTakesFirmwareInOrderedPiecesOrWhole) {
  // Only the device handle is set; the rest of the record stays zero.
  DiskRecord disk{};
  disk.devHandle = handleAt(10);
  std::vector<u8> image(10000, 0xA5);
  // Three pieces at 0, 4096 and 8192; the last is 1808 bytes, for 10000 in all.
  for (u32 offset : {0u, 4096u, 8192u}) {
    u32 n = offset == 8192 ? 1808 : 4096;
    ASSERT_EQ(sendDiskMicrocodePiece(&disk, image.data() + offset, n, offset, 10000), SEND_OK);
  }
  EXPECT_EQ(target("sas")["firmware"]["received"], 10000);
  EXPECT_EQ(target("sas")["firmware"]["lastMode"], 7);
  // All 10000 bytes are already in, so a piece at 4096 does not follow the data received and is
  // refused.
  EXPECT_EQ(sendDiskMicrocodePiece(&disk, image.data(), 4096, 4096, 10000), SEND_CHECK_CONDITION)
      << "a piece that does not follow";

  // Two pieces, 4096 + 5904 = 10000, make one whole image. The saved state counts 1 image and
  // records mode 5 instead of the 7 of the piecewise path.
  ASSERT_EQ(sendDiskMicrocodeImage(&disk, image.data(), 4096, 0, 10000), 0);
  ASSERT_EQ(sendDiskMicrocodeImage(&disk, image.data() + 4096, 5904, 4096, 10000), SEND_OK);
  EXPECT_EQ(target("sas")["firmware"]["images"], 1);
  EXPECT_EQ(target("sas")["firmware"]["lastMode"], 5);
}

TEST_F(MaintenanceTest, GrownDefectsOfSasAndSataDisks) {
  // A model row that lists the two disks in slots 0 and 1.
  static DiskRecord slots[2];
  slots[0] = DiskRecord{};
  slots[1] = DiskRecord{};
  slots[0].devHandle = handleAt(10);
  slots[1].devHandle = handleAt(11);
  slots[1].flags = DISK_SATA;
  // The global product row and count are saved and restored around the override. Only EXPECTs run
  // in between, so the restore always runs.
  ProductDesc saved = product[0];
  int savedCount = g_product_init_count;
  product[0] = ProductDesc{};
  product[0].getDiskRecord = [](JbodRecord*, int, int i) -> DiskRecord* { return i >= 0 && i < 2 ? &slots[i] : nullptr; };
  g_product_init_count = 1;
  jbod.productIndex = 0;
  // The SAS disk's 3 grown defects at 8 bytes each give 24 bytes.
  EXPECT_EQ(getGlistCount(&jbod, 0, 0), 3 * 8) << "list length in bytes";
  // The SATA disk's 2 grown defects show up as a count of entries, not bytes.
  EXPECT_EQ(getGlistCount(&jbod, 0, 1), 2) << "non-zero SMART log entries";
  product[0] = saved;
  g_product_init_count = savedCount;

  DeviceHandle sas = handleAt(10);
  std::vector<u8> buf(1032);
  u32 len = u32(buf.size());
  ASSERT_EQ(readDefectData12Command(&sas, 1, 3, buf.data(), &len), SEND_OK);
  // The list length sits in bytes 4 to 7: 24 = 3 entries of 8 bytes.
  EXPECT_EQ(kiv::getBe32(&buf[4]), 24u);
  EXPECT_EQ(buf[1], 0x0B);
  // len is reset before each call because each call writes back the length it returned.
  len = u32(buf.size());
  ASSERT_EQ(readDefectData10Command(&sas, 2, 3, buf.data(), &len), SEND_OK);
  EXPECT_EQ(kiv::getBe16(&buf[2]), 0u) << "the primary list is empty";
  DeviceHandle sata = handleAt(11);
  len = u32(buf.size());
  EXPECT_EQ(sendSATSMARTReadLogCommand(&sata, 2, 0xA9, buf.data(), &len), SEND_CHECK_CONDITION)
      << "another log";
}

}  // namespace
}  // namespace kiv::emu::test
