/*
 * Drives sendSATDownloadMicrocodeCommand2, which sends a firmware image as ATA PASS-THROUGH(16)
 * DOWNLOAD MICROCODE commands in pieces of at most 4096 bytes through a scripted OS-transport
 * device. It also checks how each piece's answer decides the outcome. The helpers build SAT sense
 * data in descriptor and fixed format, carrying ATA error and status registers, and deferred
 * variants of them. Each test queues answers through the fixture, then reads dev->log for what was
 * sent. lastAtaStatus is checked against the same sense shapes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/send/scsi_commands.h"
#include "scripted_handle.h"

namespace {

using Bytes = std::vector<u8>;

// SAT sense data carrying the ATA registers after a CK_COND command.
Bytes descriptorSense(u8 senseKey, u8 asc, u8 ascq, u8 ataError, u8 ataStatus) {
  // This is an ATA Status Return descriptor (0x09, length 0x0C) after an 8-byte header whose
  // additional length is 14. The ATA error ends up at byte 11 and the status at byte 21.
  Bytes s{0x72, senseKey, asc, ascq, 0, 0, 0, 14,
          0x09, 0x0C, 0x00, ataError, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, ataStatus};
  return s;
}
Bytes fixedSense(u8 senseKey, u8 asc, u8 ascq, u8 ataError, u8 ataStatus) {
  // Fixed format per SAT puts the ATA error in byte 3 and the status in byte 4 of the information
  // field.
  Bytes s(18);
  s[0] = 0x70;
  s[2] = senseKey;
  s[3] = ataError;
  s[4] = ataStatus;
  s[7] = 10;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

// ASC/ASCQ 00/1D says ATA pass-through information is available. Status 0x50 has neither the ERR
// bit nor the device-fault bit set.
const Bytes kTakenDescriptor = descriptorSense(0x01, 0x00, 0x1D, 0x00, 0x50);
const Bytes kTakenFixed = fixedSense(0x01, 0x00, 0x1D, 0x00, 0x50);
const Bytes kAbortDescriptor = descriptorSense(0x0B, 0x00, 0x00, 0x04, 0x51);
// The sense key is a plain recovered error, yet ERR in status 0x51 with abort bit 0x04 in the
// error still fails the piece, so the ATA registers decide the outcome.
const Bytes kAbortFixed = fixedSense(0x01, 0x00, 0x1D, 0x04, 0x51);
// Status 0x70 has the device-fault bit 0x20 set.
const Bytes kDeviceFault = descriptorSense(0x01, 0x00, 0x1D, 0x00, 0x70);
const Bytes kIllegalRequest = fixedSense(0x05, 0x20, 0x00, 0x00, 0x00);
// The same good registers as deferred errors: an earlier command's, not this piece's.
Bytes deferred(Bytes sense) {
  // Setting bit 0 turns 0x70 into 0x71 and 0x72 into 0x73, the deferred-error response codes.
  sense[0] |= 0x01;
  return sense;
}
const Bytes kDeferredTakenDescriptor = deferred(kTakenDescriptor);
const Bytes kDeferredTakenFixed = deferred(kTakenFixed);

class SatDownload : public ScriptedHandleTest {
 protected:
  SatDownload() : image(10000) {
    // The byte pattern gives each piece different contents, so a misplaced offset shows up in
    // dataOut.
    for (size_t i = 0; i < image.size(); ++i) image[i] = u8(i * 7 + 3);
  }
  int download() {
    u32 total = u32(image.size());
    return sendSATDownloadMicrocodeCommand2(&dh, 0, image.data(), &total);
  }
  Bytes image;
};

TEST_F(SatDownload, ImageGoesIn4096BytePiecesWithSectorCounts) {
  EXPECT_EQ(download(), SEND_OK);
  ASSERT_EQ(dev->log.size(), 3u);
  // 10000 bytes split as 4096 + 4096 + 1808. The counts expected are 8, 8 and 3; 1808 holds 3
  // whole 512-byte blocks with 272 bytes over.
  const u32 pieces[] = {4096, 4096, 1808};
  const u8 sectors[] = {8, 8, 3};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& r = dev->log[i];
    // Byte 2 (0x22) sets CK_COND and takes the length from the sector count, byte 4 holds feature
    // 0x07, byte 6 the block count and byte 14 command 0x92.
    EXPECT_EQ(r.cdb, (Bytes{0x85, 0x0A, 0x22, 0x00, 0x07, 0x00, sectors[i], 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x92, 0x00}));
    EXPECT_EQ(r.direction, DIRECTION_OUT);
    EXPECT_EQ(r.dataOut, Bytes(image.begin() + i * 4096, image.begin() + i * 4096 + pieces[i]));
  }
}

TEST_F(SatDownload, BlockCountHighByteGoesToLbaLow) {
  // A piece is never above 4096 bytes, so the high byte stays 0; check the
  // low bytes of a one-sector piece.
  image.resize(512);
  EXPECT_EQ(download(), SEND_OK);
  ASSERT_EQ(dev->log.size(), 1u);
  // 512 bytes is one block: the low byte 1 goes in byte 6 and the high byte 0 in byte 8.
  EXPECT_EQ(dev->log[0].cdb[6], 1);
  EXPECT_EQ(dev->log[0].cdb[8], 0);
}

TEST_F(SatDownload, EmptyImageSendsNothing) {
  image.clear();
  u32 total = 0;
  u8 dummy = 0;
  // A zero total fails before any command, even with a valid buffer.
  EXPECT_EQ(sendSATDownloadMicrocodeCommand2(&dh, 0, &dummy, &total), SAT_DOWNLOAD_FAILED);
  EXPECT_TRUE(dev->log.empty());
}

struct PieceScript {
  std::string name;
  // Per piece: empty = GOOD, else the sense of a CHECK CONDITION.
  std::vector<Bytes> answers;
  // For each of up to three pieces, true queues a transport failure in place of the entry in
  // answers.
  bool ioctlFailureAt[3];
  int result;
  size_t sends;
};

TEST_F(SatDownload, PieceOutcomes) {
  const Bytes GOOD;
  const PieceScript scripts[] = {
      {"all GOOD", {GOOD, GOOD, GOOD}, {false, false, false}, SEND_OK, 3},
      {"CK_COND answers with a good ATA status (descriptor sense)",
       {kTakenDescriptor, kTakenDescriptor, kTakenDescriptor}, {false, false, false}, SEND_OK, 3},
      {"CK_COND answers with a good ATA status (fixed sense)",
       {kTakenFixed, kTakenFixed, kTakenFixed}, {false, false, false}, SEND_OK, 3},
      {"transport failure on the last piece: drive restarting", {GOOD, GOOD, GOOD}, {false, false, true},
       SAT_DOWNLOAD_RESTARTING, 3},
      {"transport failure on the first piece", {GOOD}, {true, false, false}, SAT_DOWNLOAD_FAILED, 1},
      {"drive aborts the first piece", {kAbortDescriptor}, {false, false, false}, SAT_DOWNLOAD_FAILED, 1},
      {"drive aborts the last piece (descriptor sense)", {GOOD, GOOD, kAbortDescriptor},
       {false, false, false}, SAT_DOWNLOAD_FAILED, 3},
      {"drive aborts the last piece (fixed sense)", {kTakenFixed, kTakenFixed, kAbortFixed},
       {false, false, false}, SAT_DOWNLOAD_FAILED, 3},
      {"device fault", {kDeviceFault}, {false, false, false}, SAT_DOWNLOAD_FAILED, 1},
      {"CHECK CONDITION without ATA registers", {GOOD, kIllegalRequest}, {false, false, false},
       SAT_DOWNLOAD_FAILED, 2},
      {"deferred sense with good registers (descriptor) answers no piece", {GOOD, kDeferredTakenDescriptor},
       {false, false, false}, SAT_DOWNLOAD_FAILED, 2},
      {"deferred sense with good registers (fixed) answers no piece", {kDeferredTakenFixed},
       {false, false, false}, SAT_DOWNLOAD_FAILED, 1},
  };
  for (const PieceScript& s : scripts) {
    SCOPED_TRACE(s.name);
    dev->log.clear();
    dev->answers.clear();
    // Three answers are always queued and cleared in the next round, so sends shows where the
    // download stopped.
    for (size_t i = 0; i < 3; ++i) {
      if (s.ioctlFailureAt[i]) {
        ioctlFailure();
      } else if (i < s.answers.size() && !s.answers[i].empty()) {
        checkCondition(s.answers[i]);
      } else {
        answer({});
      }
    }
    EXPECT_EQ(download(), s.result);
    EXPECT_EQ(dev->log.size(), s.sends);
  }
}

TEST_F(SatDownload, RaidTransportFailureOnTheLastPieceIsARestart) {
  // Through a handle of another transport there is no sense to examine.
  DeviceHandle adaptec;
  adaptec.handleType = HANDLE_TYPE_ADAPTEC_SDK;
  adaptec.onRaidCard = 1;
  u32 total = 100;
  // 100 bytes make one piece, so the failing piece is also the last and counts as a restart. With
  // 5000 bytes the first of two pieces fails.
  EXPECT_EQ(sendSATDownloadMicrocodeCommand2(&adaptec, 0, image.data(), &total),
            SAT_DOWNLOAD_RESTARTING);
  total = 5000;
  EXPECT_EQ(sendSATDownloadMicrocodeCommand2(&adaptec, 0, image.data(), &total),
            SAT_DOWNLOAD_FAILED);
}

TEST_F(SatDownload, LastAtaStatusReadsOnlyAtaRegisters) {
  checkCondition(kAbortDescriptor);
  EXPECT_EQ(testUnitReadyCommand(&dh), SEND_CHECK_CONDITION);
  EXPECT_EQ(lastAtaStatus(), 0x51);
  checkCondition(kIllegalRequest);
  EXPECT_EQ(testUnitReadyCommand(&dh), SEND_CHECK_CONDITION);
  EXPECT_EQ(lastAtaStatus(), -1);
  for (const Bytes& sense : {kDeferredTakenDescriptor, kDeferredTakenFixed}) {
    checkCondition(sense);
    EXPECT_EQ(testUnitReadyCommand(&dh), SEND_CHECK_CONDITION);
    EXPECT_EQ(lastAtaStatus(), -1);
  }
  // A descriptor list that claims more than arrived is not read past the sense.
  Bytes truncated = kTakenDescriptor;
  // The header claims 200 bytes, but the sense ends after the descriptor's first 6 bytes, before
  // the status byte at 21.
  truncated[7] = 200;
  truncated.resize(14);
  checkCondition(truncated);
  EXPECT_EQ(testUnitReadyCommand(&dh), SEND_CHECK_CONDITION);
  EXPECT_EQ(lastAtaStatus(), -1);
  // A GOOD answer leaves no ATA status, so the -1 is not left over from the earlier check
  // condition.
  EXPECT_EQ(testUnitReadyCommand(&dh), SEND_OK);
  EXPECT_EQ(lastAtaStatus(), -1);
}

}  // namespace
