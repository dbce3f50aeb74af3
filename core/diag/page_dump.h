// Developer printers of SES pages. Each prints nothing unless
// level <= g_debug_level, prints with plain formatted output and leaves the
// page as it is. `received` is the number of bytes that actually arrived:
// no printer reads past it, whatever lengths and counts the page reports,
// and a page or descriptor cut short is reported as such.
#pragma once
#include "kiv_types.h"

// SES configuration page (0x01).
void dumpConfigurationPage(int level, const u8* page, int received);

// SES additional element status page (0x0A), with the SAS PHY descriptors
// (28 bytes each) and Fibre Channel port descriptors (16 bytes each) that its
// protocol-specific parts carry; `count` is the number the descriptor reports.
void dumpAdditionalElementStatusPage(int level, const u8* page, int received);
void dumpSasPhyDescriptors(int level, const u8* phys, int count, int received);
void dumpFcPortDescriptors(int level, const u8* ports, int count, int received);

// A run of `count` 4-byte status elements of one type from the enclosure
// status page (0x02), numbered from 0.
void dumpDeviceElementStatus(int level, const u8* elements, int count, int received);
void dumpPowerSupplyStatus(int level, const u8* elements, int count, int received);
void dumpCoolingStatus(int level, const u8* elements, int count, int received);
void dumpTemperatureSensorStatus(int level, const u8* elements, int count, int received);
void dumpEnclosureServicesStatus(int level, const u8* elements, int count, int received);
void dumpVoltageSensorStatus(int level, const u8* elements, int count, int received);
void dumpAlarmStatus(int level, const u8* elements, int count, int received);
void dumpEnclosureStatus(int level, const u8* elements, int count, int received);
void dumpSasConnectorStatus(int level, const u8* elements, int count, int received);
void dumpSasExpanderStatus(int level, const u8* elements, int count, int received);

// SES download microcode status page (0x0E).
void dumpDownloadMicrocodeStatusPage(int level, const u8* page, int received);

// The system-log block that READ BUFFER mode 1 returns: a 12-byte header,
// then 8-byte log entries.
void dumpReadBufferLogData(int level, const u8* data, int received);

// The vendor PHY status page (0x14 or 0x1D): PHY count, counters per PHY, the
// big-endian 32-bit counters PHY by PHY, then one speed byte per PHY.
void dumpPhyStatusPage(int level, const u8* page, int received);
// A table of phyCount x countersPerPhy big-endian 32-bit counters, one line per PHY.
void dumpPhyErrorCounters(int level, int phyCount, int countersPerPhy, const u8* counters,
                          int received);

// The vendor String In page: five FRU identity records and the wide-port block.
void dumpStringInPage(int level, const u8* page, int received);
