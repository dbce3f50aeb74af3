// Three chained enclosures (rigs/chain.json) with the real model drivers:
// the topology the pass builds from the SIMs' cabling, and the system-log
// and maintenance slots as the dialog program calls them, checked against
// the commands the emulator received.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/api/api.h"
#include "core/fru/defaults.h"
#include "core/tables/name_table.h"
#include "emu/faults.h"
#include "core/discovery/startup.h"
#include "tests/discovery/rig_fixture.h"

namespace {

using namespace coretest;

constexpr u8 OP_SEND_DIAGNOSTIC = 0x1D, OP_RECEIVE_DIAGNOSTIC = 0x1C, OP_READ_BUFFER = 0x3C;

class ChainRigTest : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    installRig("rigs/chain.json");
    useProgramRegistration();
    ASSERT_EQ(initSES(0), 0);
    ASSERT_EQ(g_jbod_count, 3);
  }

  // JBOD numbers follow the rig: head, middle, tail.
  JbodRecord* jbod(int n) { return g_jbod[n]; }
  const ProductDesc& row(int n) { return product[jbod(n)->productIndex]; }
  JbodSim* node(int n, int sim) { return &jbod(n)->sim[sim]; }

  // The commands of one opcode the emulator received for a device since the log was emptied.
  std::vector<kiv::emu::LogEntry> sent(const std::string& device, u8 opcode) {
    std::vector<kiv::emu::LogEntry> out;
    for (const auto& e : emu_->commandLog())
      if (e.device == device && !e.cdb.empty() && e.cdb[0] == opcode) out.push_back(e);
    return out;
  }
  void markLog() { emu_->clearLog(); }
  nlohmann::json lastRequest(const std::string& device) { return emu_->processState(device)["logRequest"]; }

};

TEST_F(ChainRigTest, DiscoveryLinksTheChain) {
  ASSERT_EQ(std::string(jbod(0)->serialNo), "PLV60C3000100");
  ASSERT_EQ(std::string(jbod(2)->serialNo), "MRL24C3000300");
  // Both SIMs of the head hang on host ports; below each, the chain of the same SIM number.
  ASSERT_EQ(g_host_port_count, 2);
  EXPECT_EQ(g_host_port[0].node, node(0, 0));
  EXPECT_EQ(g_host_port[1].node, node(0, 1));
  u8 host[8];
  std::memcpy(host, g_host_port[0].sasAddress, 8);
  EXPECT_EQ(kiv::getBe64(host), 0x500605b00d0e0f00ull);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(row(0).getParent(jbod(0), s), nullptr);
    EXPECT_EQ(row(1).getParent(jbod(1), s), node(0, s));
    EXPECT_EQ(row(2).getParent(jbod(2), s), node(1, s));
    EXPECT_EQ(row(0).getChildAt(jbod(0), s, 0), node(1, s));
    EXPECT_EQ(row(0).getChildAt(jbod(0), s, 1), nullptr);
    EXPECT_EQ(row(1).getChildAt(jbod(1), s, 0), node(2, s));
    EXPECT_EQ(row(2).getChildAt(jbod(2), s, 0), nullptr);
    EXPECT_EQ(row(2).getChildAt(jbod(2), s, 2), nullptr);
  }
  // A rescan builds the same chain again.
  ASSERT_EQ(rescanSES(), 0);
  EXPECT_EQ(g_host_port_count, 2);
  EXPECT_EQ(row(2).getParent(jbod(2), 1), node(1, 1));
}

// Over the system-log page: the capacity is read once, the request counts
// its whole length and carries the byte offset of the entry asked for.
TEST_F(ChainRigTest, LogSlotsOverTheLogPage) {
  JbodRecord* head = jbod(0);
  const ProductDesc& r = row(0);
  markLog();
  EXPECT_EQ(r.getMessageCapacity(head, 0), 512);
  EXPECT_EQ(r.getMessageCapacity(head, 0), 512);
  EXPECT_EQ(sent("head.sim0", OP_SEND_DIAGNOSTIC).size(), 1u) << "the capacity is read once";
  EXPECT_EQ(sent("head.sim0", OP_SEND_DIAGNOSTIC)[0].cdb[1], 0x13);

  ASSERT_EQ(r.updateMessage(head, 0), 0);
  EXPECT_EQ(lastRequest("head.sim0")["offset"], 0);
  EXPECT_EQ(r.getMessageCnt(head, 0), 4);
  EXPECT_EQ(r.getMessageStartOffset(head, 0), 0);
  EXPECT_FALSE(r.hasMoreMessage(head, 0));
  char text[kMessageKeySize], source[kMessageSourceSize];
  ASSERT_EQ(r.getMessageKeyAt(head, 0, 1, text), 1);
  EXPECT_STREQ(text, "2026/05/04 07:59:58\tDISK %s is installed.");
  ASSERT_EQ(r.getMessageSourceKeyAt(head, 0, 1, source), 1);
  EXPECT_STREQ(source, "05") << "the parameter 0x85 without its flag";
  u8 bytes[9] = {};
  ASSERT_EQ(r.getMessageInBytesAt(head, 0, 1, bytes), 1);
  EXPECT_EQ(bytes[0], 61);
  EXPECT_EQ(bytes[1], 5);
  EXPECT_EQ(bytes[8], 2) << "a disk event";
  EXPECT_EQ(r.getMessageTypeAt(head, 0, 2), 1) << "a fan failure is an alert";
  EXPECT_EQ(r.getMessageKeyAt(head, 0, 4, text), 0) << "beyond the block";
  EXPECT_EQ(r.getMessageInBytesAt(head, 0, 4, bytes), 0) << "beyond the block";
  EXPECT_EQ(r.getMessageTypeAt(head, 0, -1), 0);
  EXPECT_STREQ(r.getMessageActionKeyAt(head, 0, 64), g_name_table[NAME_ID_BLANK]);

  ASSERT_EQ(r.updateMessageWithOffset(head, 0, 100), 0);
  EXPECT_EQ(lastRequest("head.sim0")["offset"], 800) << "bytes 5..7 read 00 03 20";
  EXPECT_EQ(r.getMessageCnt(head, 0), 0);
  EXPECT_EQ(r.getMessageStartOffset(head, 0), 100);
  EXPECT_EQ(r.updateMessageWithOffset(head, 0, -1), SEND_FAILED) << "no such entry";
  EXPECT_EQ(r.updateMessageWithOffset(head, 0, 0x200000), SEND_FAILED) << "beyond 24-bit offsets";

  // A block cut short (its header, or some of the entries it counts) is read
  // again; one that never arrives whole reads as failed and empty.
  struct Cut {
    u32 bytes;
    int count;
    int result;
    int entries;
  } cuts[] = {{11, 1, SEND_OK, 4},
              {30, 2, SEND_OK, 4},
              {30, 3, SEND_SHORT_TRANSFER, 0},
              {11, -1, SEND_SHORT_TRANSFER, 0},
              {43, -1, SEND_SHORT_TRANSFER, 0}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.bytes);
    ASSERT_EQ(r.updateMessage(head, 0), 0);
    kiv::emu::Fault cut = kiv::emu::makeFault("head.sim0", kiv::emu::FaultKind::ShortTransfer);
    cut.opcode = OP_RECEIVE_DIAGNOSTIC;
    cut.bytes = c.bytes;
    cut.count = c.count;
    emu_->addFault(cut);
    EXPECT_EQ(r.updateMessage(head, 0), c.result);
    EXPECT_EQ(r.getMessageCnt(head, 0), c.entries);
    emu_->clearFaults();
  }
}

// Reading the capacity after a block over the page gives the block up.
TEST_F(ChainRigTest, CapacityOverThePageEmptiesTheCache) {
  JbodRecord* head = jbod(0);
  ASSERT_EQ(row(0).updateMessage(head, 1), 0);
  EXPECT_EQ(row(0).getMessageCnt(head, 1), 64);
  EXPECT_TRUE(row(0).hasMoreMessage(head, 1));
  EXPECT_EQ(row(0).getMessageStartOffset(head, 1), 30) << "a full ring starts at its oldest entry";
  EXPECT_EQ(row(0).getMessageCapacity(head, 1), 100);
  EXPECT_EQ(row(0).getMessageCnt(head, 1), 0);
  EXPECT_FALSE(row(0).hasMoreMessage(head, 1));
}

// A SIM that does not list the page is read through READ BUFFER: buffer 9
// for the first block, 8 at an offset, mode 3 for the capacity, which
// leaves the cached block alone.
TEST_F(ChainRigTest, LogSlotsOverReadBuffer) {
  JbodRecord* middle = jbod(1);
  const ProductDesc& r = row(1);
  EXPECT_EQ(isPageSupported(middle, 1, 0x13), 0);
  markLog();
  ASSERT_EQ(r.updateMessage(middle, 1), 0);
  ASSERT_EQ(r.updateMessageWithOffset(middle, 1, 2), 0);
  EXPECT_EQ(r.getMessageCnt(middle, 1), 1);
  EXPECT_EQ(r.getMessageCapacity(middle, 1), 256);
  EXPECT_EQ(r.getMessageCnt(middle, 1), 1);
  EXPECT_EQ(r.getMessageStartOffset(middle, 1), 2);
  auto reads = sent("middle.sim1", OP_READ_BUFFER);
  ASSERT_EQ(reads.size(), 3u);
  using Cdb = std::vector<u8>;
  EXPECT_EQ(reads[0].cdb, (Cdb{0x3C, 0x01, 0x09, 0, 0, 0x00, 0, 0x02, 0x0C, 0}));
  EXPECT_EQ(reads[1].cdb, (Cdb{0x3C, 0x01, 0x08, 0, 0, 0x10, 0, 0x02, 0x0C, 0}));
  EXPECT_EQ(reads[2].cdb, (Cdb{0x3C, 0x03, 0x08, 0, 0, 0x00, 0, 0x00, 0x04, 0}));
  EXPECT_TRUE(sent("middle.sim1", OP_SEND_DIAGNOSTIC).empty());
}

// The maintenance requests: yol's and plv's own slots, the 12-byte form
// through the SIM that carries them; SIM 1 writes its own address.
TEST_F(ChainRigTest, ClearAndAddressRequests) {
  for (int n : {0, 1}) {
    ASSERT_NE(row(n).clrPhyErrCnt, nullptr) << n;
    ASSERT_NE(row(n).clrSysLog, nullptr) << n;
    ASSERT_NE(row(n).setSasAddress, nullptr) << n;
  }
  EXPECT_EQ(row(2).clrSysLog, nullptr) << "marlo goes through the per-enclosure interface";
  u8 table[108 * 16];
  ASSERT_EQ(getPhyErrCnt(0, 0, table, sizeof table), 0);
  EXPECT_EQ(kiv::getBe32(table + 16), 12u);
  EXPECT_EQ(cli_clrPhyErrCnt(0, 1), 0);
  ASSERT_EQ(getPhyErrCnt(0, 0, table, sizeof table), 0);
  EXPECT_EQ(kiv::getBe32(table + 16), 12u) << "SIM 0's expander keeps its counters";
  EXPECT_EQ(cli_clrPhyErrCnt(0, 0), 0);
  ASSERT_EQ(getPhyErrCnt(0, 0, table, sizeof table), 0);
  EXPECT_EQ(kiv::getBe32(table + 16), 0u);

  // SIM 1 names itself: element 39, a 20-byte page.
  const u8 address[8] = {0x50, 0x01, 0xe6, 0x77, 0x00, 0xfc, 0x30, 0x7e};
  markLog();
  EXPECT_EQ(cli_setSasAddress(1, 1, address), 0);
  auto sends = sent("middle.sim1", OP_SEND_DIAGNOSTIC);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].requested, 20u);
  EXPECT_EQ(cli_clrSysLog(2, 0), 0);
  EXPECT_EQ(row(2).updateMessage(jbod(2), 0), 0);
  EXPECT_EQ(row(2).getMessageCnt(jbod(2), 0), 0);
}

}  // namespace
