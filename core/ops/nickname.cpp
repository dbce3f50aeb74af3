// The subenclosure nickname of a SIM (page 0x0F), and the PHY counter limit
// test.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/ops/element_ops.h"
#include "core/send/scsi_commands.h"

namespace {

constexpr u8 kPf = 0x10;
constexpr u32 kPageAlloc = 2048;
// The page is treated as failed unless the byte at this offset is 0.
constexpr u32 kStatusOffset = 10;
// Two bytes, big-endian, of the subenclosure id.
constexpr u32 kIdOffset = 14;
// Nickname bytes start here, up to kNicknameMax of them.
constexpr u32 kNameOffset = 16;

// The nickname status page as it arrived: the result, and the bytes.
struct NicknamePage {
  int result = SEND_FAILED;
  std::unique_ptr<u8[]> bytes;
  u32 len = 0;

  // The nickname bytes that arrived, at most 32.
  u32 nameBytes() const {
    // For example, len 40 gives 24 name bytes, and len 2048 gives 32.
    return len > kNameOffset ? std::min<u32>(len - kNameOffset, kNicknameMax) : 0;
  }
};

// The result is SEND_FAILED for a sim other than 0 or 1 or a failed allocation, the transport
// result when the receive fails, and NICKNAME_STATUS_ERROR for a page cut short or with nonzero
// status; only SEND_OK leaves bytes worth reading.
NicknamePage readNicknamePage(JbodRecord* jbod, int sim) {
  NicknamePage page;
  if (sim != 0 && sim != 1) return page;
  page.bytes.reset(new (std::nothrow) u8[kPageAlloc]());
  if (!page.bytes) return page;
  page.len = kPageAlloc;
  page.result = rcvDiagCommand(&jbod->sim[sim].devHandle, PAGE_NICKNAME, page.bytes.get(), &page.len);
  if (page.result != SEND_OK) return page;
  // Keeps a reported length above the allocation from letting later reads run past the buffer.
  if (page.len > kPageAlloc) page.len = kPageAlloc;
  // A page that stops before the length it gives lost its end on the way.
  u32 declared = page.len >= 4 ? kiv::getBe16(page.bytes.get() + 2) + 4u : 0;
  // For example, a length field of 0x0024 declares 40 bytes, so 30 arriving bytes fail; a declared
  // length above 2048 is only held to 2048, the most that could arrive.
  if (page.len < std::min(declared, kPageAlloc)) {
    debugLog(1, "Nickname status page cut short: %u of %u bytes\n", page.len, declared);
    page.result = NICKNAME_STATUS_ERROR;
    return page;
  }
  if (page.len <= kStatusOffset || page.bytes[kStatusOffset] != 0) {
    debugLog(3, "Nickname status page: %u bytes, status %d\n", page.len,
             page.len > kStatusOffset ? page.bytes[kStatusOffset] : -1);
    page.result = NICKNAME_STATUS_ERROR;
  }
  return page;
}

}  // namespace

int writeSimNickName(JbodRecord* jbod, int sim, const char* text, int len) {
  if (sim != 0 && sim != 1) return SEND_FAILED;
  JbodSim& s = jbod->sim[sim];
  return sendNicknamePage(&s.devHandle, kPf, text, len, s.subenclosureId);
}

int readSimNickName(JbodRecord* jbod, int sim, u8* id2, char* name) {
  NicknamePage page = readNicknamePage(jbod, sim);
  if (page.result != SEND_OK) return page.result;
  const u8* p = page.bytes.get();
  if (id2 != nullptr) {
    // The id bytes are stored swapped, byte 15 first and then byte 14; a byte that did not arrive
    // becomes 0.
    id2[0] = page.len > kIdOffset + 1 ? p[kIdOffset + 1] : 0;
    id2[1] = page.len > kIdOffset ? p[kIdOffset] : 0;
  }
  // name must hold kNicknameMax + 1 bytes, because it is zeroed that far.
  std::memset(name, 0, kNicknameMax + 1);
  std::memcpy(name, p + kNameOffset, page.nameBytes());
  // Trailing spaces are cut back from the last position to the first non-space, so "AB" followed
  // by 30 spaces becomes "AB".
  for (int i = kNicknameMax - 1; i >= 0 && name[i] == ' '; --i) name[i] = '\0';
  return 0;
}

int getSimNickName(JbodRecord* jbod, int sim, u16* id, char* name, size_t nameSize) {
  if (name == nullptr || nameSize == 0) return SEND_FAILED;
  NicknamePage page = readNicknamePage(jbod, sim);
  if (page.result != SEND_OK) return page.result;
  const u8* p = page.bytes.get();
  if (id != nullptr) *id = page.len >= kIdOffset + 2 ? kiv::getBe16(p + kIdOffset) : 0;
  // Unlike readSimNickName, trailing spaces are kept and the name is cut to nameSize - 1 bytes so
  // the terminator fits.
  size_t n = std::min<size_t>(page.nameBytes(), nameSize - 1);
  std::memcpy(name, p + kNameOffset, n);
  name[n] = '\0';
  return 0;
}

// table holds phys rows of counters big-endian 32-bit values. The result is true at the first
// counter above limit, and false when the table ends early. Widening both values to s64 compares
// the counter as unsigned against a signed limit, so limit -1 flags even a zero counter.
bool isPhyErrCntOverLimit(int limit, int phys, int counters, const u8* table, size_t tableSize) {
  if (table == nullptr || phys <= 0 || counters <= 0) return false;
  size_t at = 0;
  for (int phy = 0; phy < phys; ++phy) {
    debugLog(3, "PHY%02d\t", phy);
    for (int c = 0; c < counters; ++c, at += 4) {
      if (at + 4 > tableSize) return false;
      u32 counter = kiv::getBe32(table + at);
      debugLog(3, " 0x%08x\t", counter);
      if (static_cast<s64>(counter) > static_cast<s64>(limit)) return true;
    }
    debugLog(3, "\n");
  }
  return false;
}
