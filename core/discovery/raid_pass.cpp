// The Adaptec part of the discovery pass and the list of the disks it found.
#include <cstring>
#include <new>

#include "core/diag/debug_log.h"
#include "core/discovery/discovery.h"
#include "core/discovery/registry.h"
#include "core/send/adaptec_sdk.h"
#include "core/send/raid_layers.h"

// Owned here: each rebuild frees the previous array before making a new one.
RaidDiskEntry* g_diskDevRAID = nullptr;
int g_diskDevRAID_count = 0;

namespace {

void rebuildRaidDiskList() {
  delete[] g_diskDevRAID;
  g_diskDevRAID = nullptr;
  g_diskDevRAID_count = 0;
  if (g_diskDev_count <= 0) return;
  // On allocation failure the count stays 0, so isDiskOnRaidCard reports no disk as on the card.
  g_diskDevRAID = new (std::nothrow) RaidDiskEntry[g_diskDev_count];
  if (g_diskDevRAID == nullptr) {
    debugLog(1, "malloc DiskDevRAID array fail\n");
    return;
  }
  for (int i = 0; i < g_diskDev_count; ++i) {
    g_diskDevRAID[i].NAA[0] = g_diskDev[i].NAA[0];
    g_diskDevRAID[i].NAA[1] = g_diskDev[i].NAA[1];
    debugLog(3, "pRaidDisk[%02d].NAA[0] = %08x", i, g_diskDevRAID[i].NAA[0]);
    debugLog(3, " pRaidDisk[%02d].NAA[1] = %08x\n", i, g_diskDevRAID[i].NAA[1]);
  }
  g_diskDevRAID_count = g_diskDev_count;
}

}  // namespace

// The order matters: the disk table is emptied, each RAID handle is scanned, the JBOD count is
// noted, disks are matched and topology built, and only then is the NAA snapshot taken.
int storlib_updateSES() {
  debugLog(5, "\n[StorLib]updateSES enter\n");
  // Only the first kMaxDisks entries exist to be cleared, even when the count is higher.
  int used = g_diskDev_count < kMaxDisks ? g_diskDev_count : kMaxDisks;
  for (int i = 0; i < used; ++i) g_diskDev[i] = DiskRecord{};
  g_diskDev_count = 0;
  g_storlib_scanning = 1;
  for (int k = 0; k < g_storlib_handle_count; ++k) {
    DeviceHandle dh{};
    dh.handle = g_storlib_handle_array[k];
    dh.onRaidCard = 1;
    dh.handleType = HANDLE_TYPE_ADAPTEC_SDK;
    dh.raidDevice = storlib_deviceIdentity(dh.handle);
    updateListedDevice(&dh, 0, storlib_listedAsDisk(dh.handle) ? kDeviceTypeDisk : kTypeNotListed);
  }
  g_jbod_count_storlib = g_jbod_count;
  debugLog(3, "g_jbod_count_storlib: %d\n", g_jbod_count_storlib);
  matchAllDisks();
  updateTopology();
  rebuildRaidDiskList();
  g_storlib_scanning = 0;
  debugLog(5, "[Storlib] updateSES exit\n");
  return 0;
}

bool isDiskOnRaidCard(u32 naa0, u32 naa1) {
  for (int i = 0; i < g_diskDevRAID_count; ++i) {
    if (g_diskDevRAID[i].NAA[0] != naa0 || g_diskDevRAID[i].NAA[1] != naa1) continue;
    debugLog(3, "NAA[0]= %08x, NAA[1]= %08x already on RAID card\n", naa0, naa1);
    return true;
  }
  return false;
}
