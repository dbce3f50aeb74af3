// One enclosure of a small fake model over one scripted SIM device: both
// SIMs reach the scripted device, the model has four disk slots whose
// records and statuses the test sets, and named FRUs with three data items.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/fru/fru_types.h"
#include "core/discovery/registry.h"
#include "core/discovery/discovery.h"
#include "tests/core/scripted_handle.h"

namespace fakemodel {

constexpr int kModelDisks = 4;
inline int g_simStatus[2];
inline int g_diskStatus[2][kModelDisks];
inline DiskRecord g_disks[2][kModelDisks];

inline int fruStatus(JbodRecord*, int sim, int type, int index) {
  if (type == FRU_SES) return g_simStatus[sim];
  return type == FRU_DISK ? g_diskStatus[sim][index] : STATUS_NORMAL;
}
inline int fruCount(int type) { return type == FRU_DISK ? kModelDisks : 2; }
inline void fruName(JbodRecord*, int type, int index, char* out) {
  std::sprintf(out, "Unit%d-%d", type, index);
}
inline DiskRecord* diskRecord(JbodRecord*, int sim, int i) { return &g_disks[sim][i]; }
inline bool diskHandle(JbodRecord*, int sim, int i) { return g_disks[sim][i].flags & 1; }
inline int dataCount(int) { return 3; }
inline const char* dataName(int, int item) {
  static const char* const kNames[] = {"Item0", "Item1", "Item2"};
  return kNames[item];
}
// Item 1 is never shown.
inline bool dataSupported(JbodRecord*, int, int, int item) { return item != 1; }
inline void dataValue(JbodRecord*, int sim, int, int index, int item, char* out) {
  std::sprintf(out, "v%d.%d.%d", sim, index, item);
}

class FakeModelTest : public ScriptedHandleTest {
 protected:
  void SetUp() override {
    ScriptedHandleTest::SetUp();
    clearJbodList();
    std::memset(product, 0, sizeof product);
    std::memset(g_disks, 0, sizeof g_disks);
    std::memset(g_diskStatus, 0, sizeof g_diskStatus);
    g_simStatus[0] = g_simStatus[1] = STATUS_NORMAL;
    ProductDesc& r = product[0];
    r.fru_type_count = 5;
    r.getFruStatus = fruStatus;
    r.getFruCount = fruCount;
    r.getFruNameKey = fruName;
    r.getDiskRecord = diskRecord;
    r.hasDiskHandle = diskHandle;
    r.getFruDataCount = dataCount;
    r.getFruDataNameKey = dataName;
    r.isFruDataSupported = dataSupported;
    r.getFruDataValueKey = dataValue;
    char serial[kSerialLength] = "FAKE-1";
    ASSERT_EQ(newJbodRecord(0, serial), 0);
    for (JbodSim& s : g_jbod[0]->sim) s.devHandle = dh;
  }
  void TearDown() override {
    for (int i = 0; i < g_jbod_count; ++i) delete g_jbod[i];
    clearJbodList();
    std::memset(product, 0, sizeof product);
    ScriptedHandleTest::TearDown();
  }
  ProductDesc& row() { return product[0]; }

  // A bound disk record in slot d of that SIM.
  DiskRecord& bindDisk(int sim, int d) {
    DiskRecord& r = g_disks[sim][d];
    r.flags |= 1;
    r.devHandle = dh;
    return r;
  }
};

}  // namespace fakemodel
