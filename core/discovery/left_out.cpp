/*
 * Sums and reports the g_left_out counters through kFullTables, one row per counter. Each row
 * holds a member pointer to the counter and the wording of its warning. devicesLeftOut adds up all
 * four counters. warnDevicesLeftOut prints one stderr line for each nonzero counter.
 */
#include "core/discovery/left_out.h"

#include <cstdio>

#include "core/discovery/jbod_limits.h"

LeftOutDevices g_left_out{};

namespace {

// "Warning: 3 disk paths were left out: the disk table holds 2048 disk paths. ..."
struct FullTable {
  // A pointer to a LeftOutDevices member, so both functions read every counter with the same loop.
  int LeftOutDevices::*count;
  const char* device;   // one
  const char* devices;  // more
  const char* table;
  int size;
  const char* entries;
  const char* consequence;
};

constexpr FullTable kFullTables[] = {
    {&LeftOutDevices::ports, "SCSI port", "SCSI ports", "the OS handle table", kMaxOsHandles,
     "ports and disks", "The enclosures behind them are not listed."},
    {&LeftOutDevices::physicalDrives, "PhysicalDrive", "PhysicalDrives", "the OS handle table",
     kMaxOsHandles, "ports and disks", "Their disks are not reached."},
    {&LeftOutDevices::sims, "enclosure SIM", "enclosure SIMs", "the enclosure list", kMaxJbods,
     "enclosures", "Their enclosures are not listed."},
    {&LeftOutDevices::diskPaths, "disk path", "disk paths", "the disk table", kMaxDisks,
     "disk paths", "A disk none of whose paths was recorded shows its data as NA (not read)."},
};

}  // namespace

int devicesLeftOut() {
  int n = 0;
  for (const FullTable& t : kFullTables) n += g_left_out.*t.count;
  return n;
}

void warnDevicesLeftOut() {
  for (const FullTable& t : kFullTables) {
    int n = g_left_out.*t.count;
    if (n == 0) continue;
    // Standard output is flushed first, so the warning follows output already written when both
    // streams share one terminal.
    std::fflush(stdout);
    // The noun and verb follow n. With sims at 1 the line reads "Warning: 1 enclosure SIM was left
    // out: the enclosure list holds 64 enclosures. Their enclosures are not listed."
    std::fprintf(stderr, "Warning: %d %s %s left out: %s holds %d %s. %s\n", n,
                 n == 1 ? t.device : t.devices, n == 1 ? "was" : "were", t.table, t.size,
                 t.entries, t.consequence);
  }
}
