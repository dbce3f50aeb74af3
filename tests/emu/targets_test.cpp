// What every emulated target answers: INQUIRY, VPD pages, READ CAPACITY,
// allocation lengths, and ILLEGAL REQUEST for the rest.
#include "emu_fixture.h"
#include "platform/bytes.h"

namespace kiv::emu::test {
namespace {

using TargetTest = EmuTest;

// Byte 0's low five bits are the peripheral device type, 0x0D being an enclosure services device;
// vendor sits at 8 to 15 and revision at 32 to 35, and from 36 on the data is vendor specific.
TEST_F(TargetTest, SimInquiryCarriesMirqAndPlatformRevision) {
  install();
  std::vector<u8> inq = ask("e.sim1", inquiryCdb(-1, 64));
  ASSERT_EQ(inq.size(), 64u);
  EXPECT_EQ(inq[0] & 0x1F, 0x0D);
  EXPECT_EQ(std::string(inq.begin() + 8, inq.begin() + 16), "ZOL     ");
  EXPECT_EQ(std::string(inq.begin() + 32, inq.begin() + 36), "0206");
  EXPECT_EQ(std::string(inq.begin() + 36, inq.begin() + 40), "MIRQ");
  EXPECT_EQ(getBe16(&inq[42]), 106);
}

// Each case moves the least of the allocation length, the buffer and the whole answer: allocation
// 512 and buffer 20 against a 96-byte answer moves 20.
TEST_F(TargetTest, AllocationLengthLimitsWhatMoves) {
  install();
  struct Case {
    const char* id;
    std::vector<u8> cdb;
    u32 buffer;
    size_t moved;
  } cases[] = {
      {"a", inquiryCdb(-1, 36), 512, 36},             // the allocation length
      {"a", inquiryCdb(-1, 512), 20, 20},             // the buffer
      {"a", inquiryCdb(-1, 512), 512, 96},            // the response
      {"e.sim0", rcvDiagCdb(0x01, 8), 4096, 8},       // a page header only
      {"a", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 512, 12},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.id, c.cdb, c.buffer).size(), c.moved) << c.id;
}

// Page 0x83 is read on both paths because only the target port designator changes with the path.
TEST_F(TargetTest, VpdPagesNameSerialAndNaaPerPath) {
  install();
  std::vector<u8> p0 = ask("a", inquiryCdb(0x00, 255));
  EXPECT_EQ(std::vector<u8>(p0.begin() + 4, p0.end()), (std::vector<u8>{0x00, 0x80, 0x83}));
  std::vector<u8> sn = ask("a", inquiryCdb(0x80, 255));
  EXPECT_EQ(std::string(sn.begin() + 4, sn.end()), "S0V1A2B3");
  for (int path : {0, 1}) {
    std::vector<u8> id = ask("a", inquiryCdb(0x83, 255), 255, path);
    // LU name, then the target port with PIV, association 1, type NAA.
    ASSERT_GE(id.size(), 28u);
    // The first descriptor starts at 4, so its NAA designator is at 8 to 15; the second starts at
    // 16, with header byte 1 at 17 and designator at 20 to 27, hence at least 28 bytes. Path 0
    // gives ...2221 and path 1 gives ...2222.
    EXPECT_EQ(getBe64(&id[8]), 0x5000c50011112220ull);
    EXPECT_EQ(id[17], 0x93);
    EXPECT_EQ(getBe64(&id[20]), 0x5000c50011112221ull + u64(path));
  }
  std::vector<u8> sim = ask("e.sim0", inquiryCdb(0x83, 255));
  EXPECT_EQ(sim[17], 0x13);  // a SIM names its port without PIV
  EXPECT_EQ(getBe64(&sim[20]), 0x5001e67700aa203full);
}

// 0x93 is an NAA target port designator with PIV and 0x90 the same as vendor specific; with none,
// the LU name (0x03) is followed straight by the relative target port (0x94).
TEST_F(TargetTest, RigChoosesHowADiskNamesItsTargetPort) {
  struct Case {
    const char* portIdentifier;
    std::vector<u8> headers;  // designator header byte 1 of each descriptor
  } cases[] = {{"naa", {0x03, 0x93, 0x94}}, {"vendor", {0x03, 0x90, 0x94}}, {"none", {0x03, 0x94}}};
  for (const auto& c : cases) {
    std::string rig = kSmallRig;
    // If kSmallRig lacked this serial text, find would give npos and insert would throw
    // std::out_of_range.
    rig.insert(rig.find("\"serial\": \"S0V1A2B3\""),
               std::string("\"portIdentifier\": \"") + c.portIdentifier + "\", ");
    install(rig);
    std::vector<u8> id = ask("a", inquiryCdb(0x83, 255));
    std::vector<u8> headers;
    // Each descriptor is a 4-byte header plus the length in its byte 3, so one at 4 with length 8
    // is followed by one at 16.
    for (size_t at = 4; at + 4 <= id.size(); at += 4 + id[at + 3]) headers.push_back(id[at + 1]);
    EXPECT_EQ(headers, c.headers) << c.portIdentifier;
  }
}

// READ CAPACITY(10) answers 0xFFFFFFFF when the last LBA needs more than 32 bits; both forms give
// the last LBA, one less than the block count, so 23437770751 means 23437770752 blocks.
TEST_F(TargetTest, ReadCapacityTenPointsBigDisksToSixteen) {
  install();
  std::vector<u8> cap10 = ask("big", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(getBe32(&cap10[0]), 0xFFFFFFFFu);
  EXPECT_EQ(getBe32(&cap10[4]), 4096u);
  std::vector<u8> cap16 = ask("big", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0});
  EXPECT_EQ(getBe64(&cap16[0]), 23437770751ull);
  EXPECT_EQ(getBe32(&cap16[8]), 4096u);
  std::vector<u8> small = ask("a", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(getBe32(&small[0]), 1172123567u);
}

// Each case must end in CHECK CONDITION (0x02) with fixed sense whose key is ILLEGAL REQUEST
// (0x05) and whose ASC is 0x20 for an opcode the target refuses or 0x24 for a bad CDB field.
TEST_F(TargetTest, UnsupportedRequestsAnswerIllegalRequest) {
  Emulator& emu = install();
  struct Case {
    const char* id;
    std::vector<u8> cdb;
    u8 asc;
  } cases[] = {
      {"a", {0x3C, 0x02, 0, 0, 0, 0, 0, 0, 64, 0}, 0x20},        // READ BUFFER: not an opcode of a disk here
      {"e.sim0", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x20},       // a SIM has no capacity
      {"a", rcvDiagCdb(0x01, 64), 0x20},                         // a disk has no SES pages
      {"a", inquiryCdb(0x99, 64), 0x24},                         // unknown VPD page
      {"e.sim0", rcvDiagCdb(0x55, 64), 0x24},                    // unknown diagnostic page
      {"a", {0x12, 0, 0x80, 0, 64, 0}, 0x24},                    // page without EVPD
      {"a", {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 0x24},  // other service action
      {"a", {0x25, 0, 0, 0, 0}, 0x24},                           // CDB too short for its group
  };
  for (const auto& c : cases) {
    std::vector<u8> buf(64);
    // execute is called directly, not through ask, so status and sense can be read; opcode 0x25 is
    // in group 1, which needs 10 bytes, so the 5-byte case fails.
    Outcome o = emu.execute(*emu.findTarget(c.id), 0, c.cdb.data(), u8(c.cdb.size()), SCSI_IOCTL_DATA_IN,
                            buf.data(), 64);
    ASSERT_EQ(o.status, 0x02) << c.id;
    ASSERT_GE(o.sense.size(), 14u);
    EXPECT_EQ(o.sense[0], 0x70);
    EXPECT_EQ(o.sense[2], 0x05) << c.id;
    EXPECT_EQ(o.sense[12], c.asc) << c.id;
    EXPECT_EQ(o.transferred, 0u);
  }
}

// REQUEST SENSE gets 18 bytes of fixed sense with key 0 (NO SENSE); setting DESC, byte 1 bit 0,
// asks for descriptor format, 0x72.
TEST_F(TargetTest, TestUnitReadyAndRequestSenseReportNothingPending) {
  install();
  EXPECT_TRUE(ask("a", {0x00, 0, 0, 0, 0, 0}).empty());
  std::vector<u8> sense = ask("a", {0x03, 0, 0, 0, 252, 0});
  ASSERT_EQ(sense.size(), 18u);
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0x00);
  EXPECT_EQ(ask("a", {0x03, 1, 0, 0, 252, 0})[0], 0x72);
}

// Each run reinstalls and resets the emulator, so equal bytes show these answers do not change
// between installs.
TEST_F(TargetTest, SameRigAndCommandsGiveTheSameBytes) {
  std::vector<std::vector<u8>> runs[2];
  for (auto& run : runs) {
    install();
    emu_->reset();
    for (const char* id : {"e.sim0", "e.sim1"})
      for (u8 page : {0x00, 0x01}) run.push_back(ask(id, rcvDiagCdb(page, 4096)));
    for (const char* id : {"a", "big", "c"})
      for (int page : {-1, 0x00, 0x80, 0x83}) run.push_back(ask(id, inquiryCdb(page, 255)));
  }
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
}  // namespace kiv::emu::test
