// FRU field getters: each turns one field of a model's status block, of the
// JbodRecord or of the product row into display text or a number. Nothing
// here sends a command; every answer comes from the last discovery pass.
//
// Text getters take (jbod, sim, type, index, item, out): sim is the SIM whose
// status block is read, index the FRU within its type, item the data item's
// position in the model's list for the type; out receives a zero-terminated
// text of at most kFruTextSize bytes. Value getters take the same first five
// arguments. Missing data reads as the blank word, "Invalid String", 0 or
// kNoSensorValue; a value the last pass did not read whole reads "NA".
// Every item of an uninstalled FRU but its name, status and kind reads as
// the blank word (a FRU seen through a SIM the last pass did not read is
// one), save the texts of a disk slot that a SIM read reports empty: its
// record holds no disk, and its serial number reads as an empty text.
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

// What a view through one SIM shows of a disk slot's own data (identity,
// capacity, firmware revision, serial number). A slot neither uninstalled
// nor disabled shows what the last pass read of the disk:
// - a slot the pass bound on this SIM's path, the SIM's own record, while a
//   present SIM's slot is bound;
// - a slot it did not bind on this SIM's path (a full disk table, a disk
//   that did not answer, no path from this SIM), what the other SIM's path
//   gave when the other SIM tells which disk the slot holds: it is present,
//   reports the slot occupied and binds it by a SAS address.
// Otherwise the disk's data read "NA" (its capacity has no numeric value),
// and so does each value that path did not read whole (the record's
// readWhole bits). The type and SAS address are the SIM's own where it
// gives a SAS address for the slot, else (no path to the disk) the type is
// the other path's, or "NA" with the data, and the SAS address reads "NA".
//
// Whether the disk's capacity, seen so, is a number the last pass read.
bool diskCapacityRead(JbodRecord* jbod, int sim, int type, int index);

// Whether `text`, a value a getter wrote for the FRU seen through the SIM,
// is "NA" for a read of the last pass that failed or came cut short: a
// front end that ends with a status ends then as for a value it could not
// read. "NA" for a disk that no path the pass recorded tells of (its SAS
// address through a SIM without a path, its data while nothing tells which
// disk the slot holds) is not one.
bool readFailedShown(JbodRecord* jbod, int sim, int type, int index, const char* text);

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
