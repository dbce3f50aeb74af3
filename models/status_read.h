// Reading one SIM's SES pages into a new status block (the updateSesDevice
// and parseStringInPage slots), and the record accessors over the blocks.
#pragma once
#include "kiv_types.h"
#include "model_traits.h"
#include "core/discovery/registry.h"
#include "status_block.h"

namespace models {

// Bytes of the page buffers (String In, status, PHY status).
constexpr u32 kPageBuffer = 2048;

// 0 updated (or left alone: recorded through the RAID card, or served by a
// model of another layout); -1 page 0x02 failed or came shorter than the
// layout, or page 0x0A failed (the SIM keeps its old block), or no record
// could be made; UPDATE_SCSI_DEV_UNIDENTIFIED (-3) the String In page failed
// or came too short to name the enclosure.
int updateSesDevice(const ModuleTraits& m, int productIndex, JbodSim* sim,
                    const u8* configurationPage, int flags);
// `page` is a kPageBuffer-byte String In page, cleared past what arrived.
int parseStringInPage(const ModuleTraits& m, JbodRecord* jbod, DeviceHandle* dh,
                      SesStatusBlock* block, const u8* page);

// The enclosure key: the 20-byte serial field at `field`, trailing blanks and
// zero bytes removed, zero-padded to 32 bytes.
void identityKey(const u8* field, char key[kSerialLength]);

// Link speeds of the disk slots from a PHY status page with `valid` bytes.
void decodeLinkSpeeds(const ModuleTraits& m, const u8* page, u32 valid, SesStatusBlock* block);
// SAS addresses and SATA bits of the disk slots from page 0x0A (cleared past `valid`).
void decodeAdditionalStatus(const ModuleTraits& m, const u8* page, u32 size, SesStatusBlock* block);

// The model a registered row was filled by, or null.
const ModuleTraits* moduleOfRow(int productIndex);
void setModuleOfRow(const ProductDesc* row, const ModuleTraits* m);

// --- Record accessors: null for a SIM without a block or an index out of range.
SesStatusBlock* blockOf(JbodRecord* jbod, int sim);
EnclosureRecord* sesRecord(JbodRecord* jbod, int sim);
SimRecord* simRecord(JbodRecord* jbod, int sim, int i);
DiskRecord* diskRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int i);
FanRecord* fanRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int i);
PsRecord* psRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int i);
u32* statusSummary(JbodRecord* jbod, int sim);
TemperatureRecord* temperatureRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int index,
                                     int group);
VoltageRecord* voltageRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int index,
                             int group);
SasConnectorRecord* connectorRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int i);
bool isSimReporting(JbodRecord* jbod, int sim, int i);

}  // namespace models
