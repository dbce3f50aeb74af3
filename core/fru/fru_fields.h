// FRU field getters: each turns one field of a model's status block, of the
// JbodRecord or of the product row into display text or a number. Nothing
// here sends a command; every answer comes from the last discovery pass.
//
// Text getters take (jbod, sim, type, index, item, out): sim is the SIM whose
// status block is read, index the FRU within its type, item the data item's
// position in the model's list for the type; out receives a zero-terminated
// text of at most kFruTextSize bytes. Value getters take the same first five
// arguments. Missing data reads as the blank word, "Invalid String", 0 or
// kNoSensorValue.
#pragma once
#include <cstddef>
#include <string>

#include "kiv_types.h"
#include "core/discovery/registry.h"

// Caller buffers of the text getters hold at least this many bytes.
constexpr size_t kFruTextSize = 64;
// The value of a sensor item without a sensor.
constexpr s64 kNoSensorValue = 0x7FFFFFFF;

using FruTextGetter = void (*)(JbodRecord* jbod, int sim, int type, int index, int item,
                               char* out);
using FruValueGetter = s64 (*)(JbodRecord* jbod, int sim, int type, int index, int item);

void fieldInvalidString(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
// The FRU's display name from the model's getFruNameKey slot.
void fieldFruName(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldEnclosureId(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldVendor(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldProductName(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldFirmwareVersion(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldTypeName(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldScsiMode(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldSasAddress(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldTemperature(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldVoltage(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldStatus(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldFanSpeed(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldCapacity(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldDiskType(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldSerialNo(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldPartNo(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldLinkSpeed(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldSasConnector(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldIsim1PartNo(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldIsim2PartNo(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldIsim1SerialNo(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldIsim2SerialNo(JbodRecord* jbod, int sim, int type, int index, int item, char* out);
void fieldIsim1FirmwareVersion(JbodRecord* jbod, int sim, int type, int index, int item,
                               char* out);
void fieldIsim2FirmwareVersion(JbodRecord* jbod, int sim, int type, int index, int item,
                               char* out);

// Whether a disk slot, seen through the SIM, holds a disk whose own data
// (identity, capacity, firmware revision) the last pass did not read: the
// slot is neither uninstalled nor disabled, and
// - the pass bound it on this SIM's path, but this SIM is absent and no
//   present SIM's slot is bound;
// - or the pass did not bind it on this SIM's path (a full disk table, a
//   disk that did not answer, no path from this SIM), and the other SIM does
//   not tell which disk the slot holds: it is absent, reports the slot empty,
//   or has no slot bound by a SAS address.
// Its vendor, product name, firmware version, capacity and serial number
// read as "NA"; its capacity has no numeric value then. Where the other SIM
// does tell, the disk's own data is what that SIM's path gave. Its type and
// SAS address are the SIM's own where it gives a SAS address for the slot,
// else (no path to the disk) the type is the other path's, or "NA" with
// the data, and the SAS address reads "NA".
bool diskDataNotRead(JbodRecord* jbod, int sim, int type, int index);

s64 valueNone(JbodRecord* jbod, int sim, int type, int index, int item);
s64 valueTemperature(JbodRecord* jbod, int sim, int type, int index, int item);
s64 valueVoltage(JbodRecord* jbod, int sim, int type, int index, int item);
s64 valueFanSpeed(JbodRecord* jbod, int sim, int type, int index, int item);
s64 valueCapacity(JbodRecord* jbod, int sim, int type, int index, int item);

// A disk's size in bytes, (lastLba + 1) x blockLength, as decimal digits: a
// device may report 2^64 blocks of up to 2^32 - 1 bytes, more than 64 bits
// hold.
struct DiskRecord;
std::string diskSizeDigits(const DiskRecord& d);

// "%d<prefix>B" of a byte count given as decimal digits, dividing by 1000
// while it is 10000 or more; past "Y" the count stays in yottabytes.
void formatCapacity(const std::string& digits, char* out, size_t outSize);
