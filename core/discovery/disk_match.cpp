// Binding of the disks a discovery pass found (g_diskDev) to the disk slots
// of the enclosures' status blocks, by NAA.
#include <cstring>

#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/discovery/discovery.h"
#include "core/fru/fru_types.h"
#include "core/send/raid_layers.h"
#include "core/discovery/registry.h"

namespace {

// Bit 0 of a g_diskDev entry's flags. bind clears it, and every binding path checks it first, so
// one found disk binds at most one slot across all enclosures.
constexpr u8 kFound = 0x01;  // g_diskDev: found, not yet bound

bool sameNaa(const DiskRecord& a, const DiskRecord& b) {
  return a.NAA[0] == b.NAA[0] && a.NAA[1] == b.NAA[1];
}

// The identity every binding copies from a found disk into a slot.
void copyIdentity(DiskRecord& slot, const DiskRecord& disk) {
  slot.lastLba = disk.lastLba;
  slot.blockLength = disk.blockLength;
  // vendor and product copy all but their last byte, leaving the slot's final byte as it was.
  // serial copies every byte.
  std::memcpy(slot.vendor, disk.vendor, sizeof slot.vendor - 1);
  std::memcpy(slot.product, disk.product, sizeof slot.product - 1);
  std::memcpy(slot.serial, disk.serial, sizeof slot.serial);
  slot.revision = disk.revision;
  slot.readWhole = disk.readWhole;
}

// Marks the slot bound to the found disk, which then binds no other slot.
void bind(DiskRecord& slot, DiskRecord& disk, const JbodRecord* jbod, int sim, int d) {
  slot.flags |= DISK_BOUND;
  const DeviceHandle& h = disk.devHandle;
  debugLog(5, "match disk handle=%x pathid=%d targetid=%d lun=%d to Jbod %d dev %d disk %d\n",
           h.handle, h.pathId, h.targetId, h.lun, static_cast<int>(jbod->index), sim, d);
  // Disks that still carry the bit after matchAllDisks are the ones logged as not matched.
  disk.flags &= static_cast<u8>(~kFound);
}

// Calls f(sim, slot, record) for every disk slot of the SIMs that are not
// absent, SIM 0 first, until f returns true; true when it did.
template <typename F>
bool forEachDiskSlot(JbodRecord* jbod, F&& f) {
  const ProductDesc* row = productRow(jbod);
  // With no row, or a missing disk-record or FRU-count callback, f is never called and the result
  // is false.
  if (row == nullptr || row->getDiskRecord == nullptr || row->getFruCount == nullptr) return false;
  int count = row->getFruCount(FRU_DISK);
  // Only SIM indices 0 and 1 are visited.
  for (int sim = 0; sim < 2; ++sim) {
    if (jbod->sim[sim].state == SIM_ABSENT) continue;
    for (int d = 0; d < count; ++d) {
      DiskRecord* rec = row->getDiskRecord(jbod, sim, d);
      if (rec != nullptr && f(sim, d, rec)) return true;
    }
  }
  return false;
}

}  // namespace

// Copies the whole handle and the interposer. matchDiskToJbod copies only four handle fields and
// leaves the interposer as it was.
void copyDiskBinding(DiskRecord& slot, const DiskRecord& disk) {
  slot.devHandle = disk.devHandle;
  copyIdentity(slot, disk);
  slot.interposer = disk.interposer;
  slot.flags |= DISK_BOUND;
}

int matchDiskHandlesDefault(JbodRecord* jbod) {
  const ProductDesc* row = productRow(jbod);
  // row is not null here, because forEachDiskSlot returns before calling the lambda when it is.
  forEachDiskSlot(jbod, [&](int sim, int d, DiskRecord* rec) {
    // An uninstalled slot keeps its DISK_BOUND flag as it stands, since the flag is cleared only
    // after this test. The status callback is optional.
    if (row->getFruStatus && row->getFruStatus(jbod, sim, FRU_DISK, d) == STATUS_UNINSTALLED)
      return false;
    // Cleared first, so an installed slot whose disk this pass did not find ends unbound.
    rec->flags &= static_cast<u8>(~DISK_BOUND);
    // The first found disk with the same NAA binds the slot, and the break leaves later duplicates
    // found.
    for (int i = 0; i < g_diskDev_count; ++i) {
      DiskRecord& disk = g_diskDev[i];
      debugLog(5, "g_diskDev[%d].valid=%d\n", i, disk.flags & kFound);
      if (!(disk.flags & kFound)) continue;
      debugLog(5, "g_diskDev[%d].NAA[0]=%x localdiskDev->NAA[0]=%x\n", i, disk.NAA[0], rec->NAA[0]);
      debugLog(5, "g_diskDev[%d].NAA[1]=%x localdiskDev->NAA[1]=%x\n", i, disk.NAA[1], rec->NAA[1]);
      if (!sameNaa(disk, *rec)) continue;
      copyDiskBinding(*rec, disk);
      bind(*rec, disk, jbod, sim, d);
      break;
    }
    // Always false, so every slot of the enclosure is visited.
    return false;
  });
  return 0;
}

int matchDiskToJbod(JbodRecord* jbod, DiskRecord* entry) {
  return forEachDiskSlot(jbod, [&](int sim, int d, DiskRecord* rec) {
    // An entry already bound, or never marked found, matches no slot, and the result is 0.
    if (!(entry->flags & kFound) || !sameNaa(*entry, *rec)) return false;
    rec->devHandle.handle = entry->devHandle.handle;
    rec->devHandle.pathId = entry->devHandle.pathId;
    rec->devHandle.targetId = entry->devHandle.targetId;
    rec->devHandle.lun = entry->devHandle.lun;
    copyIdentity(*rec, *entry);
    bind(*rec, *entry, jbod, sim, d);
    return true;
  }) ? 1 : 0;
}

int matchDiskToJbods(DiskRecord* entry) {
  // Enclosures are tried in g_jbod order, and the first that binds the entry ends the search.
  for (int i = 0; i < g_jbod_count; ++i)
    if (matchDiskToJbod(g_jbod[i], entry)) return 1;
  return 0;
}

void matchAllDisks() {
  for (int i = 0; i < g_jbod_count; ++i) {
    JbodRecord* rec = g_jbod[i];
    // Outside a storlib scan, an enclosure with either SIM on a RAID card is skipped, and its
    // slots keep their earlier bindings.
    if (!g_storlib_scanning && (rec->sim[0].devHandle.onRaidCard || rec->sim[1].devHandle.onRaidCard)) {
      debugLog(3, "Pass devices on RAID: jbod_i:%d\n", i);
      continue;
    }
    const ProductDesc* row = productRow(rec);
    if (row == nullptr || row->matchDiskHandles == nullptr) continue;
    row->matchDiskHandles(rec);
  }
  // Every entry still marked found was bound by no enclosure, and only these are logged.
  for (int i = 0; i < g_diskDev_count; ++i) {
    const DiskRecord& disk = g_diskDev[i];
    if (disk.flags & kFound)
      debugLog(5, "not match disk handle=%x pathid=%d targetid=%d lun=%d\n", disk.devHandle.handle,
               disk.devHandle.pathId, disk.devHandle.targetId, disk.devHandle.lun);
  }
}
