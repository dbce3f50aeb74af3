// Single-FRU and whole-JBOD refresh outside a discovery pass.
#include <vector>

#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/discovery/discovery.h"

namespace {

// A zeroed handle names no device: OS handles are never 0.
bool namesDevice(const DeviceHandle& dh) {
  return !(dh.handleType == HANDLE_TYPE_OS && dh.handle == 0);
}

struct KeptBinding {
  int sim;
  int slot;
  DiskRecord disk;
};

// The bound disk slots of both SIMs, copied before a SIM's status block is
// replaced.
std::vector<KeptBinding> boundSlots(JbodRecord* jbod, const ProductDesc& row) {
  std::vector<KeptBinding> kept;
  if (row.getDiskRecord == nullptr || row.getFruCount == nullptr) return kept;
  int count = row.getFruCount(FRU_DISK);
  for (int sim = 0; sim < 2; ++sim)
    for (int d = 0; d < count; ++d)
      if (const DiskRecord* rec = row.getDiskRecord(jbod, sim, d); rec && (rec->flags & DISK_BOUND))
        kept.push_back({sim, d, *rec});
  return kept;
}

// A fresh block lists its disks unbound; slots that still report the NAA
// they were bound to get their binding back.
void restoreBindings(JbodRecord* jbod, const ProductDesc& row, const std::vector<KeptBinding>& kept) {
  for (const KeptBinding& k : kept) {
    DiskRecord* rec = row.getDiskRecord(jbod, k.sim, k.slot);
    if (rec == nullptr || (rec->flags & DISK_BOUND)) continue;
    if (rec->NAA[0] != k.disk.NAA[0] || rec->NAA[1] != k.disk.NAA[1]) continue;
    copyDiskBinding(*rec, k.disk);
  }
}

int refreshSim(JbodRecord* jbod, int sim) {
  DeviceHandle dh = jbod->sim[sim].devHandle;
  if (!namesDevice(dh)) {
    debugLog(3, "JBOD %d SIM %d has no device to refresh\n", static_cast<int>(jbod->index), sim);
    return 0;
  }
  ProductDesc* row = productRow(jbod);
  std::vector<KeptBinding> kept;
  if (row != nullptr) kept = boundSlots(jbod, *row);
  int result = updateSCSIDev(&dh, UPDATE_SCSI_DEV_FRU_CB_UPDATE);
  if (row != nullptr) restoreBindings(jbod, *row, kept);
  return result < 0 ? 0 : 1;
}

// The disk table is emptied and holds the one disk scanned again, which
// binds itself to the slot that lists its NAA.
int refreshDisk(JbodRecord* jbod, int sim, int index) {
  ProductDesc* row = productRow(jbod);
  DiskRecord* rec = row && row->getDiskRecord ? row->getDiskRecord(jbod, sim, index) : nullptr;
  if (rec == nullptr) return 1;
  DeviceHandle dh = rec->devHandle;
  if (!namesDevice(dh)) {
    debugLog(3, "JBOD %d SIM %d disk %d has no device to refresh\n", static_cast<int>(jbod->index),
             sim, index);
    return 0;
  }
  int used = g_diskDev_count < kMaxDisks ? g_diskDev_count : kMaxDisks;
  for (int i = 0; i < used; ++i) g_diskDev[i] = DiskRecord{};
  g_diskDev_count = 0;
  return updateSCSIDev(&dh, UPDATE_SCSI_DEV_DISK) < 0 ? 0 : 1;
}

}  // namespace

int refreshFru(JbodRecord* jbod, int sim, int type, int index) {
  if (jbod == nullptr || (sim != 0 && sim != 1)) return 0;
  if (type == FRU_SIM) return refreshSim(jbod, sim);
  if (type == FRU_DISK) return refreshDisk(jbod, sim, index);
  return 0;
}

int refreshJbod(JbodRecord* jbod) {
  if (jbod == nullptr) return 0;
  ProductDesc* row = productRow(jbod);
  int count = row && row->getFruCount ? row->getFruCount(FRU_DISK) : 0;
  for (int sim = 0; sim < 2; ++sim) {
    if (getFruStatusDefault(jbod, sim, FRU_SIM, sim) == STATUS_WARNING) continue;
    refreshFru(jbod, sim, FRU_SIM, sim);
    for (int d = 0; d < count; ++d)
      if (getFruStatusDefault(jbod, sim, FRU_DISK, d) != STATUS_WARNING)
        refreshFru(jbod, sim, FRU_DISK, d);
  }
  return 0;
}
