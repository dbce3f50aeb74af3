/*
 * Reads SES diagnostic pages and works on the vendor FRU-id page 0x10. The SesDevice constructor
 * reads the supported-pages list, then the configuration page into one SesElement per element
 * type, then the descriptor texts when page 0x07 is listed; only when all of that parses is the
 * device valid. Each entry point builds a fresh device through withDevice, rereads page 0x10 and
 * walks it with flaggedRecords, whose Record pointers point into that page vector.
 */
#include "core/fruid/fruid.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <set>

#include "bytes.h"
#include "core/api/arg_parsers.h"
#include "core/diag/debug_log.h"
#include "core/send/scsi_commands.h"

using kiv::getBe16;
using kiv::getBe32;

namespace {

constexpr u8 PAGE_SUPPORTED = 0x00, PAGE_CONFIGURATION = 0x01, PAGE_ELEMENT_DESCRIPTOR = 0x07, PAGE_FRU_ID = 0x10;
// Allocation for the supported-pages and configuration reads. A longer page arrives cut, so
// checkPageHeader returns 3 and the constructor stops with the device invalid.
constexpr u32 kStructurePage = 1024;
constexpr int kMinConfiguration = 48;
constexpr u32 kMaxAllocation = 0xFFFF;  // the allocation field holds 16 bits
// Page 0x10 holds its 2-byte pointer table from byte 8. Each record starts with a 4-byte header:
// byte 0 bit 0 flags it, and bytes 2..3 give the length of the data that follows.
constexpr size_t kPointersAt = 8, kRecordHeader = 4;
// getFruIdPartNo reads the first element of type 14 (the enclosure code 0x0E), starting 1722 bytes
// into its record data.
constexpr u32 kEnclosureType = 14, kSystemPartNoAt = 1722;

const char* const kNotValid = "This device is not a valid Enclosure Servrice.";
const char* const kTooShort = "Configuration Page too short to parse.";

tarnix3::ZolFruCheck check(u32 type, std::initializer_list<tarnix3::ZolFru> frus) {
  tarnix3::ZolFruCheck c(type);
  for (const auto& f : frus) c.addFru(f);
  return c;
}

// A page read with the allocation given; `bytes` holds what arrived. -1 when
// the command failed.
int readPage(DeviceHandle* dh, u8 page, u32 allocation, std::vector<u8>& bytes) {
  // `got` goes in as the buffer size. A reported count above the allocation is cut, so the vector
  // never claims bytes it does not hold.
  bytes.assign(allocation, 0);
  u32 got = allocation;
  if (rcvDiagCommand(dh, page, bytes.data(), &got) != SEND_OK) return -1;
  bytes.resize(std::min(got, allocation));
  return 0;
}

// The end of a page whose header was checked: its length plus 4.
size_t pageEnd(const std::vector<u8>& page) { return size_t(getBe16(&page[2])) + 4; }

std::string printable(const std::string& text) {
  std::string s = text;
  sanitizeText(reinterpret_cast<u8*>(s.data()), int(s.size()));
  return s;
}

}  // namespace

// checkFruIdPages matches these by element type. For type 14, bytes 1471..2042 are hashed against
// the word at 2044, so a record needs 2048 data bytes. Type 7 records are checked twice.
const std::vector<tarnix3::ZolFruCheck> g_fru_checks = {
    check(14, {{1, 1471, 572, 2044, 4}}),
    check(7, {{1, 1459, 7, 1467, 4}, {1, 1471, 572, 2044, 4}}),
    check(2, {{1, 1471, 572, 2044, 4}}),
};

// The size test comes first, so the code byte and the length bytes are read only when 4 bytes
// exist. Example: page 0x01 declaring length 60 passes only with a size of 64 or more.
int checkPageHeader(u32 page, const u8* buffer, int size) {
  if (size < 4) return 2;
  if (buffer[0] != page) return 1;
  if (int(getBe16(&buffer[2])) + 4 > size) return 3;
  return 0;
}

std::string fileNameSafe(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ' '))
      c = '_';
  return s;
}

SesDevice::SesDevice(DeviceHandle* dh) : devHandle(*dh) {
  std::vector<u8> p;
  if (readPage(&devHandle, PAGE_SUPPORTED, kStructurePage, p) != 0) {
    std::cout << "Unable to get supported pages page!" << std::endl;
    return;
  }
  if (checkPageHeader(PAGE_SUPPORTED, p.data(), int(p.size())) != 0) return;
  for (size_t i = 4; i < pageEnd(p); ++i) supportedPageList.push_back(p[i]);

  if (readPage(&devHandle, PAGE_CONFIGURATION, kStructurePage, p) != 0) {
    std::cout << "Unable to get configuration page!" << std::endl;
    return;
  }
  if (checkPageHeader(PAGE_CONFIGURATION, p.data(), int(p.size())) != 0) return;
  size_t end = pageEnd(p);
  if (end < size_t(kMinConfiguration)) {
    std::cout << kTooShort << std::endl;
    return;
  }
  // p[10] is taken as the number of 4-byte type headers, and p[11] as the length skipped before
  // them. Example: p[11] = 36 and p[10] = 5 put the headers at 48..67, so the page must end at 68
  // or later.
  size_t types = p[10], at = 12 + size_t(p[11]);
  if (at + 4 * types > end) {
    std::cout << kTooShort << std::endl;
    return;
  }
  for (size_t i = 0; i < types; ++i, at += 4) elements.push_back(new tarnix3::SesElement(p[at], p[at + 1], p[at + 3]));
  // The texts follow in header order, each as long as its header gives. One that overruns leaves
  // the device invalid.
  for (tarnix3::SesElement* e : elements) {
    if (at + e->getTextLength() > end) {
      std::cout << kTooShort << std::endl;
      return;
    }
    e->setText(std::string(reinterpret_cast<const char*>(&p[at]), e->getTextLength()));
    at += e->getTextLength();
  }
  // A failed or partial descriptor read does not affect validity. It only leaves the later texts
  // as the configuration page gave them.
  if (isPageSupported(PAGE_ELEMENT_DESCRIPTOR)) readElementDescriptors();
  valid = true;
}

SesDevice::~SesDevice() {
  for (tarnix3::SesElement* e : elements) delete e;
}

bool SesDevice::isPageSupported(u32 page) const {
  return std::find(supportedPageList.begin(), supportedPageList.end(), page) != supportedPageList.end();
}

// The 4-byte read yields only the header. Example: a length field of 0x01FC gives 512.
int SesDevice::getPageLength(u8 page) {
  std::vector<u8> p;
  if (readPage(&devHandle, page, 4, p) != 0 || p.size() < 4) return -1;
  return int(getBe16(&p[2])) + 4;
}

// The overall descriptor of each type, then one per possible element; the
// walk ends at the first descriptor that runs past the page as it arrived.
void SesDevice::readElementDescriptors() {
  int n = getPageLength(PAGE_ELEMENT_DESCRIPTOR);
  if (n < 0) return;
  std::vector<u8> p;
  if (readPage(&devHandle, PAGE_ELEMENT_DESCRIPTOR, std::min(u32(n), kMaxAllocation), p) != 0) return;
  if (p.size() < 8 || p[0] != PAGE_ELEMENT_DESCRIPTOR) return;
  size_t end = std::min(p.size(), pageEnd(p)), at = 8;
  // Reads one descriptor: a 4-byte header with the length in bytes 2..3, then the text. It returns
  // false without moving `at` when either part would run past `end`.
  auto next = [&](std::string& text) {
    if (at + 4 > end) return false;
    size_t len = getBe16(&p[at + 2]);
    if (at + 4 + len > end) return false;
    text.assign(reinterpret_cast<const char*>(&p[at + 4]), len);
    at += 4 + len;
    return true;
  };
  std::string text;
  for (tarnix3::SesElement* e : elements) {
    if (!next(text)) return;
    e->setText(text);
    for (u32 i = 0; i < e->getCount(); ++i) {
      if (!next(text)) return;
      e->addDescriptorText(text);
    }
  }
}

int SesDevice::readFruIdPage(std::vector<u8>& page) {
  if (!isPageSupported(PAGE_FRU_ID)) {
    std::cout << "ZOL FRU ID page is not supported.\n" << std::endl;
    return -1;
  }
  int n = getPageLength(PAGE_FRU_ID);
  if (n < 0) {
    std::cout << "Can't get ZOL FRUID page length!" << std::endl;
    return -1;
  }
  if (readPage(&devHandle, PAGE_FRU_ID, std::min(u32(n), kMaxAllocation), page) != 0) {
    std::cout << "Can't get ZOL FRUID page!" << std::endl;
    return -1;
  }
  // A page that grew since the length was read arrives cut and fails here.
  if (checkPageHeader(PAGE_FRU_ID, page.data(), int(page.size())) != 0) {
    std::cout << "ZOL FRU Page Length is not correct!." << std::endl;
    return -1;
  }
  // Bytes past the page's own length are dropped, so page.size() serves as the page end in
  // flaggedRecords.
  page.resize(pageEnd(page));
  return 0;
}

std::vector<SesDevice::Record> SesDevice::flaggedRecords(const std::vector<u8>& page, int& outside) const {
  std::vector<Record> out;
  outside = 0;
  size_t entry = kPointersAt;
  for (const tarnix3::SesElement* e : elements) {
    // There is one pointer per possible element, in element-type order, and none for the overall
    // elements. `entry` advances even for skipped records, so the pointers stay aligned with their
    // elements.
    for (u32 i = 0; i < e->getCount(); ++i, entry += 2) {
      if (entry + 2 > page.size()) {
        std::cout << "The FRU-id pointer table runs past the page." << std::endl;
        ++outside;
        return out;
      }
      size_t at = getBe16(&page[entry]);
      bool headerInside = at + kRecordHeader <= page.size();
      // An unflagged record is skipped silently only when its header lies inside the page.
      // Example: pointer 0x0100 with length 0x0800 puts the data at 260..2307, which needs a page
      // of 2308 bytes.
      if (headerInside && (page[at] & 0x01) == 0) continue;
      u32 length = headerInside ? getBe16(&page[at + 2]) : 0;
      if (!headerInside || at + kRecordHeader + length > page.size()) {
        std::cout << "The FRU-id record of " << printable(e->getText()) << " " << i << " lies outside the page."
                  << std::endl;
        ++outside;
        continue;
      }
      out.push_back({e, i, &page[at + kRecordHeader], length});
    }
  }
  return out;
}

int SesDevice::dumpFruIdPages(const std::string& prefix) {
  std::vector<u8> page;
  if (readFruIdPage(page) != 0) return -1;
  int outside;
  std::vector<Record> records = flaggedRecords(page, outside);
  std::set<std::string> written;
  for (const Record& r : records) {
    // The element type keeps two records apart when their texts are equal
    // or missing.
    std::string name = prefix + "-" + fileNameSafe(r.element->getDescriptorText(r.index)) + "-" +
                       std::to_string(r.element->getType()) + "-" + std::to_string(r.index) + ".bin";
    // A name already written in this run counts as an open failure, so no later record overwrites
    // a file. Files saved before a failure stay on disk.
    FILE* f = written.count(name) ? nullptr : std::fopen(name.c_str(), "wb");
    if (!f) {
      std::cout << "Open " << name << " fail." << std::endl;
      return -1;
    }
    written.insert(name);
    std::cout << "Save to " << name << "...";
    bool ok = std::fwrite(r.data, 1, r.length, f) == r.length;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::cout << "fail!" << std::endl;
      return -1;
    }
    std::cout << "Done." << std::endl;
  }
  return outside == 0 ? 0 : -1;
}

int SesDevice::checkFruIdPages() {
  std::vector<u8> page;
  if (readFruIdPage(page) != 0) return -1;
  int outside;
  std::vector<Record> records = flaggedRecords(page, outside);
  bool failed = outside != 0;
  // Failures do not stop the loop, so every region of every record is reported. A record whose
  // type has no entry in g_fru_checks passes.
  for (const Record& r : records) {
    std::cout << std::endl << "Check interity of " << printable(r.element->getText()) << std::endl;
    for (const auto& c : g_fru_checks) {
      if (c.getType() != r.element->getType()) continue;
      for (const auto& region : c.getFrus()) {
        if (u64(region.start) + region.length > r.length || u64(region.crcOffset) + 4 > r.length) {
          std::cout << "The record is too short for its CRC." << std::endl;
          failed = true;
          continue;
        }
        u32 computed = crc32(r.data + region.start, int(region.length));
        u32 stored = getBe32(r.data + region.crcOffset);
        std::cout << "Caculate CRC: " << std::hex << computed << std::dec << std::endl;
        std::cout << "Stored CRC: " << std::hex << stored << std::dec << std::endl;
        if (computed != stored) {
          std::cout << "............................................Error!" << std::endl;
          failed = true;
        }
      }
    }
  }
  return failed ? -1 : 0;
}

int SesDevice::getSystemPartNo(u32 elementType, u32 elementIndex, u32 dataOffset, u8* out, u32 length) {
  std::vector<u8> page;
  if (readFruIdPage(page) != 0) return -1;
  int outside;
  for (const Record& r : flaggedRecords(page, outside)) {
    if (r.element->getType() != elementType || r.index != elementIndex) continue;
    if (u64(dataOffset) + length > r.length) return -1;
    std::copy(r.data + dataOffset, r.data + dataOffset + length, out);
    return 0;
  }
  return -1;
}

namespace {

template <typename Run>
int withDevice(DeviceHandle* dh, Run run) {
  SesDevice device(dh);
  if (!device.isValid()) {
    std::cout << kNotValid << std::endl;
    return -1;
  }
  return run(device);
}

}  // namespace

int dumpFruIdData(DeviceHandle* dh, const std::string& prefix) {
  return withDevice(dh, [&](SesDevice& d) { return d.dumpFruIdPages(prefix); });
}

int checkFruIdData(DeviceHandle* dh) {
  return withDevice(dh, [](SesDevice& d) { return d.checkFruIdPages(); });
}

int getFruIdPartNo(DeviceHandle* dh, u8* out, u32 length) {
  return withDevice(dh, [&](SesDevice& d) { return d.getSystemPartNo(kEnclosureType, 0, kSystemPartNoAt, out, length); });
}
