/*
 * Builds SES pages 0x07 and 0x10 for the models whose String In page is 0x1C, and registers them
 * once for each such model. fruIdPage writes a pointer table sized by the model's element counts,
 * then one shared empty record, then a record for each enclosure, SIM and power supply. Each
 * record is filled from the rig's String In identities and checksummed at the moment of the read.
 * The enclosure state's "fruIdFault" key picks one distortion: a broken SIM CRC, a cut enclosure
 * record, a pointer past the end, a page that grows each read, a maximum-length page, or a refused
 * descriptor page.
 */
#include "fruid_pages.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "bytes.h"
#include "enclosure_state.h"
#include "models.h"
#include "ses_pages.h"

namespace kiv::emu {
namespace {

constexpr u8 PAGE_ELEMENT_DESCRIPTOR = 0x07;
constexpr u8 PAGE_FRU_ID = 0x10;
constexpr size_t RECORD_HEADER = 4;
constexpr size_t SERIAL_AT = 1471, PART_AT = 1491;
constexpr size_t SIM_REVISION_AT = 1459, SIM_REVISION_LEN = 7, SIM_CRC_AT = 1467;
constexpr size_t RECORD_CRC_FROM = 1471, RECORD_CRC_LEN = 572, RECORD_CRC_AT = 2044;
constexpr size_t SHORT_RECORD_DATA = 100;
// The longest page a 16-bit length field can describe.
constexpr size_t LONGEST_PAGE = 4 + 0xFFFF;
constexpr size_t GROWTH = 64;  // what a growing page gains at each read

// Reflected CRC-32 of IEEE 802.3: all-ones start, inverted result.
u32 crc32Ieee(const u8* data, size_t n) {
  u32 crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // The mask 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is XORed in without a branch.
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Text longer than width is cut off, and shorter text is zero-filled. A text that fills the width
// gets no terminator.
void putZeroPadded(u8* dst, const std::string& text, size_t width) {
  std::memset(dst, 0, width);
  std::memcpy(dst, text.data(), std::min(text.size(), width));
}

bool hasRecord(u8 type) {
  return type == ELEMENT_ENCLOSURE || type == ELEMENT_ESC_ELECTRONICS || type == ELEMENT_POWER_SUPPLY;
}

// The String In record that names the element's serial and part number.
const nlohmann::json& identityOf(const SesPageContext& s, u8 type, int index) {
  static const nlohmann::json none = nlohmann::json::object();
  if (type == ELEMENT_ENCLOSURE) return fruRecord(s, FRU_MIDPLANE);
  // Only the first two SIMs and power supplies have identities. Later indexes get the empty
  // object, so their serial and part number come out as empty strings.
  if (type == ELEMENT_ESC_ELECTRONICS && index < 2) return fruRecord(s, FRU_SIM0 + size_t(index));
  if (type == ELEMENT_POWER_SUPPLY && index < 2) return fruRecord(s, FRU_MODULE0 + size_t(index));
  return none;
}

std::vector<u8> recordData(const SesPageContext& s, const ElementTypeDef& t, int index) {
  std::vector<u8> d(kFruIdData);
  const nlohmann::json& id = identityOf(s, t.type, index);
  putZeroPadded(&d[0], elementDescriptorText(t.type, t.text, index), 32);
  putZeroPadded(&d[SERIAL_AT], id.value("serial", ""), 20);
  putZeroPadded(&d[PART_AT], id.value("partNumber", ""), 20);
  if (t.type == ELEMENT_ENCLOSURE) putZeroPadded(&d[kSystemPartNoAt], id.value("partNumber", ""), kSystemPartNoLen);
  if (t.type == ELEMENT_ESC_ELECTRONICS) {
    // An index past the rig's SIMs reuses the last SIM's revision.
    size_t sim = std::min<size_t>(size_t(index), s.enclosure.sims.size() - 1);
    putZeroPadded(&d[SIM_REVISION_AT], s.enclosure.sims[sim].revision, SIM_REVISION_LEN);
    putBe32(&d[SIM_CRC_AT], crc32Ieee(&d[SIM_REVISION_AT], SIM_REVISION_LEN));
  }
  // This runs after every field is written, so a part number written through the extended control
  // page (inside 1471..2042) is covered by a fresh CRC.
  putBe32(&d[RECORD_CRC_AT], crc32Ieee(&d[RECORD_CRC_FROM], RECORD_CRC_LEN));
  return d;
}

void appendRecord(std::vector<u8>& p, bool flagged, const std::vector<u8>& data) {
  size_t at = p.size();
  p.resize(at + RECORD_HEADER + data.size());
  p[at] = flagged ? 0x01 : 0x00;
  // Byte 1 stays zero from the resize, and bytes 2..3 hold the data length.
  putBe16(&p[at + 2], u32(data.size()));
  std::copy(data.begin(), data.end(), p.begin() + long(at + RECORD_HEADER));
}

void appendDescriptor(std::vector<u8>& p, const std::string& text) {
  size_t at = p.size();
  p.resize(at + 4 + text.size());
  putBe16(&p[at + 2], u32(text.size()));
  std::copy(text.begin(), text.end(), p.begin() + long(at + 4));
}

// A String In page of 0x1C marks the models with the extended control pages.
bool modelHasFruIds(const SesModelPages& m) { return m.stringInPage == 0x1C; }

}  // namespace

const std::vector<std::string>& fruIdFaults() {
  static const std::vector<std::string> v = {"none",          "badCrc",      "pointerOutside",    "shortRecord",
                                             "noDescriptors", "growingPage", "shortConfiguration",
                                             "longPage"};
  return v;
}

std::string fruIdFaultOf(const nlohmann::json& enclosureState) {
  return enclosureState.value("fruIdFault", std::string("none"));
}

std::string elementDescriptorText(u8 type, const char* typeText, int index) {
  if (type == ELEMENT_ESC_ELECTRONICS) return std::string(typeText) + " " + char('A' + index);
  return std::string(typeText) + " " + std::to_string(index);
}

// SES-2 element descriptor page: per type an overall descriptor (the type's
// text), then one descriptor per possible element.
std::vector<u8> elementDescriptorPage(SesPageContext& s) {
  // With this fault, page 0x07 is refused as an invalid CDB field.
  if (fruIdFaultOf(s.state) == "noDescriptors") throw invalidFieldInCdb();
  std::vector<u8> p = sesPage(PAGE_ELEMENT_DESCRIPTOR, 0);
  putBe32(&p[4], generationOf(s));
  for (const auto& t : s.enclosure.model->elements) {
    appendDescriptor(p, t.text);
    for (int i = 0; i < t.count; ++i) appendDescriptor(p, elementDescriptorText(t.type, t.text, i));
  }
  finishSesPage(p);
  return p;
}

std::vector<u8> fruIdPage(SesPageContext& s) {
  const auto& types = s.enclosure.model->elements;
  size_t entries = 0;
  for (const auto& t : types) entries += t.count;
  std::vector<u8> p = sesPage(PAGE_FRU_ID, 2 * entries);
  std::string fault = fruIdFaultOf(s.state);
  // The empty record sits right after the pointer table, and every element without a record points
  // at this offset.
  size_t emptyRecord = p.size();
  appendRecord(p, false, {});
  size_t entry = 8;
  for (const auto& t : types) {
    for (int i = 0; i < t.count; ++i, entry += 2) {
      if (!hasRecord(t.type)) {
        putBe16(&p[entry], u32(emptyRecord));
        continue;
      }
      std::vector<u8> data = recordData(s, t, i);
      bool firstSim = t.type == ELEMENT_ESC_ELECTRONICS && i == 0;
      // The flip happens after recordData has stored the revision's CRC at 1467, so the two no
      // longer agree.
      if (fault == "badCrc" && firstSim) data[SIM_REVISION_AT] ^= 0x20;
      // Cutting the record to 100 bytes drops its CRC at 2044, and its length field then reads
      // 100.
      if (fault == "shortRecord" && t.type == ELEMENT_ENCLOSURE) data.resize(SHORT_RECORD_DATA);
      putBe16(&p[entry], u32(p.size()));
      appendRecord(p, true, data);
    }
  }
  if (fault == "growingPage") {
    // Each read finds the page longer than the read before, until the read
    // that makes it the longest; the reads after it find it so.
    u64 longestAt = p.size() < LONGEST_PAGE ? (LONGEST_PAGE - p.size() - 1) / GROWTH : 0;
    u64 reads = countRead(s.command, s.state, s.command.processEnclosureState, "fruIdReads", longestAt);
    p.resize(std::min(p.size() + GROWTH * size_t(reads + 1), LONGEST_PAGE));
  }
  if (fault == "pointerOutside") {
    size_t firstSim = 8;
    for (const auto& t : types) {
      if (t.type == ELEMENT_ESC_ELECTRONICS) break;
      firstSim += 2 * size_t(t.count);
    }
    // The pointer table is walked by element counts to the first SIM's entry, which is aimed 16
    // bytes beyond the page's end.
    putBe16(&p[firstSim], u32(p.size() + 16));
  }
  // The page is zero-padded to the longest length the 16-bit field allows.
  if (fault == "longPage") p.resize(LONGEST_PAGE);
  finishSesPage(p);
  return p;
}

void registerFruIdPages() {
  static std::once_flag once;
  // call_once keeps repeated calls from registering the pages twice.
  std::call_once(once, [] {
    for (const auto& m : sesModelPages()) {
      if (!modelHasFruIds(m)) continue;
      registerSesPage(m.model, PAGE_ELEMENT_DESCRIPTOR, elementDescriptorPage);
      registerSesPage(m.model, PAGE_FRU_ID, fruIdPage);
    }
  });
}

}  // namespace kiv::emu
