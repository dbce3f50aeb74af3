/*
 * Checks that each SCSI command builder sends one request whose CDB, transfer direction and data
 * length match hand-built golden bytes, using a scripted device handle that logs every request.
 * cdbCases pairs each builder call with its expected bytes, and one test walks the table, clearing
 * the log before each case so last() is that builder's request. Further tests cover addressing,
 * how a receive reports and zero-fills its buffer, lengths too wide for their CDB field, short
 * data-out transfers, and how the ATA pass-through protocol byte maps to a direction.
 */
#include "core/send/scsi_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "scripted_handle.h"

namespace {

using Bytes = std::vector<u8>;

// One golden case: a builder call, the exact CDB bytes it must send, and the direction and data
// length the logged request must carry.
struct CdbCase {
  std::string name;
  // Takes the fixture's handle and returns the builder's send status, which each case expects to
  // be SEND_OK.
  std::function<int(DeviceHandle*)> send;
  Bytes cdb;
  u8 direction;
  u32 dataLen;
};

// Shared receive buffer for every data-in case; at 0x2000 bytes it is larger than the biggest
// allocation in the table, 0x1234.
u8 g_in[0x2000];

template <typename F>
std::function<int(DeviceHandle*)> withAlloc(u32 alloc, F f) {
  // Adapts a builder that takes an in/out allocation length: every call starts from a fresh copy
  // of alloc, so a builder writing the received count back cannot change the next run of the same
  // case.
  return [alloc, f](DeviceHandle* dh) {
    u32 a = alloc;
    return f(dh, &a);
  };
}

// Data-out payload; each out case sends a prefix of it, and the test compares the logged data with
// that prefix.
const u8 kOut[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

std::vector<CdbCase> cdbCases() {
  // Each 16-bit field has distinct high and low bytes, so the CDBs show which byte lands where:
  // the 12-byte pass-through takes only the low bytes 02, 04, 06, 08, 0A, and the 16-byte one
  // takes high then low, 01 02 through 09 0A.
  AtaTaskfile tf{0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0xE0, 0x25};
  // Worked values in the table: ModeSense6 keeps only the low byte of alloc 300 (0x12C gives 0x2C)
  // and ORs page control 2 as 0x80 over page 0x32 to get 0xB2; WriteBuffer keeps 0x07 of mode
  // 0xE7; ModeSelect10 turns its 3 into just 0x10; ReadDefect's 1032 is 04 08 big-endian;
  // ReadCapacity16 with 1 and 2 gives LBA bytes 00 00 00 01 00 00 00 02; and a non-data
  // pass-through logs direction NONE with length 0 although 512 was offered.
  return {
      {"RcvDiag", withAlloc(0x1234, [](DeviceHandle* d, u32* a) { return rcvDiagCommand(d, 0x01, g_in, a); }),
       {0x1C, 0x01, 0x01, 0x12, 0x34, 0x00}, DIRECTION_IN, 0x1234},
      {"SendDiagPassesByte1", [](DeviceHandle* d) { return sendDiagCommand(d, 0x13, kOut, 5); },
       {0x1D, 0x13, 0x00, 0x00, 0x05, 0x00}, DIRECTION_OUT, 5},
      {"WriteBufferMasksMode", [](DeviceHandle* d) { return writeBufferCommand(d, 0xE7, 0x01, 0x012345, kOut, 3); },
       {0x3B, 0x07, 0x01, 0x01, 0x23, 0x45, 0x00, 0x00, 0x03, 0x00}, DIRECTION_OUT, 3},
      {"InquiryStandardHasNoEvpd", withAlloc(36, [](DeviceHandle* d, u32* a) { return inquiryCommand(d, 0, g_in, a); }),
       {0x12, 0x00, 0x00, 0x00, 0x24, 0x00}, DIRECTION_IN, 36},
      {"InquiryVpd80HasEvpd", withAlloc(255, [](DeviceHandle* d, u32* a) { return inquiryCommand(d, 0x80, g_in, a); }),
       {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00}, DIRECTION_IN, 255},
      {"InquiryVpd83HasEvpd", withAlloc(192, [](DeviceHandle* d, u32* a) { return inquiryCommand(d, 0x83, g_in, a); }),
       {0x12, 0x01, 0x83, 0x00, 0xC0, 0x00}, DIRECTION_IN, 192},
      {"ReadBuffer", withAlloc(0x800, [](DeviceHandle* d, u32* a) { return readBufferCommand(d, 0x22, 0xE3, 0x10, g_in, a); }),
       {0x3C, 0x02, 0xE3, 0x00, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00}, DIRECTION_IN, 0x800},
      {"ModeSelect6", [](DeviceHandle* d) { return modeSelect6Command(d, 1, 1, kOut, 12); },
       {0x15, 0x11, 0x00, 0x00, 0x0C, 0x00}, DIRECTION_OUT, 12},
      {"ModeSelect10", [](DeviceHandle* d) { return modeSelect10Command(d, 3, 0, kOut, 12); },
       {0x55, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00}, DIRECTION_OUT, 12},
      {"ModeSense6KeepsLowByteOfAlloc", withAlloc(300, [](DeviceHandle* d, u32* a) { return modeSense6Command(d, 1, 2, 0x32, 0, g_in, a); }),
       {0x1A, 0x08, 0xB2, 0x00, 0x2C, 0x00}, DIRECTION_IN, 300},
      {"ModeSense10", withAlloc(0x200, [](DeviceHandle* d, u32* a) { return modeSense10Command(d, 1, 1, 0, 0x39, 1, g_in, a); }),
       {0x5A, 0x18, 0x39, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}, DIRECTION_IN, 0x200},
      {"LogSense", withAlloc(0x400, [](DeviceHandle* d, u32* a) { return logSenseCommand(d, 1, 1, 1, 0x35, 0, 0x0102, g_in, a); }),
       {0x4D, 0x03, 0x75, 0x00, 0x00, 0x01, 0x02, 0x04, 0x00, 0x00}, DIRECTION_IN, 0x400},
      {"TestUnitReady", [](DeviceHandle* d) { return testUnitReadyCommand(d); },
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, DIRECTION_NONE, 0},
      {"ReadDefect10GrownList", withAlloc(1032, [](DeviceHandle* d, u32* a) { return readDefectData10Command(d, 1, 3, g_in, a); }),
       {0x37, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x04, 0x08, 0x00}, DIRECTION_IN, 1032},
      {"ReadDefect12PrimaryList", withAlloc(1032, [](DeviceHandle* d, u32* a) { return readDefectData12Command(d, 2, 5, g_in, a); }),
       {0xB7, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x08, 0x00, 0x00}, DIRECTION_IN, 1032},
      {"ReadCapacity10Lba0NoPmi", withAlloc(8, [](DeviceHandle* d, u32* a) { return readCapacity10Command(d, 0, g_in, a); }),
       {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DIRECTION_IN, 8},
      {"ReadCapacity10Lba5Pmi", withAlloc(8, [](DeviceHandle* d, u32* a) { return readCapacity10Command(d, 5, g_in, a); }),
       {0x25, 0, 0, 0, 0, 5, 0, 0, 1, 0}, DIRECTION_IN, 8},
      {"ReadCapacity16Lba0NoPmi", withAlloc(32, [](DeviceHandle* d, u32* a) { return readCapacity16Command(d, 0, 0, g_in, a); }),
       {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, DIRECTION_IN, 32},
      {"ReadCapacity16HighLbaPmi", withAlloc(32, [](DeviceHandle* d, u32* a) { return readCapacity16Command(d, 1, 2, g_in, a); }),
       {0x9E, 0x10, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x20, 1, 0}, DIRECTION_IN, 32},
      {"SmartReadLog", withAlloc(1024, [](DeviceHandle* d, u32* a) { return sendSATSMARTReadLogCommand(d, 2, 0xA8, g_in, a); }),
       {0xA1, 0x08, 0x0A, 0xD5, 0x02, 0xA8, 0x4F, 0xC2, 0x00, 0xB0, 0x00, 0x00}, DIRECTION_IN, 1024},
      {"AtaPassThrough12NonData", withAlloc(0, [tf](DeviceHandle* d, u32* a) { return ataPassThrough12Command(d, 0x06, 0x20, &tf, g_in, a); }),
       {0xA1, 0x06, 0x20, 0x02, 0x04, 0x06, 0x08, 0x0A, 0xE0, 0x25, 0x00, 0x00}, DIRECTION_NONE, 0},
      {"AtaPassThrough16DataInHighBytesFirst", withAlloc(512, [tf](DeviceHandle* d, u32* a) { return ataPassThrough16Command(d, 0x08, 0x0E, &tf, g_in, a); }),
       {0x85, 0x08, 0x0E, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xE0, 0x25, 0x00}, DIRECTION_IN, 512},
      {"AtaPassThrough16UdmaOut", withAlloc(12, [tf](DeviceHandle* d, u32* a) { return ataPassThrough16Command(d, 0x16, 0x06, &tf, const_cast<u8*>(kOut), a); }),
       {0x85, 0x16, 0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xE0, 0x25, 0x00}, DIRECTION_OUT, 12},
      {"AtaPassThrough16NonDataPassesNoBuffer", withAlloc(512, [tf](DeviceHandle* d, u32* a) { return ataPassThrough16Command(d, 0x06, 0x20, &tf, g_in, a); }),
       {0x85, 0x06, 0x20, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xE0, 0x25, 0x00}, DIRECTION_NONE, 0},
  };
}

// Uses the scripted handle fixture: dh is the handle given to builders, dev->log holds the
// requests it received, and last() gives the record checked.
class CdbBytes : public ScriptedHandleTest {};

TEST_F(CdbBytes, EveryBuilderSendsItsGoldenCdb) {
  for (const CdbCase& c : cdbCases()) {
    SCOPED_TRACE(c.name);
    // Cleared per case so the size check below counts only this builder's requests.
    dev->log.clear();
    EXPECT_EQ(c.send(&dh), SEND_OK);
    // ASSERT ends the test before last() is read from a log that does not hold exactly one
    // request.
    ASSERT_EQ(dev->log.size(), 1u);
    EXPECT_EQ(last().cdb, c.cdb);
    EXPECT_EQ(last().direction, c.direction);
    EXPECT_EQ(last().dataLen, c.dataLen);
    // Only out cases carry data, and each sends the first dataLen bytes of kOut.
    if (c.direction == DIRECTION_OUT) {
      EXPECT_EQ(last().dataOut, Bytes(kOut, kOut + c.dataLen));
    }
  }
}

TEST_F(CdbBytes, CommandsGoToTheHandlesOwnAddress) {
  // Distinct nonzero values, so a builder that ignored the handle's address fields would show in
  // the logged request.
  dh.pathId = 1;
  dh.targetId = 2;
  dh.lun = 3;
  EXPECT_EQ(testUnitReadyCommand(&dh), SEND_OK);
  EXPECT_EQ(last().pathId, 1);
  EXPECT_EQ(last().targetId, 2);
  EXPECT_EQ(last().lun, 3);
}

TEST_F(CdbBytes, ReceiveReportsBytesReceivedAndZeroesTheRest) {
  // The device answers only 3 bytes to a 64-byte allocation.
  answer({0x0D, 0x00, 0x05});
  u8 buf[64];
  std::memset(buf, 0xAA, sizeof buf);
  u32 alloc = sizeof buf;
  EXPECT_EQ(inquiryCommand(&dh, 0, buf, &alloc), SEND_OK);
  // The builder writes the received count back through the allocation pointer.
  EXPECT_EQ(alloc, 3u);
  EXPECT_EQ(buf[0], 0x0D);
  EXPECT_EQ(buf[2], 0x05);
  // Bytes past the answer were prefilled with 0xAA, so zeros here show the whole allocation was
  // cleared, not only the part that arrived.
  for (u32 i = 3; i < sizeof buf; ++i) ASSERT_EQ(buf[i], 0) << i;
}

TEST_F(CdbBytes, ReceiveBufferIsZeroedEvenWhenTheTransportRefuses) {
  // A handle of a type this transport refuses, so the receive fails.
  DeviceHandle lsi;
  lsi.handleType = HANDLE_TYPE_LSI_STORELIB;
  u8 buf[32];
  std::memset(buf, 0xAA, sizeof buf);
  u32 alloc = sizeof buf;
  EXPECT_EQ(rcvDiagCommand(&lsi, 0x02, buf, &alloc), SEND_FAILED);
  // The 0xAA fill must be gone even though the send failed, so a caller never reads stale bytes
  // after a refusal.
  for (u8 b : buf) ASSERT_EQ(b, 0);
}

TEST_F(CdbBytes, DataOutLengthsBeyondTheirCdbFieldAreRefusedUnsent) {
  // Limits traced: SEND DIAGNOSTIC and MODE SELECT(10) have 16-bit lengths, so 0x10000 is one too
  // many; MODE SELECT(6) has an 8-bit one, so 256 is; WRITE BUFFER has a 24-bit offset and length,
  // so 0x1000000 is.
  std::vector<u8> big(0x10000);
  EXPECT_EQ(sendDiagCommand(&dh, 0x10, big.data(), 0x10000), SEND_FAILED);
  EXPECT_EQ(modeSelect6Command(&dh, 1, 0, big.data(), 256), SEND_FAILED);
  EXPECT_EQ(modeSelect10Command(&dh, 1, 0, big.data(), 0x10000), SEND_FAILED);
  EXPECT_EQ(writeBufferCommand(&dh, 2, 0, 0x1000000, big.data(), 4), SEND_FAILED);
  EXPECT_EQ(writeBufferCommand(&dh, 2, 0, 0, big.data(), 0x1000000), SEND_FAILED);
  // Each refusal happens before anything reaches the device.
  EXPECT_TRUE(dev->log.empty());
  // The largest lengths that fit are sent.
  EXPECT_EQ(sendDiagCommand(&dh, 0x10, big.data(), 0xFFFF), SEND_OK);
  EXPECT_EQ(modeSelect6Command(&dh, 1, 0, big.data(), 255), SEND_OK);
  // Exactly the two boundary sends reached the device.
  EXPECT_EQ(dev->log.size(), 2u);
}

// A data-out that the device reports as moved short (GOOD with a residual)
// is a short transfer for every builder that sends data; every byte moved
// is a success. A short data-in is an answer shorter than its allocation,
// which the readers judge by its content.
TEST_F(CdbBytes, DataOutMovedShortIsAShortTransfer) {
  AtaTaskfile tf;
  u8 piece[12];
  std::memcpy(piece, kOut, sizeof piece);
  // Every data-out builder, run twice: once against an answer that moved 11 of the 12 bytes, once
  // against one that moved all 12.
  const std::function<int()> senders[] = {
      [&] { return sendDiagCommand(&dh, 0x10, piece, 12); },
      [&] { return writeBufferCommand(&dh, 7, 0, 0, piece, 12); },
      [&] { return modeSelect10Command(&dh, 1, 0, piece, 12); },
      [&] {
        u32 len = 12;
        return ataPassThrough16Command(&dh, 0x16, 0x06, &tf, piece, &len);
      },
  };
  for (const auto& send : senders) {
    kiv::platform::ScriptedAnswer cut;
    // One byte short of the 12 sent.
    cut.transferred = 11;
    dev->answers.push_back(cut);
    // The streamed opcode, cdb[0], names the builder that failed.
    EXPECT_EQ(send(), SEND_SHORT_TRANSFER) << last().cdb[0];
    kiv::platform::ScriptedAnswer whole;
    whole.transferred = 12;
    dev->answers.push_back(whole);
    EXPECT_EQ(send(), SEND_OK) << last().cdb[0];
  }
  // On the data-in side, 3 bytes against a 64-byte allocation is still SEND_OK, and the count
  // comes back through alloc.
  answer({1, 2, 3});
  u8 buf[64];
  u32 alloc = sizeof buf;
  EXPECT_EQ(inquiryCommand(&dh, 0, buf, &alloc), SEND_OK);
  EXPECT_EQ(alloc, 3u);
}

TEST_F(CdbBytes, AtaPassThrough12RefusesDataOutProtocols) {
  AtaTaskfile tf;
  u8 buf[512] = {};
  // Data-out protocol bytes, each with and without the low bit set; the 12-byte pass-through
  // refuses every one and sends nothing.
  for (u8 protocolByte : {u8(0x0A), u8(0x0B), u8(0x16), u8(0x17)}) {
    SCOPED_TRACE(protocolByte);
    u32 len = sizeof buf;
    EXPECT_EQ(ataPassThrough12Command(&dh, protocolByte, 0x02, &tf, buf, &len), SEND_FAILED);
  }
  EXPECT_TRUE(dev->log.empty());
}

TEST(AtaProtocol, DirectionFollowsTheProtocolField) {
  struct {
    u8 protocolByte;
    u32 direction;
  } cases[] = {{0x08, DIRECTION_IN},  {0x09, DIRECTION_IN},  {0x14, DIRECTION_IN},
               {0x0A, DIRECTION_OUT}, {0x16, DIRECTION_OUT}, {0x06, DIRECTION_NONE},
               {0x00, DIRECTION_NONE}, {0x18, DIRECTION_NONE}, {0x1E, DIRECTION_NONE}};
  // The protocol sits in bits 1 to 4 of the byte, as in the SAT pass-through layout: 0x08 and 0x09
  // both give 4 and read in, 0x14 gives 10 (in), 0x0A gives 5 and 0x16 gives 11 (out), and 0x06,
  // 0x00, 0x18 and 0x1E fall to no data.
  for (auto c : cases) EXPECT_EQ(ataProtocolDirection(c.protocolByte), c.direction) << int(c.protocolByte);
}

TEST(SmartReadLog, TaskfileSelectsTheLog) {
  AtaTaskfile tf{1, 1, 1, 1, 1, 1, 1};
  // Every field starts at 1, so each check proves the builder overwrote it, including device,
  // which must end at 0.
  buildSmartReadLogTaskfile(2, 0xA8, &tf);
  EXPECT_EQ(tf.features, 0xD5);
  EXPECT_EQ(tf.sectorCount, 2);
  EXPECT_EQ(tf.lbaLow, 0xA8);
  EXPECT_EQ(tf.lbaMid, 0x4F);
  EXPECT_EQ(tf.lbaHigh, 0xC2);
  EXPECT_EQ(tf.device, 0);
  EXPECT_EQ(tf.command, 0xB0);
}

}  // namespace
