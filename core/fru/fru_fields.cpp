// FRU field getters over the records of a model's status block.
#include "core/fru/fru_fields.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/discovery/discovery.h"
#include "core/fru/fru_records.h"
#include "core/fru/fru_types.h"
#include "core/tables/name_table.h"
#include "core/send/raid_layers.h"
#include "core/fru/status_records.h"

namespace {

// Name ids of the words the getters show.
constexpr int kIdCelsius = 14;
constexpr int kIdMilliVolt = 32;
constexpr int kIdRpm = 52;
constexpr int kIdSas = 11;
constexpr int kIdSata = 12;
constexpr int kIdSesMode = 58;
constexpr int kIdWarning = 13;
constexpr int kIdTempStateBase = 73;  // + SensorStatus 1..4
constexpr int kIdVoltStateBase = 101; // + SensorStatus 1..4
constexpr int kIdSpeedWords[4] = {NAME_ID_BLANK, 54, 55, 56};
constexpr int kIdStatusWords[6] = {37, 79, 13, 18, 6, 35};  // Normal .. Access Denied
constexpr int kIdDiskUninstalled = 79;
constexpr int kIdDiskDisabled = 9;
constexpr int kIdNotRead = 33;  // "NA"
constexpr int kIdAcDcFail = 0;
constexpr int kIdAcFail = 1;
constexpr int kIdDcFail = 8;
constexpr int kIdTypeWords[5] = {58, 61, 10, 19, 42};  // SES, SIM, Disk, Fan, Power Supply

// Name-id ranges of sensor and connector items.
struct IdRange {
  int first, last;
  bool has(int id) const { return id >= first && id <= last; }
};
constexpr IdRange kTemperatureIds{65, 73};
constexpr IdRange kVoltageIds{81, 96};
constexpr IdRange kConnectorIds{97, 100};

void putWord(char* out, int id) { std::snprintf(out, kFruTextSize, "%s", g_name_table[id]); }
void putText(char* out, const char* text) { std::snprintf(out, kFruTextSize, "%s", text); }
void putBlank(char* out) { putWord(out, NAME_ID_BLANK); }

ProductDesc* rowOf(JbodRecord* jbod) { return productRow(jbod); }

int statusOf(JbodRecord* jbod, int sim, int type, int index) {
  return getFruStatusDefault(jbod, sim, type, index);
}
bool uninstalled(JbodRecord* jbod, int sim, int type, int index) {
  return statusOf(jbod, sim, type, index) == STATUS_UNINSTALLED;
}
bool failed(JbodRecord* jbod, int sim, int type, int index) {
  return statusOf(jbod, sim, type, index) == STATUS_FAILED;
}

DiskRecord* diskOf(JbodRecord* jbod, int sim, int index) {
  ProductDesc* row = rowOf(jbod);
  return row && row->getDiskRecord ? row->getDiskRecord(jbod, sim, index) : nullptr;
}

bool bound(const DiskRecord* d) { return d && (d->flags & DISK_BOUND); }
bool noSasAddress(const DiskRecord& d) { return d.NAA[0] == 0 && d.NAA[1] == 0; }

// Whether a present SIM's slot is bound to a disk found on one of its paths.
bool boundOnAPresentSim(JbodRecord* jbod, int index) {
  for (int s = 0; s < 2; ++s)
    if (jbod->sim[s].state != SIM_ABSENT && bound(diskOf(jbod, s, index))) return true;
  return false;
}

// The record the other SIM's path gave of the disk in the slot, when that
// tells which disk the slot holds: the other SIM is present, reports the
// slot occupied and binds it by its SAS address to a disk the pass found.
const DiskRecord* diskOfOtherSim(JbodRecord* jbod, int sim, int index) {
  int other = sim == 0 ? 1 : 0;
  if (jbod->sim[other].state != SIM_PRESENT || uninstalled(jbod, other, FRU_DISK, index))
    return nullptr;
  const DiskRecord* d = diskOf(jbod, other, index);
  return bound(d) && !noSasAddress(*d) ? d : nullptr;
}

// What a view through one SIM shows of the disk in a slot.
struct DiskSight {
  const DiskRecord* data;  // holds its identity, capacity, revision, serial number and type;
                           // null: they read "NA"
  bool path;               // the SIM has a path to it: the SAS address and type are its own
};

// A slot the pass bound on this SIM's path shows the SIM's own record
// (while a present SIM's slot is bound). One it did not bind holds no data
// of its own (it would read as an empty disk of 0 bytes): the disk's data is
// what the other SIM's path gave, when that tells which disk the slot holds,
// else it reads "NA". A SIM that gives no SAS address for the slot has no
// path to it: its SAS address is not known through this SIM either.
DiskSight sightOf(JbodRecord* jbod, int sim, int index) {
  const DiskRecord* own = diskOf(jbod, sim, index);
  if (!own || uninstalled(jbod, sim, FRU_DISK, index) || failed(jbod, sim, FRU_DISK, index))
    return {own, true};
  if (bound(own)) return {boundOnAPresentSim(jbod, index) ? own : nullptr, true};
  return {diskOfOtherSim(jbod, sim, index), !noSasAddress(*own)};
}

// The record whose own data a disk item shows, or null after writing the
// blank word (no record, a disabled disk, a SIM the last pass did not read)
// or "NA" (no recorded path read `part`, a DISK_READ_* bit, of the disk
// whole). A slot the SIM read reports empty shows its own record, which
// holds no disk's data (an empty serial number, as ever).
const DiskRecord* shownDisk(JbodRecord* jbod, int sim, int index, u8 part, char* out) {
  const DiskRecord* own = diskOf(jbod, sim, index);
  if (!own || !simStatusRead(jbod, sim) || failed(jbod, sim, FRU_DISK, index)) {
    putBlank(out);
    return nullptr;
  }
  if (uninstalled(jbod, sim, FRU_DISK, index)) return own;
  const DiskRecord* d = sightOf(jbod, sim, index).data;
  if (d && (d->readWhole & part)) return d;
  putWord(out, kIdNotRead);
  return nullptr;
}

// A text of a record that the String In page fills: "NA" when the page
// this SIM gave in the last pass did not hold it whole (`bit` of
// textsRead clear).
void putPageText(char* out, const char* text, u8 textsRead, u8 bit) {
  if (textsRead & bit) return putText(out, text);
  putWord(out, kIdNotRead);
}

// The serial number of such a record; blank without one.
template <typename Record>
void putRecordSerial(const Record* r, char* out) {
  if (!r) return putBlank(out);
  putPageText(out, r->serialNo, r->textsRead, TEXT_READ_SERIAL);
}
SimRecord* simOf(JbodRecord* jbod, int sim, int index) {
  ProductDesc* row = rowOf(jbod);
  return row && row->getSimRecord ? row->getSimRecord(jbod, sim, index) : nullptr;
}
EnclosureRecord* enclosureOf(JbodRecord* jbod, int sim) {
  ProductDesc* row = rowOf(jbod);
  return row && row->getSesRecord ? row->getSesRecord(jbod, sim) : nullptr;
}
FanRecord* fanOf(JbodRecord* jbod, int sim, int index) {
  ProductDesc* row = rowOf(jbod);
  return row && row->getFanRecord ? row->getFanRecord(jbod, sim, index) : nullptr;
}
PsRecord* psOf(JbodRecord* jbod, int sim, int index) {
  ProductDesc* row = rowOf(jbod);
  return row && row->getPsRecord ? row->getPsRecord(jbod, sim, index) : nullptr;
}

// Number of items directly before `item` whose name ids lie in `range`, or
// -1 when the item itself is outside it: a run of such items maps onto
// records 0, 1, 2, ...
int positionInRun(ProductDesc* row, int type, int item, IdRange range) {
  if (!row || !row->getFruDataNameId || !row->getFruDataCount) return -1;
  if (item < 0 || item >= row->getFruDataCount(type)) return -1;
  if (!range.has(row->getFruDataNameId(type, item))) return -1;
  int pos = 0;
  for (int i = item - 1; i >= 0 && range.has(row->getFruDataNameId(type, i)); --i) ++pos;
  return pos;
}

// Number of items of the type's list whose name ids lie in `range`.
int itemsInRange(ProductDesc* row, int type, IdRange range) {
  if (!row || !row->getFruDataNameId || !row->getFruDataCount) return 0;
  int n = 0;
  for (int i = 0; i < row->getFruDataCount(type); ++i)
    if (range.has(row->getFruDataNameId(type, i))) ++n;
  return n;
}

// The sensor group an item of this FRU reads: 2 the enclosure's, 0 or 1 a SIM's.
int sensorGroup(int type, int index) {
  if (type == FRU_SES) return SENSOR_GROUP_ENCLOSURE;
  if (type == FRU_SIM && (index == 0 || index == 1)) return index;
  return -1;
}

const TemperatureRecord* temperatureOf(JbodRecord* jbod, int sim, int type, int index,
                                       int item) {
  ProductDesc* row = rowOf(jbod);
  int pos = positionInRun(row, type, item, kTemperatureIds);
  int group = sensorGroup(type, index);
  if (pos < 0 || group < 0 || !row->getTemperatureRecord) return nullptr;
  return reinterpret_cast<const TemperatureRecord*>(
      row->getTemperatureRecord(jbod, sim, pos, group));
}

const VoltageRecord* voltageOf(JbodRecord* jbod, int sim, int type, int index, int item) {
  ProductDesc* row = rowOf(jbod);
  int pos = positionInRun(row, type, item, kVoltageIds);
  int group = sensorGroup(type, index);
  if (pos < 0 || group < 0 || !row->getVoltageRecord) return nullptr;
  return reinterpret_cast<const VoltageRecord*>(row->getVoltageRecord(jbod, sim, pos, group));
}

// "%d %s", or "%d %s (%s)" with the state word of a sensor past a threshold.
void putSensor(char* out, s64 value, int unitId, u8 state, int stateBase) {
  if (state == 0) {
    std::snprintf(out, kFruTextSize, "%lld %s", static_cast<long long>(value),
                  g_name_table[unitId]);
    return;
  }
  // Over and under warnings at once (6) read as a plain warning.
  int word = state <= 4 ? stateBase + state : kIdWarning;
  std::snprintf(out, kFruTextSize, "%lld %s (%s)", static_cast<long long>(value),
                g_name_table[unitId], g_name_table[word]);
}

void putRevisionRule(JbodRecord* jbod, int sim, int type, int index, char* out) {
  const JbodSim& js = jbod->sim[sim & 1];
  char own[5], cfg[5];
  revisionToText(js.inquiryRevision, own);
  u32 cfgWord;
  std::memcpy(&cfgWord, js.revisionText, 4);
  revisionToText(cfgWord, cfg);
  if (jbod->productIndex == 1) {  // the integrated-SIM row shows the configuration revision
    putText(out, cfg);
    return;
  }
  bool ownFirst = type == FRU_SES;
  if (type == FRU_SIM) {
    const SimRecord* rec = simOf(jbod, sim, index);
    ownFirst = rec && (rec->flags & 0x08);
  }
  const char* first = ownFirst ? own : cfg;
  const char* second = ownFirst ? cfg : own;
  int n = ownFirst ? (sim == 0 ? 1 : 0) : sim;
  if (own[0] && cfg[0] && std::memcmp(&js.inquiryRevision, js.revisionText, 4) != 0)
    std::snprintf(out, kFruTextSize, "%s (SIM %d: %s)", first, n, second);
  else
    putText(out, first);
}

// The power supply and fan module record that the ISIM items read.
const PsRecord* isimRecord(JbodRecord* jbod, int sim, int type, int index, int which) {
  if (uninstalled(jbod, sim, type, index)) return nullptr;
  return psOf(jbod, sim, which);
}

void putIsimPartNo(JbodRecord* jbod, int sim, int type, int index, int which, char* out) {
  const PsRecord* rec = isimRecord(jbod, sim, type, index, which);
  if (!rec || uninstalled(jbod, index, FRU_SES, index)) return putBlank(out);
  putPageText(out, rec->partNo, rec->textsRead, TEXT_READ_PART);
}

void putIsimSerialNo(JbodRecord* jbod, int sim, int type, int index, int which, char* out) {
  const PsRecord* rec = isimRecord(jbod, sim, type, index, which);
  if (!rec) return putBlank(out);
  putPageText(out, rec->serialNo, rec->textsRead, TEXT_READ_SERIAL);
}

// The last four characters of the 20-character serial number field.
void putIsimFirmware(JbodRecord* jbod, int sim, int type, int index, int which, char* out) {
  const PsRecord* rec = isimRecord(jbod, sim, type, index, which);
  if (!rec) return putBlank(out);
  char firmware[5];
  std::snprintf(firmware, sizeof firmware, "%.4s", rec->serialNo + 16);
  putPageText(out, firmware, rec->textsRead, TEXT_READ_SERIAL);
}

}  // namespace

void fieldInvalidString(JbodRecord*, int, int, int, int, char* out) {
  putWord(out, NAME_ID_INVALID_STRING);
}

void fieldFruName(JbodRecord* jbod, int, int type, int index, int, char* out) {
  ProductDesc* row = rowOf(jbod);
  if (!row || !row->getFruNameKey) return putWord(out, NAME_ID_INVALID_STRING);
  row->getFruNameKey(jbod, type, index, out);
}

// The number the String In page of the SIM it is read through gave.
void fieldEnclosureId(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  const EnclosureRecord* e = enclosureOf(jbod, sim);
  if (!e) return putBlank(out);
  char number[12];
  std::snprintf(number, sizeof number, "%u", jbod->enclosureNumber);
  putPageText(out, number, e->textsRead, TEXT_READ_ENCLOSURE_NUMBER);
}

void fieldVendor(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (type == FRU_DISK) {
    if (const DiskRecord* d = shownDisk(jbod, sim, index, DISK_READ_IDENTITY, out))
      putText(out, d->vendor);
    return;
  }
  ProductDesc* row = rowOf(jbod);
  if (type != FRU_SES || !row || uninstalled(jbod, sim, type, index)) return putBlank(out);
  putText(out, row->vendor);
}

void fieldProductName(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (type == FRU_SES) {
    ProductDesc* row = rowOf(jbod);
    if (!row || uninstalled(jbod, sim, type, index)) return putBlank(out);
    return putText(out, row->product_name);
  }
  if (type == FRU_DISK) {
    const DiskRecord* d = shownDisk(jbod, sim, index, DISK_READ_IDENTITY, out);
    if (!d) return;
    bool noVendor = d->vendor[0] == '\0' || std::strcmp(d->vendor, " ") == 0;
    if (gIsAdaptecRAIDCard && noVendor) return putText(out, d->product);
    std::snprintf(out, kFruTextSize, "%s %s", d->vendor, d->product);
    return;
  }
  putBlank(out);
}

void fieldFirmwareVersion(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  if (type == FRU_SES || type == FRU_SIM) return putRevisionRule(jbod, sim, type, index, out);
  if (type == FRU_DISK) {
    const DiskRecord* d = shownDisk(jbod, sim, index, DISK_READ_IDENTITY, out);
    if (!d) return;
    char rev[5];
    revisionToText(d->revision, rev);
    return putText(out, rev);
  }
  putBlank(out);
}

void fieldTypeName(JbodRecord*, int, int type, int, int, char* out) {
  if (type < FRU_SES || type > FRU_PS) return putWord(out, NAME_ID_INVALID_STRING);
  putWord(out, kIdTypeWords[type]);
}

void fieldScsiMode(JbodRecord*, int, int, int, int, char* out) { putWord(out, kIdSesMode); }

void fieldSasAddress(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  char text[32];
  if (type == FRU_SES) {
    const EnclosureRecord* e = enclosureOf(jbod, sim);
    if (!e) return putBlank(out);
    formatSasAddress(e->sasAddress, text);
    return putText(out, text);
  }
  if (type == FRU_DISK) {
    const DiskRecord* d = diskOf(jbod, sim, index);
    if (!d || failed(jbod, sim, type, index)) return putBlank(out);
    if (!sightOf(jbod, sim, index).path) return putWord(out, kIdNotRead);
    u8 naa[8];
    std::memcpy(naa, d->NAA, 8);
    formatSasAddress(naa, text);
    return putText(out, text);
  }
  putBlank(out);
}

void fieldTemperature(JbodRecord* jbod, int sim, int type, int index, int item, char* out) {
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  const TemperatureRecord* t = temperatureOf(jbod, sim, type, index, item);
  if (!t) return putWord(out, NAME_ID_INVALID_STRING);
  putSensor(out, valueTemperature(jbod, sim, type, index, item), kIdCelsius, t->sensorStatus,
            kIdTempStateBase);
}

void fieldVoltage(JbodRecord* jbod, int sim, int type, int index, int item, char* out) {
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  const VoltageRecord* v = voltageOf(jbod, sim, type, index, item);
  if (!v) return putWord(out, NAME_ID_INVALID_STRING);
  putSensor(out, valueVoltage(jbod, sim, type, index, item), kIdMilliVolt, v->sensorStatus,
            kIdVoltStateBase);
}

void fieldStatus(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  ProductDesc* row = rowOf(jbod);
  int s = row && row->getFruStatus ? row->getFruStatus(jbod, sim, type, index)
                                   : STATUS_UNINSTALLED;
  if (type == FRU_DISK && s == STATUS_UNINSTALLED) return putWord(out, kIdDiskUninstalled);
  if (type == FRU_DISK && s == STATUS_FAILED) return putWord(out, kIdDiskDisabled);
  if (type == FRU_PS && s == STATUS_FAILED) {
    const PsRecord* ps = psOf(jbod, sim, index);
    u8 flags = ps ? ps->flags : 0;
    if ((flags & 0x03) == 0x03) return putWord(out, kIdAcDcFail);
    return putWord(out, (flags & 0x01) ? kIdAcFail : kIdDcFail);
  }
  if (s < 0 || s > 5) return putWord(out, NAME_ID_INVALID_STRING);
  putWord(out, kIdStatusWords[s]);
}

void fieldFanSpeed(JbodRecord* jbod, int sim, int type, int index, int item, char* out) {
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  std::snprintf(out, kFruTextSize, "%lld %s",
                static_cast<long long>(valueFanSpeed(jbod, sim, type, index, item)),
                g_name_table[kIdRpm]);
}

void fieldCapacity(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (uninstalled(jbod, sim, type, index) || failed(jbod, sim, type, index))
    return putBlank(out);
  if (type != FRU_DISK) return putText(out, "0");
  if (const DiskRecord* d = shownDisk(jbod, sim, index, DISK_READ_CAPACITY, out))
    formatCapacity(diskSizeDigits(*d), out, kFruTextSize);
}

void fieldDiskType(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (uninstalled(jbod, sim, type, index) || failed(jbod, sim, type, index))
    return putBlank(out);
  if (type != FRU_DISK) return putWord(out, NAME_ID_INVALID_STRING);
  const DiskRecord* own = diskOf(jbod, sim, index);
  if (!own) return putBlank(out);
  DiskSight seen = sightOf(jbod, sim, index);
  const DiskRecord* d = seen.path ? own : seen.data;
  if (!d) return putWord(out, kIdNotRead);
  putWord(out, (d->flags & DISK_SATA) ? kIdSata : kIdSas);
}

void fieldSerialNo(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (type < FRU_SES || type > FRU_PS) return putWord(out, NAME_ID_INVALID_STRING);
  if (type == FRU_DISK) {
    if (const DiskRecord* d = shownDisk(jbod, sim, index, DISK_READ_SERIAL, out))
      putText(out, d->serial);
    return;
  }
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  switch (type) {
    case FRU_SES:
      return putText(out, jbod->serialNo);
    case FRU_SIM:
      return putRecordSerial(simOf(jbod, sim, index), out);
    case FRU_FAN:
      return putRecordSerial(fanOf(jbod, sim, index), out);
    default:
      return putRecordSerial(psOf(jbod, sim, index), out);
  }
}

void fieldPartNo(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  const char* part = nullptr;
  u8 textsRead = 0;
  auto take = [&](const auto* r) {
    if (!r) return;
    part = r->partNo;
    textsRead = r->textsRead;
  };
  switch (type) {
    case FRU_SES:
      take(enclosureOf(jbod, sim));
      break;
    case FRU_SIM:
      take(simOf(jbod, sim, index));
      break;
    case FRU_FAN:
      take(fanOf(jbod, sim, index));
      break;
    case FRU_PS:
      take(psOf(jbod, sim, index));
      break;
    default:
      return putWord(out, NAME_ID_INVALID_STRING);
  }
  if (!part) return putBlank(out);
  putPageText(out, part, textsRead, TEXT_READ_PART);
}

void fieldLinkSpeed(JbodRecord* jbod, int sim, int type, int index, int, char* out) {
  if (uninstalled(jbod, sim, type, index) || failed(jbod, sim, type, index))
    return putBlank(out);
  if (type != FRU_DISK) return putWord(out, NAME_ID_INVALID_STRING);
  const DiskRecord* d = diskOf(jbod, sim, index);
  if (!d) return putBlank(out);
  putWord(out, kIdSpeedWords[(d->flags >> 6) & 3]);
}

void fieldSasConnector(JbodRecord* jbod, int sim, int type, int index, int item, char* out) {
  if (uninstalled(jbod, sim, type, index)) return putBlank(out);
  ProductDesc* row = rowOf(jbod);
  int pos = positionInRun(row, type, item, kConnectorIds);
  if (pos < 0 || !row->getSasConnectorRecord) return putBlank(out);
  // Each SIM shows as many connector records as its list has connector
  // items; SIM 1's follow SIM 0's.
  if (index == 1) pos += itemsInRange(row, type, kConnectorIds);
  const u32* word = row->getSasConnectorRecord(jbod, sim, pos);
  if (!word) return putBlank(out);
  const auto* r = reinterpret_cast<const SasConnectorRecord*>(word);
  switch (r->identAndType >> 1) {
    case 0x01:
      return putText(out, "SAS 4x receptacle");
    case 0x02:
      return putText(out, "Mini SAS 4x receptacle");
    case 0x20:
      return putText(out, "SAS Drive receptacle");
    default:
      return putText(out, "Unkown type");
  }
}

void fieldIsim1PartNo(JbodRecord* j, int s, int t, int i, int, char* out) {
  putIsimPartNo(j, s, t, i, 0, out);
}
void fieldIsim2PartNo(JbodRecord* j, int s, int t, int i, int, char* out) {
  putIsimPartNo(j, s, t, i, 1, out);
}
void fieldIsim1SerialNo(JbodRecord* j, int s, int t, int i, int, char* out) {
  putIsimSerialNo(j, s, t, i, 0, out);
}
void fieldIsim2SerialNo(JbodRecord* j, int s, int t, int i, int, char* out) {
  putIsimSerialNo(j, s, t, i, 1, out);
}
void fieldIsim1FirmwareVersion(JbodRecord* j, int s, int t, int i, int, char* out) {
  putIsimFirmware(j, s, t, i, 0, out);
}
void fieldIsim2FirmwareVersion(JbodRecord* j, int s, int t, int i, int, char* out) {
  putIsimFirmware(j, s, t, i, 1, out);
}

bool diskCapacityRead(JbodRecord* jbod, int sim, int type, int index) {
  if (type != FRU_DISK || !diskOf(jbod, sim, index) || uninstalled(jbod, sim, type, index))
    return false;
  const DiskRecord* d = sightOf(jbod, sim, index).data;
  return d && (d->readWhole & DISK_READ_CAPACITY);
}

bool readFailedShown(JbodRecord* jbod, int sim, int type, int index, const char* text) {
  if (std::strcmp(text, g_name_table[kIdNotRead]) != 0) return false;
  if (type != FRU_DISK) return true;
  const DiskRecord* d = sightOf(jbod, sim, index).data;
  return d && (d->readWhole & DISK_READ_ALL) != DISK_READ_ALL;
}

s64 valueNone(JbodRecord*, int, int, int, int) { return 0; }

s64 valueTemperature(JbodRecord* jbod, int sim, int type, int index, int item) {
  const TemperatureRecord* t = temperatureOf(jbod, sim, type, index, item);
  if (!t) return kNoSensorValue;
  return t->reading == 0 ? 0 : s64(t->reading) - 20;
}

s64 valueVoltage(JbodRecord* jbod, int sim, int type, int index, int item) {
  const VoltageRecord* v = voltageOf(jbod, sim, type, index, item);
  if (!v) return kNoSensorValue;
  return s64(v->reading) * 10;
}

s64 valueFanSpeed(JbodRecord* jbod, int sim, int type, int index, int) {
  if (type != FRU_FAN) return 0;
  const FanRecord* f = fanOf(jbod, sim, index);
  if (!f || (f->statusAndSpeed & 7) == STATUS_UNINSTALLED) return 0;
  return s64(f->statusAndSpeed >> 21) * 10;
}

namespace {
// Below 2^96: 2^64 blocks at most, each below 2^32 bytes.
unsigned __int128 diskBytes(const DiskRecord& d) {
  return (static_cast<unsigned __int128>(d.lastLba) + 1) * d.blockLength;
}
}  // namespace

// A size past what the value holds reads as the largest value, never wrapped.
s64 valueCapacity(JbodRecord* jbod, int sim, int type, int index, int) {
  if (!diskCapacityRead(jbod, sim, type, index)) return 0;
  unsigned __int128 bytes = diskBytes(*sightOf(jbod, sim, index).data);
  return bytes > INT64_MAX ? INT64_MAX : static_cast<s64>(bytes);
}

std::string diskSizeDigits(const DiskRecord& d) {
  unsigned __int128 bytes = diskBytes(d);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(bytes % 10)));
    bytes /= 10;
  } while (bytes != 0);
  return digits;
}

void formatCapacity(const std::string& digits, char* out, size_t outSize) {
  static const char* const kPrefixes[] = {"", "K", "M", "G", "T", "P", "E", "Z", "Y"};
  // Dividing by 1000 drops the last three digits.
  size_t kept = digits.size(), u = 0;
  while (kept > 4 && u + 1 < std::size(kPrefixes)) {
    kept -= 3;
    ++u;
  }
  std::snprintf(out, outSize, "%.*s%sB", static_cast<int>(kept), digits.c_str(), kPrefixes[u]);
}
