// How large a host the core records whole: the sizes of its enclosure list,
// disk table, OS handle table and SAS topology roots, and how many units one
// port may list.
// JBOD numbers lie below kMaxJbods.
#pragma once

constexpr int kMaxJbods = 64;
// g_host_port holds a root for every SIM of the enclosure list: the topology
// adds at most one a SIM, the host port its upstream port is cabled to.
constexpr int kMaxHostPorts = 2 * kMaxJbods;
// g_diskDev holds an entry per disk path: 1,024 disks on two paths each.
constexpr int kMaxDisks = 2 * 1024;
// g_handle_table holds the "\\.\scsi%d:" ports and a "\\.\PhysicalDrive%d"
// per disk path.
constexpr int kMaxScsiPorts = 64;
constexpr int kMaxOsHandles = kMaxScsiPorts + kMaxDisks;
// One port may list every SIM and every disk path of such a host.
constexpr int kMaxPortUnits = 2 * kMaxJbods + kMaxDisks;
