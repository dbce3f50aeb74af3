// One SIM's pass: String In, status, additional element status and PHY
// status pages into a new status block installed on the answering SIM.
#include "status_read.h"

#include <cstring>
#include <new>
#include <vector>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/fru/defaults.h"
#include "core/discovery/discovery.h"
#include "core/discovery/shared_serials.h"
#include "core/ops/element_ops.h"
#include "core/diag/page_dump.h"
#include "core/send/raid_layers.h"
#include "core/send/scsi_commands.h"
#include "status_page.h"

namespace models {
namespace {

// Page code of the enclosure status page; updateSesDevice refuses a read shorter than the model's
// layout length.
constexpr u8 kPageStatus = 0x02;
constexpr u8 kPageStringStandard = 0x04;  // String In under the standard page code
// Extended String In code: it is asked only when the row has an isExtCtrlPageSupported hook and
// that hook returns true. Otherwise 0x04 is asked.
constexpr u8 kPageStringIn = 0x1C;
constexpr u8 kPageAdditional = 0x0A;
constexpr u8 kPageNaa = 0x83;
// Allocation for the INQUIRY VPD page 0x83 answer that findNaaDesignator searches.
constexpr u32 kVpdBuffer = 256;
// Where the logical identifier starts in the configuration page. Its first 8 bytes also seed the
// enclosure SAS address of each new block.
constexpr int kLogicalIdOffset = 12;

// Model for each registered product row, indexed like `product`. setModuleOfRow fills it, and
// moduleOfRow and sameLayout read it. Rows no model registered stay null.
const ModuleTraits* s_rowModule[kMaxProducts];

// RECEIVE DIAGNOSTIC RESULTS of `page` into a zeroed buffer; the bytes past
// the answer are cleared. Returns the valid bytes, or -1 on failure. A page
// that identifies the enclosure is read with discovery's retries.
enum class Read { Plain, Identifying };
// The buffer is zeroed first, so a short answer leaves zeros and not an earlier page's bytes.
// alloc goes in as the buffer size and comes back as the bytes received, which clearBeyondPage
// narrows further to the page's own length.
int receivePage(DeviceHandle* dh, u8 page, std::vector<u8>& buf, Read read = Read::Plain) {
  std::fill(buf.begin(), buf.end(), 0);
  u32 alloc = static_cast<u32>(buf.size());
  int result = read == Read::Identifying ? sendIdentifying(rcvDiagCommand, dh, page, buf.data(), &alloc)
                                         : rcvDiagCommand(dh, page, buf.data(), &alloc);
  if (result != SEND_OK) return -1;
  return static_cast<int>(clearBeyondPage(buf.data(), static_cast<u32>(buf.size()), alloc));
}

// Copies a fixed text field of n bytes up to its first zero byte; a serial
// number also loses its trailing blanks.
enum class Trim { None, Blanks };
void copyField(char* dst, size_t dstSize, const u8* src, int n, Trim trim) {
  std::memset(dst, 0, dstSize);
  // At most dstSize-1 bytes are copied, so the last byte always stays zero. A field longer than
  // the buffer is cut one byte short of it.
  std::memcpy(dst, src, static_cast<size_t>(n) < dstSize - 1 ? n : dstSize - 1);
  size_t len = std::strlen(dst);  // nothing after a zero byte is kept
  // Clears everything from the first zero byte to the end, so text after an embedded zero cannot
  // resurface. For example, "AB\0CD" becomes "AB" followed only by zeros.
  std::memset(dst + len, 0, dstSize - len);
  while (trim == Trim::Blanks && len > 0 && dst[len - 1] == ' ') dst[--len] = '\0';
}

// Whether a field of n bytes at `offset` lies whole within a page of
// `length` bytes.
bool holds(u32 length, int offset, int n) { return u32(offset + n) <= length; }

// A record's texts from the page; each that the page holds whole is marked read.
template <typename Record>
void copyTexts(Record& rec, const u8* page, u32 length, string_in::FruTexts at) {
  // Both fields are copied whatever the length. Past what arrived the buffer is cleared, so such a
  // field reads empty or partial. Only the textsRead bits tell a field that arrived from one that
  // did not.
  copyField(rec.serialNo, sizeof rec.serialNo, page + at.serial, string_in::kSerialField,
            Trim::Blanks);
  copyField(rec.partNo, sizeof rec.partNo, page + at.part, string_in::kPartField, Trim::None);
  if (holds(length, at.serial, string_in::kSerialField)) rec.textsRead |= TEXT_READ_SERIAL;
  if (holds(length, at.part, string_in::kPartField)) rec.textsRead |= TEXT_READ_PART;
}

// Rebuilds the port table from the String In page: the block's SAS address, then for port k the
// descriptor at kPortsStart + k*kPortSpacing, giving its attached device type (low 3 bits) and
// attached address. The clearing also drops the parent and child links, which only keepLinks
// restores.
void readSasPorts(const u8* page, SesStatusBlock* b) {
  std::memset(&b->sasPorts, 0, sizeof b->sasPorts);
  std::memcpy(b->sasPorts.sasAddress, page + string_in::kSasAddress, 8);
  for (int k = 0; k < string_in::kPortCount; ++k) {
    const u8* d = page + string_in::kPortsStart + string_in::kPortSpacing * k;
    SasPort& port = b->sasPorts.port[k];
    port.attachedDeviceType = d[string_in::kPortDeviceType] & 7;
    std::memcpy(port.attachedSasAddress, d + string_in::kPortAttachedAddress, 8);
  }
}

// A single-SIM refresh runs no topology pass: the new block keeps the links
// of the old one whose ports still lead to the same addresses. (The disk
// bindings are restored by the refresh itself.)
void keepLinks(const SesStatusBlock& old, SesStatusBlock* b) {
  b->sasPorts.parent = old.sasPorts.parent;
  for (int k = 0; k < kWidePorts; ++k) {
    const SasPort& was = old.sasPorts.port[k];
    SasPort& now = b->sasPorts.port[k];
    // A port now attached to a different address keeps the null child left by readSasPorts'
    // clearing.
    if (std::memcmp(was.attachedSasAddress, now.attachedSasAddress, 8) == 0) now.child = was.child;
  }
}

// Two rows match only when both have a registered model with the same layout object. An
// unregistered row never matches, so updateSesDevice then refuses the page.
bool sameLayout(int rowA, int rowB) {
  const ModuleTraits* a = moduleOfRow(rowA);
  const ModuleTraits* b = moduleOfRow(rowB);
  return a && b && a->layout == b->layout;
}

// A record counts as reached through a RAID card when either SIM's handle says so.
bool recordedThroughRaidCard(const JbodRecord& rec) {
  return rec.sim[0].devHandle.onRaidCard || rec.sim[1].devHandle.onRaidCard;
}

}  // namespace

// Out-of-range indexes give null, as do rows that no model registered.
const ModuleTraits* moduleOfRow(int productIndex) {
  return productIndex >= 0 && productIndex < kMaxProducts ? s_rowModule[productIndex] : nullptr;
}

void setModuleOfRow(const ProductDesc* row, const ModuleTraits* m) {
  // Only a pointer into the `product` array is recorded, at the index given by the pointer
  // difference; any other pointer is ignored.
  if (row >= product && row < product + kMaxProducts) s_rowModule[row - product] = m;
}

// Goes through copyField, so the key stops at the first zero byte and loses trailing blanks, then
// is zero-padded to kSerialLength. For example, "SN123   " becomes "SN123" followed by zeros.
void identityKey(const u8* field, char key[kSerialLength]) {
  char text[string_in::kSerialField + 1];
  copyField(text, sizeof text, field, string_in::kSerialField, Trim::Blanks);
  std::memset(key, 0, kSerialLength);
  std::memcpy(key, text, std::strlen(text));
}

void decodeAdditionalStatus(const ModuleTraits& m, const u8* page, u32 size, SesStatusBlock* b) {
  for (int i = 0; i < m.disks; ++i) {
    u32 d = aes::kFirst + aes::kStride * i;
    // Stops at the first slot whose whole descriptor would pass `size`; later slots keep their
    // previous NAA and flags. The caller passes the buffer size, so slots past what arrived are
    // decoded from the cleared tail as zeros.
    if (d + aes::kStride > size) break;
    std::memcpy(b->disks[i].NAA, page + d + aes::kSasAddress, 8);
    // Only DISK_SATA is replaced, taken from bit 0 of the descriptor's SATA byte. The speed bits
    // and other flags survive.
    b->disks[i].flags = static_cast<u8>((b->disks[i].flags & ~DISK_SATA) |
                                        ((page[d + aes::kSataByte] & 1) ? DISK_SATA : 0));
  }
}

void decodeLinkSpeeds(const ModuleTraits& m, const u8* page, u32 valid, SesStatusBlock* b) {
  // Below 8 bytes there is no header holding the PHY and counter counts.
  if (valid < 8) return;
  int phys = page[4], counters = page[5];
  // A page whose counts differ from the model's is not decoded, so every slot keeps its speed
  // bits.
  if (phys != m.phyCount || counters != m.errCntPerPhy) {
    debugLog(5, "PHY Status page lists %d PHYs of %d counters, expected %d of %d.\n", phys,
             counters, m.phyCount, m.errCntPerPhy);
    return;
  }
  // Speeds follow the 8-byte header and 4 bytes per counter per PHY, one byte per disk slot. For
  // example, 36 PHYs of 4 counters put them at 8 + 576 = 584, and 24 disks need 608 valid bytes.
  u32 speeds = 8 + 4u * phys * counters;
  if (speeds + m.disks > valid) {
    debugLog(5, "PHY Status page too short for the link speeds.\n");
    return;
  }
  for (int i = 0; i < m.disks; ++i) {
    // The low two bits of each speed byte replace the two flag bits at kDiskSpeedShift; the other
    // flags are left as they were.
    int speed = page[speeds + i] & 3;
    b->disks[i].flags = static_cast<u8>((b->disks[i].flags & ~(3 << kDiskSpeedShift)) |
                                        (speed << kDiskSpeedShift));
    debugLog(5, "Disk %d speed %d.\n", i, speed);
  }
}

int parseStringInPage(const ModuleTraits& m, JbodRecord* jbod, DeviceHandle* dh,
                      SesStatusBlock* b, const u8* page) {
  // With no block there is nothing to fill; 0 tells the caller nothing was parsed.
  if (!b) return 0;
  const char* tw = m.traceWord;
  // Models that read the NAA take the enclosure SAS address from VPD page 0x83, over the one
  // updateSesDevice copied from the configuration page. If the inquiry fails or finds no
  // designator, the earlier address stays.
  if (m.readsNaa) {
    std::vector<u8> vpd(kVpdBuffer, 0);
    u32 alloc = kVpdBuffer;
    const u8* naa = nullptr;
    if (inquiryCommand(dh, kPageNaa, vpd.data(), &alloc) == SEND_OK)
      naa = findNaaDesignator(vpd.data(), alloc, kVpdBuffer);
    if (naa) {
      debugLog(3, "Find SAS target port address: 0x%08x%08x\n", kiv::getBe32(naa),
               kiv::getBe32(naa + 4));
      std::memcpy(b->enclosure.sasAddress, naa, 8);
    } else {
      debugLog(1, "Can't find SAS target port address!\n");
    }
  }
  debugLog(5, "%s String in Status page start\n", tw);
  // Header plus bytes 2..3. updateSesDevice has rewritten those bytes to the count that arrived,
  // so each holds() check below tests against what was received. The dump is capped at the buffer
  // size.
  u32 length = 4 + u32(kiv::getBe16(page + 2));
  dumpStringInPage(5, page, static_cast<int>(length < kPageBuffer ? length : kPageBuffer));

  copyField(b->enclosure.partNo, sizeof b->enclosure.partNo, page + string_in::kMidplane.part,
            string_in::kPartField, Trim::None);
  if (holds(length, string_in::kMidplane.part, string_in::kPartField))
    b->enclosure.textsRead |= TEXT_READ_PART;
  copyTexts(b->sims[0], page, length, string_in::kSim0);
  // Models flagged sim1FromSim0 fill both SIM records from the SIM 0 fields.
  copyTexts(b->sims[1], page, length, m.sim1FromSim0 ? string_in::kSim0 : string_in::kSim1);
  // The two module text blocks go either to the PSU records or to fans 2 and 3, as the model says;
  // any other model leaves them unread.
  if (m.moduleRecords == ModuleRecordTarget::Psus) {
    copyTexts(b->psus[0], page, length, string_in::kModule0);
    copyTexts(b->psus[1], page, length, string_in::kModule1);
  } else if (m.moduleRecords == ModuleRecordTarget::Fans2And3) {
    copyTexts(b->fans[2], page, length, string_in::kModule0);
    copyTexts(b->fans[3], page, length, string_in::kModule1);
  }
  // The ports are read without a length check; past what arrived, the cleared buffer yields zero
  // addresses.
  readSasPorts(page, b);
  // A page that stops before the enclosure number leaves the one the JBOD has.
  if (holds(length, string_in::kEnclosureNumber, 1)) {
    jbod->enclosureNumber = page[string_in::kEnclosureNumber];
    b->enclosure.textsRead |= TEXT_READ_ENCLOSURE_NUMBER;
  }
  debugLog(5, "%s String in Status page end\n", tw);
  return 1;
}

// Order matters here. String In comes first, to name the enclosure and find or make its record.
// Page 0x02 and page 0x0A must then succeed, while the PHY page is optional. Only after all of
// them does the new block replace the answering SIM's old one.
int updateSesDevice(const ModuleTraits& m, int productIndex, JbodSim* sim,
                    const u8* configurationPage, int flags) {
  const char* tw = m.traceWord;
  ProductDesc& row = product[productIndex];
  setSimRevision(productIndex, sim, configurationPage);

  // The String In page names the enclosure.
  std::vector<u8> stringIn(kPageBuffer);
  u8 code = row.isExtCtrlPageSupported && row.isExtCtrlPageSupported() ? kPageStringIn
                                                                       : kPageStringStandard;
  // An answer too short to hold the identity serial counts as a failed read.
  int keyEnd = m.keyOffset + string_in::kSerialField;
  int arrived = receivePage(&sim->devHandle, code, stringIn, Read::Identifying);
  // A failed (-1) or short read under the extended code is retried once under the standard code.
  if (arrived < keyEnd)
    arrived = receivePage(&sim->devHandle, kPageStringStandard, stringIn, Read::Identifying);
  if (arrived < keyEnd) {
    debugLog(1, "String In page failed or too short\n");
    return UPDATE_SCSI_DEV_UNIDENTIFIED;
  }
  // The page's length now names the bytes that arrived of it (an answer
  // cut short keeps the length of the whole page): parseStringInPage takes
  // the fields that lie within it.
  kiv::putBe16(stringIn.data() + 2, static_cast<u32>(arrived) - 4);
  char key[kSerialLength];
  // The key comes from the model's keyOffset, either the SIM 0 serial or the midplane serial; the
  // same choice sets `source` below.
  identityKey(stringIn.data() + m.keyOffset, key);
  // Indexes at or past this count after the lookup are records getOrNewJBodId has just made.
  int known = g_jbod_count;
  int j = getOrNewJBodId(productIndex, key);
  if (j < 0) {
    debugLog(1, "No room for another JBOD\n");
    return -1;
  }
  JbodRecord* rec = g_jbod[j];
  // A new record has its identity at once, even when its status cannot be
  // read: the listings show it under its number.
  if (j >= known) std::memcpy(rec->logicalId, configurationPage + kLogicalIdOffset, sizeof rec->logicalId);
  SerialSource source = m.keyOffset == string_in::kSim0.serial ? SerialSource::Sim0 : SerialSource::Midplane;
  // A record holding this serial under another logical identifier refuses the SIM.
  if (!takeSimOfEnclosure(j, configurationPage + kLogicalIdOffset, source)) {
    debugLog(1, "JBOD %d is another enclosure with the same serial; this SIM is left out\n", j);
    return -1;
  }
  // A record made by another product is updated only when both models share a page layout;
  // otherwise this model's element positions would misread its pages.
  if (static_cast<int>(rec->productIndex) != productIndex &&
      !sameLayout(static_cast<int>(rec->productIndex), productIndex)) {
    debugLog(1, "JBOD %d is served by product %u; %s page layout not applied\n", j,
             rec->productIndex, tw);
    return -1;
  }
  // A FRU refresh always proceeds. An ordinary update outside a scan skips an enclosure already
  // recorded through a RAID card, returning 0 without reading any status.
  if (flags & UPDATE_SCSI_DEV_FRU_CB_UPDATE) {
    debugLog(3, "Udpate exist SES device (flag: UPDATE_SCSI_DEV_FRU_CB_UPDATE)");
  } else if (!g_storlib_scanning && recordedThroughRaidCard(*rec)) {
    debugLog(3, "Already record in RAID card\n");
    return 0;
  }
  // For models keyed by ISIM, the record takes its ISIM number from the String In page.
  if (m.keysByIsim) rec->isimNumber = stringIn[string_in::kIsimNumber];

  // The nothrow form gives null on exhaustion instead of throwing.
  SesStatusBlock* block = new (std::nothrow) SesStatusBlock();
  if (!block) {
    debugLog(1, "No memory for the status of JBOD %d\n", j);
    return -1;
  }
  // The logical identifier is the default enclosure SAS address, which parseStringInPage may
  // replace with the NAA.
  std::memcpy(block->enclosure.sasAddress, configurationPage + kLogicalIdOffset, 8);
  // The block hangs on the probing SIM while it is read. Each failure below goes through discard,
  // which deletes the block and clears this pointer, leaving the record's SIM blocks as they were.
  sim->status = block;
  auto discard = [&] {
    delete block;
    sim->status = nullptr;
    return -1;
  };
  // The row's own parser runs if the row has one, and its result is ignored.
  if (row.parseStringInPage) row.parseStringInPage(rec, &sim->devHandle, block, stringIn.data());

  // Enclosure status page.
  debugLog(5, "%s SES Status page start\n", tw);
  std::vector<u8> page(kPageBuffer);
  // A page shorter than the model's layout is a failed read: the elements
  // that did not arrive are never decoded.
  int valid = receivePage(&sim->devHandle, kPageStatus, page);
  if (valid < 0) {
    debugLog(1, "SES Status page failed\n");
    return discard();
  }
  // Fewer valid bytes than the layout's pageLength means some element positions were never
  // received.
  if (valid < m.layout->pageLength) {
    debugLog(1, "SES Status page too short: %d of %d bytes\n", valid, m.layout->pageLength);
    return discard();
  }
  debugLog(5, "get page 2/%d length=(%d, %d)\n", page[0], kiv::getBe16(&page[2]),
           m.layout->pageLength);
  debugLog(3, "************* Enclosure Status Page *************\n");
  dumpStatusPage(m, page.data(), valid);
  debugLog(3, "************* Enclosure Status Page End *************\n");
  // The page decides which SIM index of the record takes the block, whatever path the probe came
  // through.
  int s = answeringSim(m, page.data());
  int first = m.layout->firstPosition(ELEMENT_ESC_ELECTRONICS);
  debugLog(5, "devParamP1 = %p, jbod_id=%d, ses_id=%d\n", static_cast<void*>(rec->sim[s].status),
           j, s);
  // Logs bit 0 of byte 2 of the descriptors at positions first and first+1, each 4 bytes wide.
  debugLog(5, "selElement %d %d\n", page[4 * first + 2] & 1, page[4 * first + 6] & 1);
  int jbodStatus = decodeStatusPage(m, page.data(), block);

  // Additional element status page: the SAS address and SATA bit of each slot.
  debugLog(5, "%s SES Status page end\n", tw);
  debugLog(5, "%s Device Element Status page start\n", tw);
  // The buffer is sized by the model, and decodeAdditionalStatus bounds its slots by that size.
  std::vector<u8> additional(m.additionalStatusBuffer);
  valid = receivePage(&sim->devHandle, kPageAdditional, additional);
  // Unlike the PHY page, a failed 0x0A read drops the whole block.
  if (valid < 0) return discard();
  dumpAdditionalElementStatusPage(5, additional.data(), valid);
  decodeAdditionalStatus(m, additional.data(), static_cast<u32>(additional.size()), block);
  debugLog(5, "%s Device Element Status page end\n", tw);

  // PHY status page: link speeds.
  debugLog(5, "%s PHY Status page start\n", tw);
  // Rows without a getErrCntPageId hook read page 0x14. The status buffer is reused; receivePage
  // zeroes it first.
  u8 phyPage = row.getErrCntPageId ? static_cast<u8>(row.getErrCntPageId()) : 0x14;
  debugLog(5, "Using page 0x%x to get PHY Status\n", phyPage);
  valid = receivePage(&sim->devHandle, phyPage, page);
  if (valid < 0) {
    // On failure only the link speeds are skipped; the block is still installed.
    debugLog(5, "PHY Status page is unsupported or failed.\n");
  } else {
    dumpPhyStatusPage(5, page.data(), valid);
    decodeLinkSpeeds(m, page.data(), static_cast<u32>(valid), block);
  }
  debugLog(5, "%s PHY Status page end\n", tw);

  // Install the block on the SIM that answered.
  JbodSim& target = rec->sim[s];
  SesStatusBlock* old = target.status;
  // Only a FRU refresh carries over the old block's topology links. The old block is deleted only
  // after the nickname read, once the new one is installed.
  if (old && (flags & UPDATE_SCSI_DEV_FRU_CB_UPDATE)) keepLinks(*old, block);
  target.status = block;
  target.devHandle = sim->devHandle;
  if (row.getJbodNickName) {
    readSimNickName(rec, s, nullptr, rec->nickname);
    debugLog(3, "Nickname: %s\n", rec->nickname);
  }
  delete old;
  rec->scanMark = SCAN_SEEN;
  // The logical identifier is refreshed on every successful update, not only for new records.
  std::memcpy(rec->logicalId, configurationPage + kLogicalIdOffset, sizeof rec->logicalId);
  rec->status = static_cast<u16>(jbodStatus);
  target.state = SIM_PRESENT;
  target.jbodIndex = static_cast<u16>(j);
  target.simIndex = static_cast<u16>(s);
  target.inquiryRevision = sim->inquiryRevision;
  std::memcpy(target.revisionText, sim->revisionText, sizeof target.revisionText);
  target.subenclosureId = sim->subenclosureId;
  debugLog(5, "devParamP2 = %p, jbod_id=%d\n", static_cast<void*>(block), j);
  debugLog(5, "%s Device Element Status page end\n", tw);
  if (row.updateSupportedPages) row.updateSupportedPages(rec, s);
  return 0;
}

// --- Record accessors ----------------------------------------------------------

namespace {
bool inRange(int i, int count) { return i >= 0 && i < count; }
}  // namespace

SesStatusBlock* blockOf(JbodRecord* jbod, int sim) {
  // sim must be 0 or 1.
  return jbod && inRange(sim, 2) ? jbod->sim[sim].status : nullptr;
}

EnclosureRecord* sesRecord(JbodRecord* jbod, int sim) {
  SesStatusBlock* b = blockOf(jbod, sim);
  return b ? &b->enclosure : nullptr;
}

SimRecord* simRecord(JbodRecord* jbod, int sim, int i) {
  SesStatusBlock* b = blockOf(jbod, sim);
  return b && inRange(i, 2) ? &b->sims[i] : nullptr;
}

DiskRecord* diskRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int i) {
  SesStatusBlock* b = blockOf(jbod, sim);
  return b && inRange(i, m.disks) ? &b->disks[i] : nullptr;
}

FanRecord* fanRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int i) {
  SesStatusBlock* b = blockOf(jbod, sim);
  return b && inRange(i, m.fans) ? &b->fans[i] : nullptr;
}

PsRecord* psRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int i) {
  SesStatusBlock* b = blockOf(jbod, sim);
  return b && inRange(i, m.psus) ? &b->psus[i] : nullptr;
}

u32* statusSummary(JbodRecord* jbod, int sim) {
  SesStatusBlock* b = blockOf(jbod, sim);
  return b ? &b->summary : nullptr;
}

TemperatureRecord* temperatureRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int index,
                                     int group) {
  SesStatusBlock* b = blockOf(jbod, sim);
  // group must be 0..2. The group's entries table maps the index to a slot in the block's
  // temperatures, so an index need not equal the slot it reads.
  if (!b || !inRange(group, 3)) return nullptr;
  const SensorGroup& g = m.temperatureGroups[group];
  return inRange(index, g.count) ? &b->temperatures[g.entries[index]] : nullptr;
}

VoltageRecord* voltageRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int index,
                             int group) {
  SesStatusBlock* b = blockOf(jbod, sim);
  if (!b || !inRange(group, 3)) return nullptr;
  const SensorGroup& g = m.voltageGroups[group];
  return inRange(index, g.count) ? &b->voltages[g.entries[index]] : nullptr;
}

SasConnectorRecord* connectorRecord(const ModuleTraits& m, JbodRecord* jbod, int sim, int i) {
  SesStatusBlock* b = blockOf(jbod, sim);
  return b && inRange(i, m.connectors) ? &b->connectors[i] : nullptr;
}

// Reporting means bit 0x08 of the SIM record's flags; a missing block or index gives false.
bool isSimReporting(JbodRecord* jbod, int sim, int i) {
  SimRecord* r = simRecord(jbod, sim, i);
  return r && (r->flags & 0x08);
}

}  // namespace models
