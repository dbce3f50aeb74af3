/*
 * Tests findNaaDesignator on hand-built VPD page 0x83 images. desc and page assemble descriptors
 * under a header whose length covers them, and withPageLength then makes that length disagree with
 * the bytes. Each NaaCase also gives how many bytes arrived and how large the buffer is. The test
 * copies each page into a buffer of exactly that size and checks that the returned pointer marks
 * eight bytes of the expected fill inside what arrived, or is null where no designator qualifies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/send/scsi_commands.h"

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kDisk = 0x00;
constexpr u8 kEnclosure = 0x0D;
constexpr bool PIV = true, NO_PIV = false;
constexpr u8 LU = 0, PORT = 1;
constexpr u8 VENDOR = 0, T10 = 1, NAA = 3;

// A designation descriptor whose designator bytes all hold `fill`.
Bytes desc(bool piv, u8 assoc, u8 type, u8 len, u8 fill) {
  // Byte 1 packs PIV into bit 7, the association into bits 4..5 and the designator type into the
  // low bits; e.g. PIV, PORT, NAA gives 0x80 | 0x10 | 3 = 0x93, the raw byte the descriptor-length
  // case below writes by hand.
  Bytes d{0x61, u8((piv ? 0x80 : 0) | (assoc << 4) | type), 0x00, len};
  // Byte 3 holds the designator length, so each descriptor is 4 + len bytes, e.g. 12 for an 8-byte
  // designator.
  d.insert(d.end(), len, fill);
  return d;
}

// A VPD page 0x83 with its page length covering the descriptors.
Bytes page(u8 deviceType, std::initializer_list<Bytes> descs) {
  // Bytes 2..3 are the big-endian length of everything after this 4-byte header; one 12-byte
  // descriptor gives p[2] = 0 and p[3] = 12.
  Bytes p{deviceType, 0x83, 0, 0};
  for (const Bytes& d : descs) p.insert(p.end(), d.begin(), d.end());
  size_t len = p.size() - 4;
  p[2] = u8(len >> 8);
  p[3] = u8(len);
  return p;
}

// Overwrites the page length, without touching the bytes, so the length can end inside a
// descriptor or reach past what arrived.
Bytes withPageLength(Bytes p, u16 len) {
  p[2] = u8(len >> 8);
  p[3] = u8(len);
  return p;
}

// Sentinel for both size fields of NaaCase, resolved to the page's own size in the test.
constexpr u32 kAll = ~0u;

struct NaaCase {
  std::string name;
  Bytes page;
  u32 received;    // kAll: the whole page
  u32 bufferSize;  // kAll: the whole page
  u8 expectFill;   // 0: no designator
};

// The rules these cases pin: an 8-byte target-port NAA with PIV wins; without PIV it counts only
// on an enclosure (type 0x0D); an 8-byte vendor-specific target-port designator is a fallback, a
// later one replacing an earlier, and any qualifying NAA beats it; NAA designators of other
// lengths are skipped. A one-descriptor page is 4 + 4 + 8 = 16 bytes, so 15 received bytes find
// nothing and 16 find the NAA; a page length of 12 covers only the first, fallback descriptor, so
// 0x44 comes back.
std::vector<NaaCase> naaCases() {
  const Bytes portNaa = desc(PIV, PORT, NAA, 8, 0x22);
  const Bytes vendorFallback = desc(PIV, PORT, VENDOR, 8, 0x44);
  return {
      {"disk with a PIV target-port NAA", page(kDisk, {desc(NO_PIV, LU, NAA, 8, 0x11), portNaa}), kAll, kAll, 0x22},
      {"enclosure target-port NAA without PIV", page(kEnclosure, {desc(NO_PIV, PORT, NAA, 8, 0x33)}), kAll, kAll, 0x33},
      {"disk target-port NAA without PIV", page(kDisk, {desc(NO_PIV, PORT, NAA, 8, 0x33)}), kAll, kAll, 0},
      {"vendor-specific target-port fallback", page(kDisk, {vendorFallback}), kAll, kAll, 0x44},
      {"a later fallback replaces an earlier one", page(kDisk, {vendorFallback, desc(PIV, PORT, VENDOR, 8, 0x55)}), kAll, kAll, 0x55},
      {"NAA wins over an earlier fallback", page(kDisk, {vendorFallback, portNaa}), kAll, kAll, 0x22},
      {"vendor-specific of 12 bytes is no fallback", page(kDisk, {desc(PIV, PORT, VENDOR, 12, 0x44)}), kAll, kAll, 0},
      {"logical-unit NAA only", page(kDisk, {desc(PIV, LU, NAA, 8, 0x11)}), kAll, kAll, 0},
      {"16-byte NAA is skipped", page(kDisk, {desc(PIV, PORT, NAA, 16, 0x66)}), kAll, kAll, 0},
      {"16-byte NAA skipped for a later 8-byte one", page(kDisk, {desc(PIV, PORT, NAA, 16, 0x66), portNaa}), kAll, kAll, 0x22},
      {"4-byte NAA is not returned", page(kDisk, {desc(PIV, PORT, NAA, 4, 0x77)}), kAll, kAll, 0},
      {"empty designators before the NAA", page(kDisk, {desc(PIV, PORT, T10, 0, 0), portNaa}), kAll, kAll, 0x22},
      {"no descriptors", page(kDisk, {}), kAll, kAll, 0},
      // Malformed pages and short transfers.
      {"received only part of the descriptor", page(kDisk, {portNaa}), 8, kAll, 0},
      {"received one byte short of the NAA", page(kDisk, {portNaa}), 15, kAll, 0},
      {"received exactly the NAA", page(kDisk, {portNaa}), 16, kAll, 0x22},
      {"received less than the page header", page(kDisk, {portNaa}), 3, kAll, 0},
      {"received only a partial descriptor header", page(kDisk, {portNaa}), 6, kAll, 0},
      {"page length ends inside the descriptor", withPageLength(page(kDisk, {portNaa}), 10), kAll, kAll, 0},
      {"page length ends before the NAA", withPageLength(page(kDisk, {vendorFallback, portNaa}), 12), kAll, kAll, 0x44},
      {"page length beyond the bytes received", withPageLength(page(kDisk, {vendorFallback, portNaa}), 0xFFFF), 20, kAll, 0x44},
      {"descriptor length runs past the page", page(kDisk, {vendorFallback, Bytes{0x61, 0x93, 0, 200, 0x22}}), kAll, kAll, 0x44},
      {"buffer smaller than the bytes received", page(kDisk, {portNaa}), 100, 12, 0},
  };
}

TEST(NaaDesignator, PicksTheTargetPortIdentifierInsideWhatArrived) {
  for (const NaaCase& c : naaCases()) {
    SCOPED_TRACE(c.name);
    // kAll stands for the whole page in either size, so most cases pass the page length both as
    // received and as buffer size.
    u32 bufferSize = c.bufferSize == kAll ? u32(c.page.size()) : c.bufferSize;
    u32 received = c.received == kAll ? u32(c.page.size()) : c.received;
    // The buffer is exactly bufferSize bytes, so a read past it trips the sanitizer.
    Bytes buffer(bufferSize);
    // Only what fits is copied, so when the buffer is smaller than the bytes claimed received, the
    // claim reaches past the buffer and must be bounded by bufferSize.
    std::copy_n(c.page.begin(), std::min<size_t>(bufferSize, c.page.size()), buffer.begin());
    const u8* naa = findNaaDesignator(buffer.data(), received, bufferSize);
    if (c.expectFill == 0) {
      EXPECT_EQ(naa, nullptr);
      continue;
    }
    ASSERT_NE(naa, nullptr);
    // The designator must lie wholly inside the smaller of received and bufferSize, not merely
    // inside the page image.
    ASSERT_GE(naa, buffer.data());
    ASSERT_LE(naa + 8, buffer.data() + std::min(received, bufferSize));
    EXPECT_EQ(Bytes(naa, naa + 8), Bytes(8, c.expectFill));
  }
}

// A null page gives null even when both lengths claim 64 bytes.
TEST(NaaDesignator, NullPageHasNoDesignator) {
  EXPECT_EQ(findNaaDesignator(nullptr, 64, 64), nullptr);
}

}  // namespace
