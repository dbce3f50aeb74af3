// The per-SIM cache of one enclosure processor's SES data. Every model keeps
// the same records in the same order; the arrays are sized for the largest
// model and each model uses the first entries of its own counts.
#pragma once
#include "core/discovery/discovery.h"
#include "core/fru/fru_records.h"
#include "kiv_types.h"
#include "core/discovery/registry.h"
#include "core/fru/status_records.h"
#include "core/tables/syslog.h"

namespace models {
constexpr int kMaxSlots = 60;
constexpr int kMaxFans = 10;
constexpr int kMaxPsus = 2;
constexpr int kMaxTemperatures = 12;
constexpr int kMaxVoltages = 10;
constexpr int kMaxConnectors = 64;
constexpr int kWidePorts = 3;
}  // namespace models

// One of the SIM's wide ports.
struct SasPort {
  u32 attachedSasAddress[2];  // the 8 bytes in page order
  JbodSim* child;             // topology node below this port
  u16 attachedDeviceType;     // 1 end device, 2 expander
};

// The SIM's own SAS address and wide ports: the topology input.
struct SasPortBlock {
  JbodSim* parent;      // topology node upstream of the SIM
  u32 sasAddress[2];    // the 8 bytes in page order
  SasPort port[models::kWidePorts];
};

// The system-log cache: the last block of log entries read from the SIM.
// Sizes and offsets are in bytes, as the SIM reports them.
namespace models {
constexpr int kSyslogCacheEntries = 64;
}
struct SyslogCache {
  u32 count : 24;  // bytes of entries in the block, bounded by the cache and what arrived
  u32 more : 1;    // the SIM holds entries after the block
  u32 capacity;    // of the whole log; 0 until read
  u32 start;       // offset of the first cached entry
  SyslogRecord entries[models::kSyslogCacheEntries];
};

// Disk slot bits besides those of the core (DISK_BOUND, the status at
// DISK_STATUS_SHIFT, DISK_SATA): IDENT, the link speed code in bits 6..7, and
// RMV in bit 0 of the remove flags (the record's third byte).
namespace models {
constexpr u8 kDiskIdent = 0x20;
constexpr int kDiskSpeedShift = 6;
constexpr int kRemoveFlagsByte = 1;  // index into DiskRecord::slotBytes
}  // namespace models

struct SesStatusBlock {
  EnclosureRecord enclosure;
  SimRecord sims[2];
  DiskRecord disks[models::kMaxSlots];
  FanRecord fans[models::kMaxFans];
  PsRecord psus[models::kMaxPsus];
  TemperatureRecord temperatures[models::kMaxTemperatures];
  VoltageRecord voltages[models::kMaxVoltages];
  u32 summary;  // bits 0..2 SIMs, 3..5 disks, 6..8 fans, 9..11 power supplies
  SasPortBlock sasPorts;
  SyslogCache syslog;
  SasConnectorRecord connectors[models::kMaxConnectors];
};
