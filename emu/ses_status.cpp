// Enclosure status and control (0x02) and additional element status (0x0A).
#include <algorithm>

#include "bytes.h"
#include "enclosure_state.h"
#include "ses_elements.h"
#include "ses_pages.h"
#include "system_log.h"

namespace kiv::emu {

std::vector<u8> sesPage(u8 code, size_t bodyLen) {
  std::vector<u8> p(8 + bodyLen);
  p[0] = code;
  return p;
}

void finishSesPage(std::vector<u8>& page) { putBe16(&page[2], u32(page.size() - 4)); }

u32 generationOf(const SesPageContext& s) { return s.state.value("generation", u32(0)); }

void checkGeneration(const SesPageContext& s, const u8* page, u32 len) {
  if (len < 8) throw parameterListLengthError();
  if (getBe32(&page[4]) != generationOf(s)) throw invalidFieldInParameters();
}

std::string pageText(const u8* text, size_t max) {
  std::string out;
  for (size_t i = 0; i < max && text[i] != 0; ++i) {
    if (text[i] < 0x20 || text[i] > 0x7E) throw invalidFieldInParameters();
    out.push_back(char(text[i]));
  }
  return out;
}

namespace {

// Status page byte 1: what the worst element reports.
constexpr u8 UNRECOV = 0x01, CRIT = 0x02, NON_CRIT = 0x04;

size_t descriptorCount(const ModelInfo& m) {
  size_t n = 0;
  for (const auto& t : m.elements) n += 1 + t.count;
  return n;
}

}  // namespace

// One overall element per type, then its elements, in configuration page order.
std::vector<u8> enclosureStatusPage(SesPageContext& s) {
  const ModelInfo& m = *s.enclosure.model;
  std::vector<u8> p = sesPage(0x02, 4 * descriptorCount(m));
  putBe32(&p[4], generationOf(s));
  size_t at = 8;
  for (const auto& t : m.elements) {
    Element overall = overallStatus(s, t.type, t.count);
    std::copy(overall.begin(), overall.end(), &p[at]);
    at += 4;
    for (int i = 0; i < t.count; ++i, at += 4) {
      Element el = elementStatus(s, t.type, i);
      std::copy(el.begin(), el.end(), &p[at]);
      switch (el[0] & 0x0F) {
        case CODE_UNRECOVERABLE: p[1] |= UNRECOV; break;
        case CODE_CRITICAL: p[1] |= CRIT; break;
        case CODE_NONCRITICAL: p[1] |= NON_CRIT; break;
        default: break;
      }
    }
  }
  finishSesPage(p);
  return p;
}

// The control page has the status page's layout; elements with SELECT set
// are applied, overall elements and elements past the page's end are not.
void enclosureControlPage(SesPageContext& s, const u8* page, u32 len) {
  checkGeneration(s, page, len);
  appendLogEntry(s, s.simIndex, TRACE_SES_DIAGNOSTIC, page[0]);
  u32 end = std::min<u32>(len, 4 + getBe16(&page[2]));
  const ModelInfo& m = *s.enclosure.model;
  size_t at = 8;
  for (const auto& t : m.elements) {
    at += 4;  // overall control element
    for (int i = 0; i < t.count; ++i, at += 4)
      if (at + 4 <= end && (page[at] & 0x80)) applyElementControl(s, t.type, i, &page[at]);
  }
}

namespace {

constexpr u8 PROTOCOL_SAS = 0x6, EIP = 0x10;
constexpr size_t SLOT_DESCRIPTOR = 36;  // header, SAS part and one PHY descriptor
constexpr u8 DEVICE_END = 1;            // attached device type
constexpr u8 SSP_TARGET = 0x08, SATA_DEVICE = 0x01;

}  // namespace

// One SAS descriptor with element index per device slot (EIIOE 0: the index
// counts the individual elements of every type, overall ones not).
std::vector<u8> additionalElementStatusPage(SesPageContext& s) {
  const ModelInfo& m = *s.enclosure.model;
  std::vector<u8> p = sesPage(0x0A, 0);
  putBe32(&p[4], generationOf(s));
  int elementIndex = 0;
  for (const auto& t : m.elements) {
    if (t.type != ELEMENT_DEVICE_SLOT) {
      elementIndex += t.count;
      continue;
    }
    for (int i = 0; i < t.count; ++i, ++elementIndex) {
      u8 d[SLOT_DESCRIPTOR] = {};
      d[0] = EIP | PROTOCOL_SAS;
      d[1] = u8(SLOT_DESCRIPTOR - 2);
      d[3] = u8(elementIndex);
      d[4] = 1;  // PHY descriptors; descriptor type 0 (device slot)
      d[7] = u8(i);  // device slot number
      u8* phy = &d[8];
      putBe64(&phy[4], simSasAddress(s, s.simIndex));  // attached: this SIM's expander
      phy[20] = u8(i);                     // PHY identifier
      // A disk is attached to this expander only where the rig cables it.
      const DiskSpec* disk = diskInSlot(s, i);
      if (const DiskPath* path = disk ? diskPathOf(s, *disk) : nullptr) {
        phy[0] = DEVICE_END << 4;
        // A SATA disk behind an interposer answers as a SAS target.
        phy[3] = disk->sata && disk->interposer.empty() ? SATA_DEVICE : SSP_TARGET;
        putBe64(&phy[12], path->sasAddress);
      }
      p.insert(p.end(), d, d + SLOT_DESCRIPTOR);
    }
  }
  finishSesPage(p);
  return p;
}

}  // namespace kiv::emu
