// SAS topology over fixture blocks: roots, parent and child links, port
// roles, and links that would make a SIM its own ancestor.
#include <gtest/gtest.h>

#include <cstring>

#include "model_fixture.h"

namespace {

using namespace mt;

// Two rows of `product` that enclosures are placed in; HostRootAndChild uses both, so a parent and
// its child can belong to different rows.
constexpr int kPlvRow = 0, kMarloRow = 3;

class Topology : public ModelTest {
 protected:
  // Base setup runs first, then the product table is filled, because parentOf and childAt call
  // through product[rec->productIndex].
  void SetUp() override {
    ModelTest::SetUp();
    initProducts();
  }
  // SIM 0 of a new present enclosure of `row`, with its own SAS address.
  JbodRecord* enclosure(int row, u32 address) {
    // The record key comes from the SAS address: address 0xA gives "TOPO-10". Enclosures with
    // different addresses therefore get different keys.
    char key[kSerialLength] = {};
    std::snprintf(key, sizeof key, "TOPO-%u", address);
    JbodRecord* rec = g_jbod[getOrNewJBodId(static_cast<u32>(row), key)];
    rec->scanMark = SCAN_SEEN;
    rec->sim[0].state = SIM_PRESENT;
    // updateTopology reads this SIM's ports through the status block. Only SIM 0 gets one, so SIM
    // 1 of every enclosure here has none.
    rec->sim[0].status = new SesStatusBlock();
    // An address is two 32-bit words. Every enclosure and cable here shares the upper word, so
    // only the lower word tells them apart.
    ports(rec).sasAddress[0] = 0x50000000;
    ports(rec).sasAddress[1] = address;
    return rec;
  }
  static SasPortBlock& ports(JbodRecord* rec) { return rec->sim[0].status->sasPorts; }
  // Sets what port `port` of SIM 0 sees at the far end: the attached device type and that device's
  // address.
  static void cable(JbodRecord* rec, int port, u16 type, u32 address) {
    SasPort& p = ports(rec).port[port];
    p.attachedDeviceType = type;
    p.attachedSasAddress[0] = 0x50000000;
    p.attachedSasAddress[1] = address;
  }
  static TopologyNode parentOf(JbodRecord* rec) {
    return product[rec->productIndex].getParent(rec, 0);
  }
  static TopologyNode childAt(JbodRecord* rec, int child) {
    return product[rec->productIndex].getChildAt(rec, 0, child);
  }
};

// Port 0 of a sees a host (type 1), so a becomes the only host port and a root. Each of a and b
// sees the other through a type 2 port, so b hangs under a as child index 0. The count is 2 even
// though index 1 is empty, and indexes past the end or negative give null.
TEST_F(Topology, HostRootAndChild) {
  JbodRecord* a = enclosure(kPlvRow, 0xA);
  JbodRecord* b = enclosure(kMarloRow, 0xB);
  cable(a, 0, 1, 0x4057);  // host adapter
  cable(a, 1, 2, 0xB);
  cable(b, 0, 2, 0xA);
  updateTopology();
  ASSERT_EQ(g_host_port_count, 1);
  EXPECT_EQ(g_host_port[0].node, &a->sim[0]);
  EXPECT_EQ(g_host_port[0].sasAddress[1], 0x4057u);
  EXPECT_EQ(parentOf(a), nullptr);
  EXPECT_EQ(parentOf(b), &a->sim[0]);
  EXPECT_EQ(childAt(a, 0), &b->sim[0]);
  EXPECT_EQ(childAt(a, 1), nullptr);
  EXPECT_EQ(childAt(a, 2), nullptr);
  EXPECT_EQ(childAt(a, -1), nullptr);
  EXPECT_EQ(product[kPlvRow].getChildCount(a, 0), 2);
}

// resetCore clears the previous iteration, so type 3 starts from the same state as type 1. Neither
// type links b under a.
TEST_F(Topology, OnlyAnExpanderPortTakesAChild) {
  for (u16 type : {1, 3}) {
    resetCore();
    JbodRecord* a = enclosure(kPlvRow, 0xA);
    JbodRecord* b = enclosure(kPlvRow, 0xB);
    cable(a, 0, 1, 0x4057);
    cable(a, 1, type, 0xB);
    cable(b, 0, 2, 0xA);
    updateTopology();
    EXPECT_EQ(parentOf(b), nullptr) << type;
    EXPECT_EQ(childAt(a, 0), nullptr) << type;
  }
}

// Port 1 reports a's own address, which must not make a its own parent or child. No port sees type
// 1, so no host port is recorded.
TEST_F(Topology, SimIsNeverItsOwnParent) {
  JbodRecord* a = enclosure(kPlvRow, 0xA);
  cable(a, 0, 2, 0xF);
  cable(a, 1, 2, 0xA);  // a downstream port that reports the SIM's own address
  updateTopology();
  EXPECT_EQ(parentOf(a), nullptr);
  EXPECT_EQ(childAt(a, 0), nullptr);
  EXPECT_EQ(g_host_port_count, 0);
}

// Every SIM is cabled to the next one in a ring, so accepting every link would close a cycle.
TEST_F(Topology, LinkClosingACycleIsRefused) {
  JbodRecord* a = enclosure(kPlvRow, 0xA);
  JbodRecord* b = enclosure(kMarloRow, 0xB);
  JbodRecord* c = enclosure(kPlvRow, 0xC);
  // a -> b -> c -> a, each cabled upstream to an expander.
  cable(a, 0, 2, 0xC);
  cable(a, 1, 2, 0xB);
  cable(b, 0, 2, 0xA);
  cable(b, 1, 2, 0xC);
  cable(c, 0, 2, 0xB);
  cable(c, 1, 2, 0xA);
  updateTopology();
  // Three SIMs with no cycle allow at most two parent links, and the test expects exactly two.
  int links = 0;
  for (JbodRecord* r : {a, b, c}) links += parentOf(r) != nullptr ? 1 : 0;
  EXPECT_EQ(links, 2);
  // Walking up from any SIM ends within the chain.
  for (JbodRecord* r : {a, b, c}) {
    TopologyNode n = &r->sim[0];
    int steps = 0;
    // The four-step cap makes a cycle fail the test instead of looping forever.
    while (n && steps < 4) {
      n = n->status->sasPorts.parent;
      ++steps;
    }
    EXPECT_LT(steps, 4);
  }
}

// With model case 0 registered in row 0, port 2 is the upstream port: the host and the parent are
// both found there, and port 0 reaches the child.
TEST_F(Topology, WrnUsesPortTwoUpstream) {
  registerModel(modelCases()[0]);  // wrn in row 0
  JbodRecord* a = enclosure(0, 0xA);
  JbodRecord* b = enclosure(0, 0xB);
  cable(a, 2, 1, 0x4057);
  cable(a, 0, 2, 0xB);
  cable(b, 2, 2, 0xA);
  updateTopology();
  ASSERT_EQ(g_host_port_count, 1);
  EXPECT_EQ(g_host_port[0].node, &a->sim[0]);
  EXPECT_EQ(parentOf(b), &a->sim[0]);
  EXPECT_EQ(childAt(a, 0), &b->sim[0]);
}

TEST_F(Topology, SimWithoutABlockNeitherLinksNorAdopts) {
  JbodRecord* a = enclosure(kPlvRow, 0xA);
  cable(a, 0, 1, 0x4057);
  // SIM 1 has no status block, so every lookup through it gives null, and attachChild adopts
  // nothing.
  EXPECT_EQ(product[kPlvRow].getParent(a, 1), nullptr);
  EXPECT_EQ(product[kPlvRow].getChildAt(a, 1, 0), nullptr);
  u32 address[2] = {0x50000000, 0xB};
  EXPECT_EQ(product[kPlvRow].attachChild(a, 1, &a->sim[0], address), nullptr);
}

}  // namespace
