#include "maintenance.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bytes.h"
#include "enclosure_state.h"
#include "models.h"
#include "scsi_opcodes.h"
#include "ses_elements.h"
#include "ses_pages.h"
#include "system_log.h"
#include "sim_firmware.h"
#include "state_entries.h"
#include "target.h"

namespace kiv::emu {
namespace {

using nlohmann::json;

constexpr u8 PAGE_EXT_CONTROL = 0x1B;

// --- Extended control (0x1B) ---------------------------------------------------------

// From this platform revision on the SIM reads the 12-byte header only.
constexpr u16 kLongHeaderRevision = 110;
constexpr u16 EXT_SET_SAS_ADDRESS = 0x8000;
constexpr u16 EXT_FRU_FIELD = 0x8001;
constexpr u16 EXT_SET_TIME = 0x8002;
constexpr u16 EXT_ENABLE = 0x8003;
constexpr u16 EXT_CLEAR_PHY_COUNTERS = 0x8004;
constexpr u16 EXT_CLEAR_LOG = 0x8005;
constexpr u16 EXT_PART_NO = 0x9000;
constexpr u16 EXT_REVISION = 0x9001;
constexpr u16 kSimElement = 38;  // SIM 0; SIM 1 is 39

constexpr u16 kMidplaneElement = 40;
constexpr u16 kPowerSupplyElement = 24;  // power supply i is 24 + i

// The String In record of the FRU an element number names for its serial
// number, part number and revision: the midplane or a power supply.
size_t fruRecordOf(u16 element) {
  if (element == kMidplaneElement) return FRU_MIDPLANE;
  if (element == kPowerSupplyElement || element == kPowerSupplyElement + 1)
    return FRU_MODULE0 + (element - kPowerSupplyElement);
  throw invalidFieldInParameters();
}

// Enable or disable: element 38 + i is SIM i, a lower number the disk slot
// of that index.
void setEnabled(SesPageContext& s, u16 element, bool on) {
  if (element == kSimElement || element == kSimElement + 1) {
    setElementEnabled(s, ELEMENT_ESC_ELECTRONICS, element - kSimElement, on);
    return;
  }
  if (element >= elementCount(*s.enclosure.model, ELEMENT_DEVICE_SLOT)) throw invalidFieldInParameters();
  setElementEnabled(s, ELEMENT_DEVICE_SLOT, element, on);
}

// Whether the page comes in the 12-byte header form: 16-bit element and data
// length at bytes 6 and 10. An older SIM reads the 10-byte form (8-bit
// element at 6, code at 7, length at 9) and takes the 12-byte one too when
// its lengths say so, as the set-time and maintenance requests of the
// plv, zas and yol families always come in it.
bool hasLongHeader(const SesPageContext& s, const u8* page, u32 len) {
  if (s.sim.platformRevision >= kLongHeaderRevision) return true;
  bool shortForm = len >= 10 && page[9] + 10u == len;
  bool longForm = len >= 12 && getBe16(&page[10]) + 12u == len;
  return longForm && !shortForm;
}

void writeExtControl(SesPageContext& s, const u8* page, u32 len) {
  bool longHeader = hasLongHeader(s, page, len);
  u32 header = longHeader ? 12 : 10;
  if (len < header) throw parameterListLengthError();
  u16 a = getBe16(&page[4]);
  u16 b = longHeader ? getBe16(&page[6]) : page[6];
  u16 code = longHeader ? getBe16(&page[8]) : getBe16(&page[7]);
  u32 n = longHeader ? getBe16(&page[10]) : page[9];
  if (n > len - header) throw parameterListLengthError();
  if (a != 1) throw invalidFieldInParameters();
  appendLogEntry(s, s.simIndex, TRACE_SES_DIAGNOSTIC, PAGE_EXT_CONTROL);
  const u8* data = page + header;
  auto needs = [n](u32 k) {
    if (n < k) throw parameterListLengthError();
  };
  switch (code) {
    case EXT_SET_SAS_ADDRESS:
      if (b != kSimElement && b != kSimElement + 1) throw invalidFieldInParameters();
      setSimSasAddress(s, b - kSimElement, data, n);
      break;
    case EXT_FRU_FIELD:
      if (b == kSimElement) setFruField(s, data, n);
      else setFruValue(s, fruRecordOf(b), "serial", pageText(data, std::min<size_t>(n, FRU_SERIAL_LEN)));
      break;
    case EXT_SET_TIME: setClockFromBcd(s, data, n); break;
    case EXT_ENABLE: needs(1); setEnabled(s, b, data[0] != 0); break;
    case EXT_CLEAR_PHY_COUNTERS: clearPhyCounters(s); break;
    case EXT_CLEAR_LOG: clearSystemLog(s); break;
    case EXT_PART_NO:
      setFruValue(s, fruRecordOf(b), "partNumber", pageText(data, std::min<size_t>(n, FRU_PART_LEN)));
      break;
    case EXT_REVISION: needs(1); setFruValue(s, fruRecordOf(b), "revision", data[0]); break;
    default: throw invalidFieldInParameters();
  }
}

// --- Disks ---------------------------------------------------------------------------

constexpr u8 WB_DOWNLOAD_SAVE = 0x05;
constexpr u8 WB_DOWNLOAD_OFFSETS_SAVE = 0x07;

// A disk that takes an image runs it: its revision is the one the image
// names, and a drive of the rig's naaAfterUpdate comes back as that unit.
void runImage(CommandContext& c, u32 n) {
  std::string revision = imageRevision(c.dataOut, n);
  if (!revision.empty()) c.targetState["revision"] = revision;
  if (c.target.disk->naaAfterUpdate) c.targetState["naa"] = c.target.disk->naaAfterUpdate;
}

// WRITE BUFFER: mode 5 takes a whole image, mode 7 one piece at its offset
// (pieces in order, offset 0 starting an image).
void writeBuffer(CommandContext& c) {
  u8 mode = c.cdb[1] & 0x1F;
  u32 offset = getBe24(&c.cdb[3]), n = getBe24(&c.cdb[6]);
  if (c.cdb[2] != 0) throw invalidFieldInCdb();  // buffer 0 only
  if (n > c.dataOutLen) throw parameterListLengthError();
  json& fw = c.targetState["firmware"];
  if (!fw.is_object()) fw = {{"received", 0}, {"images", 0}};
  if (mode == WB_DOWNLOAD_SAVE) {
    if (offset != 0 || n == 0) throw invalidFieldInCdb();
    fw["received"] = n;
    fw["images"] = countedOnce(fw["images"].get<u64>());
    runImage(c, n);
  } else if (mode == WB_DOWNLOAD_OFFSETS_SAVE) {
    u32 received = offset == 0 ? 0 : fw["received"].get<u32>();
    if (offset != received || n == 0) {
      fw["received"] = 0;
      throw invalidFieldInCdb();
    }
    fw["received"] = received + n;
    if (offset == 0) runImage(c, n);
  } else {
    throw invalidFieldInCdb();
  }
  fw["lastMode"] = mode;
}

// The defect list: REQ_PLIST (bit 4), REQ_GLIST (bit 3), format (bits 0-2).
// The primary list is empty; the grown list holds the rig's grown defects.
std::vector<u8> defectEntries(const CommandContext& c, u8 request) {
  bool grown = request & 0x08;
  u8 format = request & 0x07;
  u32 entry = format == 0 ? 4 : 8;
  int count = grown ? c.target.disk->grownDefects : 0;
  std::vector<u8> list(entry * u32(count));
  for (int i = 0; i < count; ++i) putBe32(&list[entry * u32(i)], u32(1000 * (i + 1)));
  return list;
}

void readDefectData10(CommandContext& c) {
  std::vector<u8> list = defectEntries(c, c.cdb[2]);
  std::vector<u8> r(4);
  r[1] = c.cdb[2] & 0x1F;
  putBe16(&r[2], u32(list.size()));
  r.insert(r.end(), list.begin(), list.end());
  c.respond(r, getBe16(&c.cdb[7]));
}

void readDefectData12(CommandContext& c) {
  std::vector<u8> list = defectEntries(c, c.cdb[1]);
  std::vector<u8> r(8);
  r[1] = c.cdb[1] & 0x1F;
  putBe32(&r[4], u32(list.size()));
  r.insert(r.end(), list.begin(), list.end());
  c.respond(r, getBe32(&c.cdb[6]));
}

constexpr u8 ATA_PROTOCOL_PIO_IN = 4;
constexpr u8 ATA_SMART = 0xB0;
constexpr u8 SMART_READ_LOG = 0xD5;
constexpr u8 kGrownDefectLog = 0xA8;
constexpr u32 kSector = 512;
constexpr u32 kDefectLogEntry = 16;

// SMART READ LOG of log 0xA8: a 16-byte header, then one 16-byte entry per
// grown defect.
void ataPassThrough12(CommandContext& c) {
  const u8* cdb = c.cdb;
  bool smartReadLog = ((cdb[1] >> 1) & 0x0F) == ATA_PROTOCOL_PIO_IN && cdb[3] == SMART_READ_LOG &&
                      cdb[6] == 0x4F && cdb[7] == 0xC2 && cdb[9] == ATA_SMART;
  if (!smartReadLog || cdb[5] != kGrownDefectLog || cdb[4] == 0) throw invalidFieldInCdb();
  std::vector<u8> log(cdb[4] * kSector);
  log[0] = 0x01;  // log version
  u32 entries = std::min<u32>(u32(c.target.disk->grownDefects), u32(log.size()) / kDefectLogEntry - 1);
  for (u32 i = 0; i < entries; ++i) putBe32(&log[kDefectLogEntry * (i + 1)], 1000 * (i + 1));
  c.respond(log, u32(log.size()));
}

// --- ATA DOWNLOAD MICROCODE through ATA PASS-THROUGH(16) --------------------------

constexpr u8 ATA_PROTOCOL_PIO_OUT = 5;
constexpr u8 ATA_DOWNLOAD_MICROCODE = 0x92;
constexpr u8 ATA_STATUS_READY = 0x50;  // DRDY and DSC
constexpr u8 ATA_STATUS_ERR = 0x01;
constexpr u8 ATA_ERROR_ABRT = 0x04;
constexpr u8 SENSE_RECOVERED_ERROR = 0x1, SENSE_ABORTED_COMMAND = 0xB;
constexpr u8 kCkCond = 0x20;

// Fixed-format sense carrying the ATA registers: ERROR, STATUS, DEVICE and
// COUNT(7:0) in the INFORMATION field, the LBA in the command-specific
// information, ASC/ASCQ "ATA pass through information available".
std::vector<u8> ataRegisters(u8 key, u8 error, u8 status, const u8* cdb) {
  std::vector<u8> s(18, 0);
  s[0] = 0x70;
  s[2] = key;
  s[3] = error;
  s[4] = status;
  s[5] = cdb[13];
  s[6] = cdb[6];
  s[7] = 10;
  s[9] = cdb[8];
  s[10] = cdb[10];
  s[11] = cdb[12];
  s[12] = 0x00;
  s[13] = 0x1D;
  return s;
}

// A SATA disk takes its firmware in pieces: the block count in COUNT(7:0)
// and LBA(7:0), the bytes as the data-out phase. A piece whose length
// disagrees with its count is aborted. With CK_COND the registers come back
// as sense, whatever the outcome.
void ataPassThrough16(CommandContext& c) {
  const u8* cdb = c.cdb;
  if (c.cdbLen < 16 || ((cdb[1] >> 1) & 0x0F) != ATA_PROTOCOL_PIO_OUT || cdb[14] != ATA_DOWNLOAD_MICROCODE)
    throw invalidFieldInCdb();
  u32 blocks = u32(cdb[6]) | u32(cdb[8]) << 8;
  bool taken = blocks != 0 && blocks * kSector == c.dataOutLen;
  if (taken) {
    json& m = c.targetState["ataMicrocode"];
    if (!m.is_object()) m = json::object();
    m["pieces"] = countedOnce(m.value("pieces", u64(0)));
    m["received"] = m.value("received", u32(0)) + c.dataOutLen;
  }
  u8 status = taken ? ATA_STATUS_READY : u8(ATA_STATUS_READY | ATA_STATUS_ERR);
  if (taken && !(cdb[2] & kCkCond)) return;
  throw ScsiSense{ataRegisters(taken ? SENSE_RECOVERED_ERROR : SENSE_ABORTED_COMMAND, taken ? 0 : ATA_ERROR_ABRT,
                               status, cdb)};
}

}  // namespace

void registerMaintenance() {
  registerSesPage("", PAGE_EXT_CONTROL, {}, writeExtControl);
  for (const char* model : {"sas", "sata"}) registerCommand(TargetKind::Disk, model, OP_WRITE_BUFFER, writeBuffer);
  registerCommand(TargetKind::Disk, "sas", OP_READ_DEFECT_DATA10, readDefectData10);
  registerCommand(TargetKind::Disk, "sas", OP_READ_DEFECT_DATA12, readDefectData12);
  registerCommand(TargetKind::Disk, "sata", OP_ATA_PASS_THROUGH12, ataPassThrough12);
  registerCommand(TargetKind::Disk, "sata", OP_ATA_PASS_THROUGH16, ataPassThrough16);
}

}  // namespace kiv::emu
