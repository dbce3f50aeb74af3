// Element decoders, firmware pieces and staging, FRU field writers,
// grown defects, nicknames and the PHY counter limit.
#include <cstring>
#include <string>

#include "capture_stdout.h"
#include "core/send/scsi_commands.h"
#include "defaults_fixture.h"

using namespace defaultstest;

// --- Decoders ----------------------------------------------------------------------

TEST(ElementDecoders, FruStatusOfElementWords) {
  // word is a raw element status word. fru is what the SIM, fan and generic decoders must return,
  // and ps is what the power-supply decoder must return.
  struct Case {
    u32 word;
    int fru, ps;
  };
  // Only the low 4 bits choose the status. The AC FAIL bit (0x02000000) turns a supply FAILED only
  // when its code is OK (1) or unsupported (0); absent, warning, failed and denied codes win over
  // it. 0xFDFFFF01 sets every other bit and still decodes NORMAL.
  const Case cases[] = {
      {0x00000001, STATUS_NORMAL, STATUS_NORMAL},
      {0x00000002, STATUS_CRITICAL, STATUS_CRITICAL},
      {0x00000003, STATUS_WARNING, STATUS_WARNING},
      {0x00000005, STATUS_UNINSTALLED, STATUS_UNINSTALLED},
      {0x00000007, STATUS_FAILED, STATUS_FAILED},
      {0x00000000, STATUS_NORMAL, STATUS_NORMAL},            // unsupported
      {0x00000004, STATUS_FAILED, STATUS_FAILED},            // unrecoverable: worse than critical
      {0x00000006, STATUS_WARNING, STATUS_WARNING},          // unknown
      {0x00000008, STATUS_ACCESS_DENIED, STATUS_ACCESS_DENIED},
      {0x00000009, STATUS_WARNING, STATUS_WARNING},          // reserved codes 9..15
      {0x0000000C, STATUS_WARNING, STATUS_WARNING},
      {0x0000000F, STATUS_WARNING, STATUS_WARNING},
      {0x000000F5, STATUS_UNINSTALLED, STATUS_UNINSTALLED},  // only the low 4 bits are the code
      {0x000000F4, STATUS_FAILED, STATUS_FAILED},
      {0x02000001, STATUS_NORMAL, STATUS_FAILED},            // AC FAIL on an OK supply
      {0x02000000, STATUS_NORMAL, STATUS_FAILED},            // and on an unsupported one
      {0x02000005, STATUS_UNINSTALLED, STATUS_UNINSTALLED},  // an absent supply stays absent
      {0x02000003, STATUS_WARNING, STATUS_WARNING},
      {0x02000004, STATUS_FAILED, STATUS_FAILED},
      {0x02000006, STATUS_WARNING, STATUS_WARNING},
      {0x02000008, STATUS_ACCESS_DENIED, STATUS_ACCESS_DENIED},
      {0xFDFFFF01, STATUS_NORMAL, STATUS_NORMAL},            // every bit but AC FAIL
      {0xFDFFFF04, STATUS_FAILED, STATUS_FAILED},
  };
  // The generic, SIM and fan decoders must agree on every word. Only the supply decoder differs,
  // and only through AC FAIL.
  for (const Case& c : cases) {
    EXPECT_EQ(elementStatusToFruStatus(&c.word), c.fru) << std::hex << c.word;
    EXPECT_EQ(simElementStatus(&c.word), c.fru) << std::hex << c.word;
    EXPECT_EQ(fanElementStatus(&c.word), c.fru) << std::hex << c.word;
    EXPECT_EQ(psElementStatus(&c.word), c.ps) << std::hex << c.word;
  }
}

TEST(ElementDecoders, SensorStatusOfTemperatureAndVoltageWords) {
  // temp and volt are the expected results of the temperature and voltage decoders for the same
  // word.
  struct Case {
    u32 word;
    u8 temp, volt;
  };
  // Temperature flags sit in bits 24..27 and voltage flags in bits 8..11. The failure flags count
  // only with code 2 and the warning flags only with code 3, so 0x0F000003 yields warnings alone.
  // Setting both flags of a kind gives 3 for failures and 6 for warnings. Codes 1 and 7 ignore
  // every flag.
  const Case cases[] = {
      {0x08000002, SENSOR_OVER_FAIL, SENSOR_NONE},   // OT FAILURE
      {0x02000002, SENSOR_UNDER_FAIL, SENSOR_NONE},  // UT FAILURE
      {0x0A000002, 3, SENSOR_NONE},                  // both failures
      {0x04000003, SENSOR_OVER_WARN, SENSOR_NONE},
      {0x01000003, SENSOR_UNDER_WARN, SENSOR_NONE},
      {0x05000003, 6, SENSOR_NONE},                  // both warnings
      {0x0F000001, SENSOR_NONE, SENSOR_NONE},        // flags without a matching code
      {0x0F000003, 6, SENSOR_NONE},                  // failure bits do not count as warnings
      {0x00000202, SENSOR_NONE, SENSOR_OVER_FAIL},   // CRIT OVER
      {0x00000102, SENSOR_NONE, SENSOR_UNDER_FAIL},  // CRIT UNDER
      {0x00000302, SENSOR_NONE, 3},
      {0x00000803, SENSOR_NONE, SENSOR_OVER_WARN},   // WARN OVER
      {0x00000403, SENSOR_NONE, SENSOR_UNDER_WARN},  // WARN UNDER
      {0x00000C03, SENSOR_NONE, 6},
      {0x00000F07, SENSOR_NONE, SENSOR_NONE},
  };
  // Each word goes through both decoders, so temperature bits must never show in the voltage
  // result, and the reverse.
  for (const Case& c : cases) {
    EXPECT_EQ(tempSensorStatus(&c.word), c.temp) << std::hex << c.word;
    EXPECT_EQ(voltSensorStatus(&c.word), c.volt) << std::hex << c.word;
  }
}

// --- SIM firmware -------------------------------------------------------------------

class FirmwareTest : public DefaultsTest {
 protected:
  void TearDown() override {
    // Single-board mode and the trace flag are globals that tests switch on. They are reset here
    // so they cannot leak into later tests.
    setSingleBoardFWUpdate(0);
    g_traceSingleBoardPieces = false;
    // Leave no staged image behind for the next test.
    u8 byte = 0;
    stageMicrocodeImage(&disk.devHandle, &byte, 0, 0, 0);
    DefaultsTest::TearDown();
  }
  void SetUp() override {
    DefaultsTest::SetUp();
    // The disk record borrows SIM 0's handle, so every command the tests send lands in dev[0]'s
    // log.
    disk.devHandle = jbod->sim[0].devHandle;
    // checkDiskNaa compares the disk's identification page against these two words.
    disk.NAA[0] = 0x11223344;
    disk.NAA[1] = 0x55667788;
    // The 10000-byte image splits as 4096 + 4096 + 1808. The byte pattern i*7+1 makes any
    // misplaced or lost byte show up when dataOut is compared with the image.
    image.resize(10000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 7 + 1);
  }
  size_t sent() const { return dev[0]->log.size(); }

  DiskRecord disk{};
  std::vector<u8> image;
};

// Arguments are: piece, length 4, 0x0E, the normal buffer id 0x01, the alternate id 0x02, offset
// 8192 and total 20000.
TEST_F(FirmwareTest, SimPieceGoesToTheAlternateBufferOnlyForASingleBoard) {
  const u8 piece[4] = {1, 2, 3, 4};
  EXPECT_EQ(sendSimMicrocode(&disk.devHandle, piece, 4, 0x0E, 0x01, 0x02, 8192, 20000), 0);
  const auto& page = dev[0]->log.back().dataOut;
  // The page is a 24-byte header plus the 4 data bytes. Bytes 12..15 hold the offset, 16..19 the
  // total, 20..23 the piece length, and the data starts at byte 24.
  ASSERT_EQ(page.size(), 28u);
  EXPECT_EQ(dev[0]->log.back().cdb[1], 0x10);
  EXPECT_EQ(page[0], 0x0E);
  EXPECT_EQ(page[8], 0x0E) << "mode";
  EXPECT_EQ(page[11], 0x01) << "buffer id";
  EXPECT_EQ(kiv::getBe32(&page[12]), 8192u);
  EXPECT_EQ(kiv::getBe32(&page[16]), 20000u);
  EXPECT_EQ(kiv::getBe32(&page[20]), 4u);
  EXPECT_EQ(std::memcmp(&page[24], piece, 4), 0);

  // Once single-board mode is on, byte 11 carries the alternate buffer id (0x02) instead of 0x01.
  setSingleBoardFWUpdate(1);
  EXPECT_EQ(g_singleBoardFwUpdate, 1);
  sendSimMicrocode(&disk.devHandle, piece, 4, 0x0E, 0x01, 0x02, 0, 4);
  EXPECT_EQ(dev[0]->log.back().dataOut[11], 0x02);
}

// The Java library's build names each single-board piece at level 3; the
// console's does not.
TEST_F(FirmwareTest, SingleBoardPieceIsTracedOnlyWhenTheBuildAsksForIt) {
  const u8 piece[4] = {1, 2, 3, 4};
  struct Case {
    int singleBoard;
    bool trace;
    bool expectText;
  };
  // The text must appear only when single-board mode and tracing are both on. Tracing alone, with
  // mode 0, prints nothing.
  for (Case c : {Case{1, true, true}, Case{1, false, false}, Case{0, true, false}}) {
    setSingleBoardFWUpdate(c.singleBoard);
    g_traceSingleBoardPieces = c.trace;
    std::string out = captured(3, [&] { sendSimMicrocode(&disk.devHandle, piece, 4, 0x0E, 1, 2, 0, 4); });
    EXPECT_EQ(out.find("Update single board.\n") != std::string::npos, c.expectText)
        << "single board " << c.singleBoard << ", trace " << c.trace << ": " << out;
  }
}

TEST_F(FirmwareTest, SimDownloadStatusIsByteTenOr0x80) {
  // The answer must be at least 11 bytes for byte 10, the status, to be read.
  std::vector<u8> page(16, 0);
  page[0] = 0x0E;
  page[10] = 0x12;
  answer(0, page);
  EXPECT_EQ(getSimMicrocodeStatus(&disk.devHandle), 0x12);
  EXPECT_EQ(dev[0]->log.back().cdb[2], 0x0E);
  // A transport failure and a page that ends before byte 10 both report 0x80.
  fail(0);
  EXPECT_EQ(getSimMicrocodeStatus(&disk.devHandle), 0x80);
  answer(0, std::vector<u8>(10, 0));  // ends before the status byte
  EXPECT_EQ(getSimMicrocodeStatus(&disk.devHandle), 0x80);
}

// --- Disk firmware --------------------------------------------------------------------

TEST_F(FirmwareTest, DiskPiecesUseWriteBufferMode7AndWaitAfterALostLastPiece) {
  // WRITE BUFFER mode 7 sends one piece. The piece length goes in cdb bytes 6..8 and its offset in
  // bytes 3..5.
  EXPECT_EQ(sendDiskMicrocodePiece(&disk, image.data(), 4096, 0, 10000), 0);
  const auto& cdb = dev[0]->log.back().cdb;
  EXPECT_EQ(cdb[0], 0x3B);
  EXPECT_EQ(cdb[1], 7);
  EXPECT_EQ(cdb[2], 0);
  EXPECT_EQ(kiv::getBe24(&cdb[6]), 4096u);

  struct Case {
    u32 offset, len;
    int result;
  };
  // A lost middle piece is SEND_FAILED. A lost last piece (8192 + 1808 = 10000, the total) returns
  // DISK_PIECE_WAIT instead.
  const Case failures[] = {{4096, 4096, SEND_FAILED}, {8192, 1808, DISK_PIECE_WAIT}};
  for (const Case& c : failures) {
    fail(0);
    EXPECT_EQ(sendDiskMicrocodePiece(&disk, image.data() + c.offset, c.len, c.offset, 10000), c.result)
        << "offset " << c.offset;
    EXPECT_EQ(kiv::getBe24(&dev[0]->log.back().cdb[3]), c.offset);
  }

  size_t before = sent();
  // 8192 + 4096 = 12288 passes the 10000-byte total, so the piece is refused before anything is
  // sent.
  EXPECT_EQ(sendDiskMicrocodePiece(&disk, image.data(), 4096, 8192, 10000), SEND_FAILED)
      << "a piece beyond the image";
  EXPECT_EQ(sent(), before);
}

TEST_F(FirmwareTest, WholeImageIsSentOnceWithItsLastPiece) {
  // sendDiskMicrocodeImage only stages pieces until offset + length reaches the total. The last
  // piece then sends the whole image in one mode 5 command at offset 0, and the staged image is
  // cleared.
  EXPECT_EQ(sendDiskMicrocodeImage(&disk, image.data(), 4096, 0, 10000), 0);
  EXPECT_EQ(isMicrocodeImageStaged(), 1);
  EXPECT_EQ(sendDiskMicrocodeImage(&disk, image.data() + 4096, 4096, 4096, 10000), 0);
  EXPECT_EQ(sent(), 0u) << "nothing goes out before the image is complete";
  EXPECT_EQ(sendDiskMicrocodeImage(&disk, image.data() + 8192, 1808, 8192, 10000), 0);
  ASSERT_EQ(sent(), 1u);
  const auto& request = dev[0]->log.back();
  EXPECT_EQ(request.cdb[0], 0x3B);
  EXPECT_EQ(request.cdb[1], 5);
  EXPECT_EQ(kiv::getBe24(&request.cdb[3]), 0u);
  EXPECT_EQ(kiv::getBe24(&request.cdb[6]), 10000u);
  EXPECT_EQ(request.dataOut, image);
  EXPECT_EQ(isMicrocodeImageStaged(), 0);
}

TEST_F(FirmwareTest, StagingRefusesPiecesOutsideOrOutOfOrderAndKeepsWhatArrived) {
  ASSERT_EQ(stageMicrocodeImage(&disk.devHandle, image.data(), 4096, 0, 10000), 0);
  struct Case {
    u32 len, offset, total;
    const char* what;
  };
  // Refusal rules, with one 4096-byte piece already staged: 8192 + 4096 passes 10000; offset 8192
  // skips the expected 4096; the total differs from the staged 10000; the length is zero; offset
  // 2048 overlaps bytes already held; and 0xFFFFFFFF + 4096 wraps in 32 bits.
  const Case refused[] = {
      {4096, 8192, 10000, "beyond the total"},
      {1808, 8192, 10000, "a gap"},
      {4096, 0x1000, 20000, "another total"},
      {0, 4096, 10000, "an empty piece"},
      {4096, 2048, 10000, "an overlap"},
      {0xFFFFFFFFu, 4096, 10000, "a length that wraps"},
  };
  for (const Case& c : refused)
    EXPECT_EQ(stageMicrocodeImage(&disk.devHandle, image.data(), c.len, c.offset, c.total), SEND_FAILED)
        << c.what;
  EXPECT_EQ(sent(), 0u);
  // The refusals left the first piece intact, so the two correct pieces still complete the image
  // and send it.
  EXPECT_EQ(stageMicrocodeImage(&disk.devHandle, image.data() + 4096, 4096, 4096, 10000), 0);
  EXPECT_EQ(stageMicrocodeImage(&disk.devHandle, image.data() + 8192, 1808, 8192, 10000), 0);
  ASSERT_EQ(sent(), 1u);
  EXPECT_EQ(dev[0]->log.back().dataOut, image) << "the refused pieces changed nothing";
}

TEST_F(FirmwareTest, StagingNeedsAStartAndATotalModeFiveCanCarry) {
  // An image must start at offset 0. A total of 0x1000000 does not fit the 24-bit length field of
  // mode 5, and a zero total is refused.
  EXPECT_EQ(stageMicrocodeImage(&disk.devHandle, image.data(), 4096, 4096, 10000), SEND_FAILED)
      << "no image started";
  EXPECT_EQ(stageMicrocodeImage(&disk.devHandle, image.data(), 16, 0, 0x1000000), SEND_FAILED);
  EXPECT_EQ(isMicrocodeImageStaged(), 0);
  EXPECT_EQ(stageMicrocodeImage(&disk.devHandle, image.data(), 0, 0, 0), SEND_FAILED);
  EXPECT_EQ(sent(), 0u);

  // A new start drops an unfinished image.
  ASSERT_EQ(stageMicrocodeImage(&disk.devHandle, image.data(), 4096, 0, 10000), 0);
  // Starting again at offset 0 with total 16 drops the unfinished 10000-byte image. The 16-byte
  // piece alone completes and sends the new image.
  ASSERT_EQ(stageMicrocodeImage(&disk.devHandle, image.data(), 16, 0, 16), 0);
  ASSERT_EQ(sent(), 1u);
  EXPECT_EQ(dev[0]->log.back().dataOut.size(), 16u);
}

TEST_F(FirmwareTest, LostImageMeansWaitButARefusedLastPieceStaysAFailure) {
  stageMicrocodeImage(&disk.devHandle, image.data(), 4096, 0, 10000);
  stageMicrocodeImage(&disk.devHandle, image.data() + 4096, 4096, 4096, 10000);
  // 8192 + 4096 passes the total, so the piece is refused and the staged pieces are kept.
  EXPECT_EQ(sendDiskMicrocodeImage(&disk, image.data(), 4096, 8192, 10000), SEND_FAILED)
      << "too long for the last piece";
  fail(0);
  // When the send of a complete image fails, the result is DISK_IMAGE_WAIT and the staged image is
  // discarded.
  EXPECT_EQ(sendDiskMicrocodeImage(&disk, image.data() + 8192, 1808, 8192, 10000), DISK_IMAGE_WAIT);
  EXPECT_EQ(isMicrocodeImageStaged(), 0);

  fail(0);
  EXPECT_EQ(stageMicrocodeImage(&disk.devHandle, image.data(), 100, 0, 100), SEND_FAILED)
      << "the plain staging reports the transport result";
}

TEST_F(FirmwareTest, DiskBehindTheRaidCardGetsTheImageThroughSat) {
  // With the handle on the RAID card, the image goes out through SAT commands instead of WRITE
  // BUFFER. The trace lines appear at level 3.
  disk.devHandle.onRaidCard = 1;
  std::string out = captured(3, [&] {
    EXPECT_EQ(sendDiskMicrocodeImage(&disk, image.data(), 4096, 0, 10000), 0);
    EXPECT_EQ(sendDiskMicrocodeImage(&disk, image.data() + 4096, 5904, 4096, 10000), 0);
  });
  EXPECT_NE(out.find("sendSATDownloadMicrocodeCommand2\n"), std::string::npos);
  EXPECT_NE(out.find("malloc s_image_buffer ok\n"), std::string::npos);
  // The 10000 bytes go out as 4096, 4096 and 1808-byte pieces, all with opcode 0x85. The third
  // command's data starts with the image's last 1808 bytes.
  ASSERT_EQ(sent(), 3u) << "4096-byte SAT pieces";
  for (const auto& r : dev[0]->log) EXPECT_EQ(r.cdb[0], 0x85);
  EXPECT_EQ(std::vector<u8>(dev[0]->log[2].dataOut.begin(), dev[0]->log[2].dataOut.begin() + 1808),
            std::vector<u8>(image.begin() + 8192, image.end()));
}

TEST_F(FirmwareTest, DiskNaaCheck) {
  // same copies the record's own NAA bytes. other differs in its last byte, enough for a mismatch.
  u8 same[8], other[8] = {0x50, 0, 0, 0, 0, 0, 0, 9};
  std::memcpy(same, disk.NAA, 8);
  answer(0, coretest::vpd83(0, {coretest::naaDescriptor(same)}));
  // Results: 0 when the NAA matches; 2 when it differs or the page has no designator; 1 when the
  // inquiry fails. The request asks for VPD page 0x83.
  EXPECT_EQ(checkDiskNaa(&disk), 0);
  EXPECT_EQ(dev[0]->log.back().cdb[2], 0x83);
  answer(0, coretest::vpd83(0, {coretest::naaDescriptor(other)}));
  EXPECT_EQ(checkDiskNaa(&disk), 2);
  answer(0, coretest::vpd83(0, {}));
  EXPECT_EQ(checkDiskNaa(&disk), 2);
  fail(0);
  EXPECT_EQ(checkDiskNaa(&disk), 1);
}

// --- FRU field writers ---------------------------------------------------------------

// A standard INQUIRY that reports platform revision `revision` ("MIRQ").
std::vector<u8> mirqInquiry(int revision) {
  // The standard inquiry is stretched to 44 bytes so the marker fits at bytes 36..39 and the
  // big-endian revision at bytes 42..43.
  std::vector<u8> d = coretest::standardInquiry(0x0D);
  d.resize(44, 0);
  std::memcpy(&d[36], "MIRQ", 4);
  kiv::putBe16(&d[42], static_cast<u32>(revision));
  return d;
}

TEST_F(DefaultsTest, FruFieldTakesTheExtendedPageWhenTheModelHasIt) {
  model.extCtrl = true;
  answer(0, mirqInquiry(100));
  // Two commands go out: the inquiry that reads the revision, then the page. With revision 100 the
  // header is 10 bytes and the text length byte counts the field id plus its text (1 + 8 = 9).
  EXPECT_EQ(writeFruField(jbod, 0, 0x21, "SN-12345", 8), 1);
  ASSERT_EQ(dev[0]->log.size(), 2u);
  const auto& page = dev[0]->log.back().dataOut;
  ASSERT_EQ(page.size(), 10u + 9u);
  EXPECT_EQ(page[0], 0x1B);
  EXPECT_EQ(kiv::getBe16(&page[4]), 1u);
  EXPECT_EQ(page[6], 38);
  EXPECT_EQ(kiv::getBe16(&page[7]), 0x8001u);
  EXPECT_EQ(page[9], 9);
  EXPECT_EQ(page[10], 0x21);
  EXPECT_EQ(std::string(page.begin() + 11, page.end()), "SN-12345");

  // At most 32 text bytes.
  answer(0, mirqInquiry(110));
  std::string longText(40, 'L');
  EXPECT_EQ(writeFruField(jbod, 0, 0x21, longText.c_str(), 40), 1);
  const auto& page110 = dev[0]->log.back().dataOut;
  EXPECT_EQ(kiv::getBe16(&page110[10]), 33u);
  EXPECT_EQ(page110.size(), 12u + 33u);
}

TEST_F(DefaultsTest, FruFieldThroughStringOutCarriesNineteenTextBytes) {
  std::string text(30, 'T');
  // Without extCtrl the field goes through page 0x04: the field id sits at byte 5, and the 30-byte
  // text is cut to 19 bytes starting at byte 6. The writer returns 1 on success and 0 on a
  // transport failure.
  EXPECT_EQ(writeFruField(jbod, 1, 0x22, text.c_str(), 30), 1);
  ASSERT_EQ(dev[1]->log.size(), 1u);
  const auto& page = dev[1]->log.back().dataOut;
  EXPECT_EQ(page[0], 0x04);
  EXPECT_EQ(page[4], 4);
  EXPECT_EQ(page[5], 0x22);
  EXPECT_EQ(std::string(page.begin() + 6, page.begin() + 25), std::string(19, 'T'));
  fail(1);
  EXPECT_EQ(writeFruField(jbod, 1, 0x22, "X", 1), 0);
}

TEST_F(DefaultsTest, IdentityWritersNeedTheExtendedPage) {
  const u8 serial[4] = {'A', 'B', 'C', 'D'};
  // Without extCtrl the identity writers return 0 and send nothing.
  EXPECT_EQ(sendFruSerialNo(jbod, 0, 5, serial, 4), 0);
  EXPECT_EQ(sendFruPartNo110(jbod, 0, 5, serial, 4), 0);
  EXPECT_EQ(sendFruRevision(jbod, 0, 5, 3), 0);
  EXPECT_TRUE(dev[0]->log.empty());

  model.extCtrl = true;
  struct Case {
    int (*write)(JbodRecord*, int);
    u16 code;
    u32 dataLen;
  };
  // Each 110-form writer lays out the page the same way: count 1 at bytes 4..5, the element at
  // 6..7, a field code at 8..9, the data length at 10..11 and the data from byte 12.
  const Case cases[] = {
      {[](JbodRecord* j, int s) { const u8 d[4] = {'A', 'B', 'C', 'D'}; return sendFruSerialNo110(j, s, 7, d, 4); }, 0x8001, 4},
      {[](JbodRecord* j, int s) { const u8 d[2] = {'P', 'N'}; return sendFruPartNo110(j, s, 7, d, 2); }, 0x9000, 2},
      {[](JbodRecord* j, int s) { return sendFruRevision110(j, s, 7, 0x42); }, 0x9001, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.write(jbod, 0), 1);
    const auto& page = dev[0]->log.back().dataOut;
    EXPECT_EQ(kiv::getBe16(&page[4]), 1u);
    EXPECT_EQ(kiv::getBe16(&page[6]), 7u) << "the element given";
    EXPECT_EQ(kiv::getBe16(&page[8]), c.code);
    EXPECT_EQ(kiv::getBe16(&page[10]), c.dataLen);
  }
  EXPECT_EQ(dev[0]->log.back().dataOut[12], 0x42);

  // The plain form asks the SIM's revision first: below 110 the short header.
  answer(0, mirqInquiry(105));
  EXPECT_EQ(sendFruRevision(jbod, 0, 9, 0x43), 1);
  const auto& page = dev[0]->log.back().dataOut;
  EXPECT_EQ(page.size(), 11u);
  EXPECT_EQ(page[6], 9);
  EXPECT_EQ(kiv::getBe16(&page[7]), 0x9001u);
  EXPECT_EQ(page[10], 0x43);
  fail(0);
  // A transport failure makes the 110 writer return 0.
  EXPECT_EQ(sendFruSerialNo110(jbod, 0, 7, page.data(), 1), 0);
}

// --- Grown defects ---------------------------------------------------------------------

TEST_F(DefaultsTest, GrownDefectsOfASataDiskCountNonZeroLogEntries) {
  DiskRecord& disk = block(0).disks[1];
  // DISK_SATA makes getGlistCount read a log instead of defect data.
  disk.flags = DISK_SATA;
  disk.devHandle = jbod->sim[1].devHandle;
  std::vector<u8> log(1024, 0);
  // A non-zero header byte must not count as an entry.
  log[0] = 0xFF;  // the header is not an entry
  log[16 + 5] = 1;
  log[48 + 15] = 2;
  // Three marked entries give a count of 3. Each entry with any non-zero byte counts once.
  log[1008] = 3;
  answer(1, log);
  EXPECT_EQ(getGlistCount(jbod, 0, 1), 3);
  const auto& cdb = dev[1]->log.back().cdb;
  EXPECT_EQ(cdb[0], 0xA1);
  // A 40-byte answer holds only the first marked entry, so only 1 is counted. A failed read
  // returns GLIST_SMART_FAILED.
  answer(1, std::vector<u8>(log.begin(), log.begin() + 40));  // entries cut short
  EXPECT_EQ(getGlistCount(jbod, 0, 1), 1);
  fail(1);
  EXPECT_EQ(getGlistCount(jbod, 0, 1), GLIST_SMART_FAILED);
}

TEST_F(DefaultsTest, GrownDefectsOfASasDiskAreTheListLength) {
  DiskRecord& disk = block(0).disks[2];
  disk.devHandle = jbod->sim[1].devHandle;
  // The 10-byte request's answer carries the list length at bytes 2..3; 0x0080 gives 128. cdb byte
  // 2 asks for the grown list in format 3.
  answer(1, {0, 0x0B, 0x00, 0x80});
  EXPECT_EQ(getGlistCount(jbod, 0, 2), 128);
  EXPECT_EQ(dev[1]->log.back().cdb[0], 0x37);
  EXPECT_EQ(dev[1]->log.back().cdb[2], 0x0B) << "grown list, format 3";

  // When the 10-byte request fails, the 12-byte form (0xB7) is tried. Its 32-bit length at bytes
  // 4..7 gives 0x10010.
  fail(1);
  answer(1, {0, 0x0B, 0, 0, 0x00, 0x01, 0x00, 0x10});
  EXPECT_EQ(getGlistCount(jbod, 0, 2), 0x10010);
  EXPECT_EQ(dev[1]->log.back().cdb[0], 0xB7);

  // Only when both forms fail, or both answers are too short for their length field, is the result
  // GLIST_DEFECTS_FAILED.
  fail(1);
  fail(1);
  EXPECT_EQ(getGlistCount(jbod, 0, 2), GLIST_DEFECTS_FAILED);
  answer(1, {0, 0x0B});  // too short for its length field: the 12-byte form is asked
  answer(1, {0, 0x0B, 0, 0});
  EXPECT_EQ(getGlistCount(jbod, 0, 2), GLIST_DEFECTS_FAILED);

  // A null JBOD and a disk index of kDisks or more are rejected before any command is sent.
  EXPECT_EQ(getGlistCount(nullptr, 0, 2), GLIST_NO_JBOD);
  EXPECT_EQ(getGlistCount(jbod, 0, kDisks), GLIST_NO_DISK);
}

// --- Nicknames ------------------------------------------------------------------------

std::vector<u8> nicknamePage(const std::string& name, u8 status = 0, u8 b14 = 0x12, u8 b15 = 0x34) {
  // A 48-byte page 0x0F: status at byte 10, two id bytes at 14..15, and the name at 16..47, padded
  // with blanks to 32 bytes.
  std::vector<u8> page(48, 0);
  page[0] = 0x0F;
  page[10] = status;
  page[14] = b14;
  page[15] = b15;
  std::string padded = name + std::string(32 - name.size(), ' ');
  std::memcpy(&page[16], padded.data(), 32);
  return page;
}

TEST_F(DefaultsTest, NicknameReadBackLosesItsTrailingBlanks) {
  answer(0, nicknamePage("RACK7"));
  char name[33];
  std::memset(name, 'x', sizeof name);
  u8 id2[2] = {};
  // readSimNickName returns the id bytes reversed: id2[0] gets byte 15 and id2[1] gets byte 14.
  EXPECT_EQ(readSimNickName(jbod, 0, id2, name), 0);
  EXPECT_STREQ(name, "RACK7");
  EXPECT_EQ(id2[0], 0x34);
  EXPECT_EQ(id2[1], 0x12);
  EXPECT_EQ(dev[0]->log.back().cdb[2], 0x0F);

  answer(0, nicknamePage("A B  C"));
  EXPECT_EQ(readSimNickName(jbod, 0, nullptr, name), 0);
  EXPECT_STREQ(name, "A B  C") << "inner blanks stay";

  // A full 32-byte name with no blanks still gets its terminator, which is why the buffer is 33
  // bytes.
  answer(0, nicknamePage(std::string(32, 'Z')));
  EXPECT_EQ(readSimNickName(jbod, 0, nullptr, name), 0);
  EXPECT_EQ(std::string(name), std::string(32, 'Z'));

  std::vector<u8> shortPage = nicknamePage("ABCDEFGH");
  // Cut to 20 bytes, the page holds only name bytes 16..19, so only those four characters are
  // kept.
  shortPage.resize(20);
  answer(0, shortPage);
  EXPECT_EQ(readSimNickName(jbod, 0, nullptr, name), 0);
  EXPECT_STREQ(name, "ABCD") << "only the bytes that arrived";
}

TEST_F(DefaultsTest, NicknameStatusOrTransportFailureWritesNothing) {
  char name[33] = "unchanged";
  // A non-zero status gives NICKNAME_STATUS_ERROR. A transport failure gives SEND_FAILED. In both
  // cases the buffer keeps its old text.
  answer(0, nicknamePage("RACK7", 1));
  EXPECT_EQ(readSimNickName(jbod, 0, nullptr, name), NICKNAME_STATUS_ERROR);
  EXPECT_STREQ(name, "unchanged");
  fail(0);
  EXPECT_EQ(readSimNickName(jbod, 0, nullptr, name), SEND_FAILED);
  EXPECT_STREQ(name, "unchanged");
  // An 8-byte page ends before byte 10, and this counts as a status error rather than a success.
  answer(0, std::vector<u8>(8, 0));  // no status byte
  EXPECT_EQ(readSimNickName(jbod, 0, nullptr, name), NICKNAME_STATUS_ERROR);
  u16 id = 0;
  answer(1, nicknamePage("RACK7", 1));
  EXPECT_EQ(getSimNickName(jbod, 1, &id, name, sizeof name), NICKNAME_STATUS_ERROR);
}

TEST_F(DefaultsTest, SimNicknameKeepsItsBlanksAndIsTerminated) {
  answer(1, nicknamePage("RACK7"));
  char name[40];
  std::memset(name, 'x', sizeof name);
  u16 id = 0;
  // getSimNickName keeps all 32 bytes, blanks included. It reads the id big-endian from bytes
  // 14..15 as 0x1234.
  EXPECT_EQ(getSimNickName(jbod, 1, &id, name, sizeof name), 0);
  EXPECT_EQ(std::string(name), "RACK7" + std::string(27, ' '));
  EXPECT_EQ(id, 0x1234);

  answer(1, nicknamePage("RACK7"));
  char small[4];
  // The copy is cut to the buffer size minus one, leaving room for the terminator: 4 bytes hold
  // "RAC".
  EXPECT_EQ(getSimNickName(jbod, 1, nullptr, small, sizeof small), 0);
  EXPECT_STREQ(small, "RAC");
}

TEST_F(DefaultsTest, SimNicknameWriteCarriesTheSubenclosureId) {
  jbod->sim[1].subenclosureId = 3;
  // The SIM's subenclosure id goes in page byte 1. The command uses the same cdb byte 1 (0x10) as
  // the SIM firmware page.
  EXPECT_EQ(writeSimNickName(jbod, 1, "SHELF", 5), 0);
  const auto& page = dev[1]->log.back().dataOut;
  EXPECT_EQ(page[1], 3);
  EXPECT_EQ(dev[1]->log.back().cdb[1], 0x10);
}

// --- PHY counters -------------------------------------------------------------------

TEST(PhyErrorCounters, LimitIsComparedUnsigned) {
  // 2 PHYs x 2 counters, PHY by PHY.
  u8 table[16] = {};
  // Counters are big-endian 32-bit values laid out PHY by PHY. The second counter of PHY 0 sits at
  // bytes 4..7.
  kiv::putBe32(table + 4, 10);
  // Over the limit means strictly greater: 10 is not over 10, but 10 is over 9.
  EXPECT_FALSE(isPhyErrCntOverLimit(10, 2, 2, table, sizeof table));
  EXPECT_TRUE(isPhyErrCntOverLimit(9, 2, 2, table, sizeof table));
  // 0xFFFFFFFF must count as huge, not as -1, so the comparison must stay unsigned.
  kiv::putBe32(table + 12, 0xFFFFFFFFu);
  EXPECT_TRUE(isPhyErrCntOverLimit(100, 2, 2, table, sizeof table)) << "a saturated counter";
  // A 12-byte length leaves out the counter at bytes 12..15. A zero PHY count or a null table is
  // never over the limit.
  EXPECT_FALSE(isPhyErrCntOverLimit(100, 2, 2, table, 12)) << "only the table's bytes are read";
  EXPECT_FALSE(isPhyErrCntOverLimit(100, 0, 2, table, sizeof table));
  EXPECT_FALSE(isPhyErrCntOverLimit(100, 2, 2, nullptr, 0));
}
