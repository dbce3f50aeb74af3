// The per-enclosure interface over one scripted SIM: null-slot results, the
// page fallbacks, the SIM mask, the PHY counter table and disk index checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/api/api.h"
#include "core/fru/fru_types.h"
#include "core/tables/name_table.h"
#include "platform/bytes.h"
#include "tests/cli/fake_model.h"

namespace {

using kiv::getBe16;
using kiv::putBe16;
using kiv::putBe32;

using namespace fakemodel;

int g_slotCalls;

// The slot stubs give fixed answers: three PHYs with two counters each, which the PHY table test
// checks pages against; a count of 7 that must still read as 0; 42 from a clear that also counts
// its calls; and -3 from an image send, which the wrapper reports as 1.
int phyCount() { return 3; }
int errCntPerPhy() { return 2; }
bool extCtrl() { return true; }
int getMessageCnt(JbodRecord*, int) { return 7; }
int clrSysLog(JbodRecord*, int) { return ++g_slotCalls, 42; }
int sendImage(JbodRecord*, int, int, int, const u8*, int, int, int) { return -3; }
const char* nullWord(int) { return nullptr; }

class Api : public FakeModelTest {
 protected:
  // Every test starts with no counted slot calls and the failing image-send slot in place, which
  // the rescan test relies on.
  void SetUp() override {
    FakeModelTest::SetUp();
    g_slotCalls = 0;
    row().sendImage = sendImage;
  }

  // The page a SEND DIAGNOSTIC carried.
  const std::vector<u8>& sentPage() {
    // Opcode 0x1D is SEND DIAGNOSTIC, and 0x10 in byte 1 is its page-format bit, so the data-out
    // bytes are a diagnostic page.
    EXPECT_EQ(last().cdb[0], 0x1D);
    EXPECT_EQ(last().cdb[1], 0x10);
    return last().dataOut;
  }
  // A SIM of platform revision 100, which takes the short extended control page.
  void answerMirqRevision100() {
    // Byte 0 is 0x0D, the enclosure services device type; "MIRQ" sits at byte 36 and the
    // big-endian platform revision at byte 42.
    std::vector<u8> inq(44, 0);
    inq[0] = 0x0D;
    std::memcpy(&inq[36], "MIRQ", 4);
    putBe16(&inq[42], 100);
    answer(inq);
  }
  // A PHY counter page with that many PHYs and counters, counter values i.
  std::vector<u8> phyPage(u8 phys, u8 counters) {
    // Eight header bytes, then four bytes per counter; for example phyPage(3, 2) is 8 + 24 = 32
    // bytes, and counter i lies at offset 8 + 4i.
    std::vector<u8> p(8 + phys * counters * 4, 0);
    p[0] = 0x14;
    p[4] = phys;
    p[5] = counters;
    for (int i = 0; i < phys * counters; ++i) putBe32(&p[8 + 4 * i], static_cast<u32>(i));
    return p;
  }
};

// Bit 0 stands for SIM 0 and bit 1 for SIM 1. A warning drops that SIM's bit only when the other
// SIM is normal (2), but two warnings keep both bits (3). An uninstalled, failed or critical SIM
// never has its bit.
TEST_F(Api, SimMaskFollowsTheEnclosureStatusOfEachSim) {
  struct Case {
    int s0, s1, mask;
  } cases[] = {
      {STATUS_NORMAL, STATUS_NORMAL, 3},       {STATUS_WARNING, STATUS_NORMAL, 2},
      {STATUS_WARNING, STATUS_WARNING, 3},     {STATUS_UNINSTALLED, STATUS_UNINSTALLED, 0},
      {STATUS_NORMAL, STATUS_UNINSTALLED, 1},  {STATUS_UNINSTALLED, STATUS_FAILED, 2},
      {STATUS_CRITICAL, STATUS_UNINSTALLED, 1},
  };
  for (const Case& c : cases) {
    g_simStatus[0] = c.s0;
    g_simStatus[1] = c.s1;
    EXPECT_EQ(getSimMask(0), c.mask) << c.s0 << "," << c.s1;
  }
  // Only JBOD 0 is registered, so other indexes, including negative ones, give an empty mask.
  // workingSim picks the lowest set bit: mask 3 gives 0 and mask 2 gives 1.
  g_simStatus[0] = g_simStatus[1] = STATUS_NORMAL;
  EXPECT_EQ(getSimMask(1), 0);
  EXPECT_EQ(getSimMask(-1), 0);
  EXPECT_EQ(getSimMask(kMaxJbods), 0);
  EXPECT_EQ(workingSim(3), 0);
  EXPECT_EQ(workingSim(2), 1);
}

TEST_F(Api, NullSlotsGiveNeutralResults) {
  // The buffer starts out as "x" so the test can see the wrapper clear it to an empty string.
  char text[64] = "x";
  u8 time[6];
  EXPECT_EQ(cli_getFWPacketSize(0), -1);
  EXPECT_EQ(cli_getUpdatePeerTime(0), -1);
  EXPECT_EQ(cli_rcvImage(0, 0, FRU_SIM, 0, time, 6, 0), 0);
  EXPECT_EQ(cli_updateMessage(0, 0), 1);
  EXPECT_EQ(cli_updateMessageWithOffset(0, 0, 5), 1);
  EXPECT_EQ(cli_getMessageCnt(0, 0), 0);
  EXPECT_EQ(cli_getMessageSourceKeyAt(0, 0, 0, text), 0);
  EXPECT_STREQ(text, "");
  std::strcpy(text, "x");
  cli_getJbodNickName(0, text);
  EXPECT_STREQ(text, "");
  EXPECT_STREQ(cli_getMessageActionKeyAt(0, 0, 0), g_name_table[NAME_ID_BLANK]);
  EXPECT_EQ(cli_getTime(0, 0, time), 1);
  EXPECT_EQ(cli_setTime(0, 0, 2020, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(cli_getFruSerialNo(0, 0, FRU_SIM, 0, text), -1);
  EXPECT_EQ(cli_getFruPartNo(0, 0, FRU_SIM, 0, text), -1);
  EXPECT_EQ(cli_setFruRevision(0, 0, FRU_SIM, 0, 1), -1);
  EXPECT_EQ(cli_getIndicatorState(0, 0, FRU_DISK, 0), -1);
  EXPECT_EQ(cli_toggleIndicator(0, 0, FRU_DISK, 0), -1);
  EXPECT_EQ(cli_toggleEnable(0, 0, FRU_DISK, 0), -1);
  EXPECT_EQ(cli_getPhyCount(0), 0);
  EXPECT_FALSE(cli_isExtCtrlPageSupported(0));
  // With no mapping slot, a display id maps to itself.
  EXPECT_EQ(cli_getFruDataIdByDisplayId(0, FRU_SIM, 9), 9);
  // None of the neutral results came from asking the device.
  EXPECT_TRUE(dev->log.empty());
}

TEST_F(Api, TextsAreNeverNull) {
  EXPECT_STREQ(cli_getErrCntName(0, 0), g_name_table[NAME_ID_BLANK]);
  // Both a missing slot and a slot that returns null fall back to the blank name.
  row().getErrCntName = nullWord;
  EXPECT_STREQ(cli_getErrCntName(0, 7), g_name_table[NAME_ID_BLANK]);
}

TEST_F(Api, MessageCountNeedsTheEntryTextSlotToo) {
  row().getMessageCnt = getMessageCnt;
  // The count slot alone is not enough, and the result stays 0.
  EXPECT_EQ(cli_getMessageCnt(0, 0), 0);
}

TEST_F(Api, ClearLogUsesTheSlotWhenTheModelHasIt) {
  row().clrSysLog = clrSysLog;
  EXPECT_EQ(cli_clrSysLog(0, 1), 42);
  EXPECT_EQ(g_slotCalls, 1);
  EXPECT_TRUE(dev->log.empty());
}

// Without the extended control page, both clears send a 25-byte String Out page (0x04) with code
// 40 or 3 in byte 4. The SAS address goes with code 1, and its eight bytes follow at byte 5.
TEST_F(Api, FallbacksUseStringOutWithoutTheExtendedControlPage) {
  struct Case {
    int (*op)(int jbod, int sim);
    u8 code;
  } cases[] = {{cli_clrSysLog, 40}, {cli_clrPhyErrCnt, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.op(0, 1), SEND_OK);
    const std::vector<u8>& p = sentPage();
    ASSERT_EQ(p.size(), 25u);
    EXPECT_EQ(p[0], 0x04);
    EXPECT_EQ(p[4], c.code);
  }
  const u8 address[8] = {0x50, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(cli_setSasAddress(0, 1, address), SEND_OK);
  const std::vector<u8>& p = sentPage();
  EXPECT_EQ(p[4], 1);
  EXPECT_TRUE(std::equal(address, address + 8, p.begin() + 5));
}

TEST_F(Api, FallbacksUseTheExtendedControlPageWhenTheModelDoes) {
  row().isExtCtrlPageSupported = extCtrl;
  struct Case {
    int (*op)(int jbod, int sim);
    u16 code;
  } cases[] = {{cli_clrSysLog, 0x8005}, {cli_clrPhyErrCnt, 0x8004}};
  for (const Case& c : cases) {
    // Each call first reads the SIM's INQUIRY, so the revision-100 answer is supplied again before
    // every operation.
    answerMirqRevision100();
    EXPECT_EQ(c.op(0, 1), SEND_OK);
    const std::vector<u8>& p = sentPage();
    ASSERT_GE(p.size(), 10u);
    EXPECT_EQ(p[0], 0x1B);
    // Byte 6 is always element 38 for the clears, but 38 + SIM for the SAS address. The code is
    // big-endian at byte 7, and byte 9 holds the address length of 8.
    EXPECT_EQ(getBe16(&p[4]), 1);
    EXPECT_EQ(p[6], 38);  // the element, whichever SIM carries the command
    EXPECT_EQ(getBe16(&p[7]), c.code);
  }
  const u8 address[8] = {0x50, 1, 2, 3, 4, 5, 6, 7};
  answerMirqRevision100();
  EXPECT_EQ(cli_setSasAddress(0, 1, address), SEND_OK);
  const std::vector<u8>& p = sentPage();
  EXPECT_EQ(p[6], 39);  // element 38 + SIM
  EXPECT_EQ(getBe16(&p[7]), 0x8000);
  EXPECT_EQ(p[9], 8);
}

TEST_F(Api, SendImageRescansBeforeTheFirstPacketOnlyAndTurnsFailuresInto1) {
  const u8 piece[4] = {};
  // Offset 0 marks the first packet, the only one that triggers a re-enumeration; the slot's -3
  // becomes 1.
  EXPECT_EQ(cli_sendImage(0, 0, FRU_SIM, 0, piece, 4, 0, 8), 1);
  EXPECT_EQ(backend->reenumerations, 1);
  EXPECT_EQ(cli_sendImage(0, 0, FRU_SIM, 0, piece, 4, 4, 8), 1);
  EXPECT_EQ(backend->reenumerations, 1);
}

TEST_F(Api, PhyCounterTable) {
  row().getPhyCount = phyCount;
  row().getErrCntPerPhy = errCntPerPhy;
  u8 out[64];
  struct Case {
    std::vector<u8> page;
    int size;
    int result;
    int copied;  // bytes of the table that must be in out
  } cases[] = {
      {phyPage(3, 2), 64, PHY_ERR_CNT_OK, 24},
      {phyPage(3, 2), 10, PHY_ERR_CNT_CUT, 10},
      {phyPage(36, 2), 64, PHY_ERR_CNT_PHYS, 0},
      {phyPage(3, 4), 64, PHY_ERR_CNT_COUNTERS, 0},
  };
  for (const Case& c : cases) {
    // Filling with 0xEE shows how far the copy reached. The byte just past the copied length must
    // stay untouched, and nothing is copied for a rejected PHY or counter count.
    std::memset(out, 0xEE, sizeof out);
    answer(c.page);
    EXPECT_EQ(getPhyErrCnt(0, 0, out, c.size), c.result);
    EXPECT_EQ(last().cdb[0], 0x1C);
    EXPECT_EQ(last().cdb[2], 0x14);
    EXPECT_TRUE(std::equal(out, out + c.copied, c.page.begin() + 8));
    EXPECT_EQ(out[c.copied], 0xEE);
  }
  // A page whose table did not arrive whole copies nothing.
  std::vector<u8> shortPage = phyPage(3, 2);
  // Twenty bytes fall short of the 32 that three PHYs of two counters need, so the read fails and
  // nothing is copied.
  shortPage.resize(20);
  std::memset(out, 0xEE, sizeof out);
  answer(shortPage);
  EXPECT_EQ(getPhyErrCnt(0, 0, out, 64), PHY_ERR_CNT_READ);
  EXPECT_EQ(out[0], 0xEE);
  ioctlFailure();
  EXPECT_EQ(getPhyErrCnt(0, 0, out, 64), PHY_ERR_CNT_READ);
}

TEST_F(Api, DiskIndexesBeyondTheModelsSlotsReadNoRecord) {
  g_disks[1][3].flags = 1;
  g_disks[1][3].interposer.interposerType = 1;
  EXPECT_EQ(cli_getDiskRecord(0, 1, 3), &g_disks[1][3]);
  EXPECT_TRUE(cli_hasDiskHandle(0, 1, 3));
  EXPECT_TRUE(hasInterposer(0, 1, 3));
  EXPECT_FALSE(hasInterposer(0, 0, 3));
  // Index -1, kModelDisks and 59 all read as absent, even for the record that test 387 filled at
  // index 3.
  for (int disk : {-1, kModelDisks, 59}) {
    EXPECT_EQ(cli_getDiskRecord(0, 1, disk), nullptr) << disk;
    EXPECT_FALSE(cli_hasDiskHandle(0, 1, disk)) << disk;
    EXPECT_FALSE(hasInterposer(0, 1, disk)) << disk;
  }
}

TEST_F(Api, SimNicknameIsTerminatedAndChecksThePageStatus) {
  std::vector<u8> page(48, 0);
  page[0] = 0x0F;
  putBe16(&page[14], 0x4142);
  std::memset(&page[16], 'N', 32);
  answer(page);
  u16 id = 0;
  char name[33];
  // Filling with 'x' shows that byte 32 is written as the terminator after the 32 'N' bytes.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(getSimNickName(0, 1, &id, name, sizeof name), 0);
  EXPECT_EQ(id, 0x4142);
  EXPECT_EQ(std::string(name), std::string(32, 'N'));
  // A nonzero byte 10 in the page makes the call return -4, and a failed ioctl returns
  // SEND_FAILED.
  page[10] = 1;
  answer(page);
  EXPECT_EQ(getSimNickName(0, 1, &id, name, sizeof name), -4);
  ioctlFailure();
  EXPECT_EQ(getSimNickName(0, 1, &id, name, sizeof name), SEND_FAILED);
}

TEST_F(Api, RegistryCounts) {
  // The fake registry holds one JBOD, of product 0, with five FRU types.
  EXPECT_EQ(getJbodCount(), 1);
  EXPECT_EQ(getJbodProductId(0), 0);
  EXPECT_EQ(getFruTypeCount(0), 5);
}

}  // namespace
