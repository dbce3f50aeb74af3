// testSES: reads every diagnostic page each SIM lists, pass after pass, with
// growing allocations, until a read fails or the process is stopped.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bytes.h"
#include "cli.h"
#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/send/scsi_commands.h"
#include "win32.h"

using kiv::getBe16;

namespace {

constexpr int kDefaultDelayMs = 500;
constexpr u8 kSupportedPagesPage = 0x00;
constexpr u32 kPageHeader = 4;
constexpr u32 kFirstAlloc = 512;
// The allocation length field of RECEIVE DIAGNOSTIC RESULTS holds 16 bits.
constexpr u32 kMaxAlloc = 0xFFFF;

// One read of a page into a zeroed buffer of alloc bytes; the bytes that
// arrived, or the message and -1 when the read failed.
int readPage(DeviceHandle* dh, u8 page, std::vector<u8>& buf, u32 alloc, u32& received) {
  buf.assign(alloc, 0);
  received = alloc;
  int r = rcvDiagCommand(dh, page, buf.data(), &received);
  if (r != 0) {
    std::printf("Can't retrive SES page %d. (ret = %d)\n", page, r);
    return -1;
  }
  received = std::min(received, alloc);
  return 0;
}

// The page's whole length (its length field plus the header), 0 when even
// the header did not arrive.
u32 pageLength(const std::vector<u8>& buf, u32 received) {
  return received < kPageHeader ? 0 : getBe16(buf.data() + 2) + kPageHeader;
}

// The page codes page 0 lists, bounded by its length field and by what arrived.
int readPageList(DeviceHandle* dh, std::vector<u8>& pages) {
  std::vector<u8> buf;
  u32 received = 0;
  if (readPage(dh, kSupportedPagesPage, buf, kFirstAlloc, received) != 0) return -1;
  u32 listed = received < kPageHeader ? 0 : getBe16(buf.data() + 2);
  u32 count = std::min(listed, received - std::min(received, kPageHeader));
  pages.assign(buf.begin() + kPageHeader, buf.begin() + kPageHeader + count);
  return 0;
}

// Reads one page with 512 bytes, then twice as many while the allocation
// was below the page's length; never more than the field holds.
int walkPage(DeviceHandle* dh, u8 page) {
  std::printf("\tTesting Page 0x%x...\n", page);
  std::printf("\t\tRequest Length: ");
  std::vector<u8> buf;
  for (u32 alloc = kFirstAlloc;; alloc = std::min(alloc * 2, kMaxAlloc)) {
    std::printf("0x%x ", alloc);
    std::fflush(stdout);
    u32 received = 0;
    if (readPage(dh, page, buf, alloc, received) != 0) return -1;
    if (alloc >= pageLength(buf, received) || alloc == kMaxAlloc) break;
  }
  std::printf("\n");
  return 0;
}

// One SIM's pass: the TEST UNIT READY of the first pass, page 0, then every
// listed page but the extended control page.
int walkSim(DeviceHandle* dh, bool firstPass) {
  if (firstPass) testUnitReadyCommand(dh);
  std::vector<u8> pages;
  if (readPageList(dh, pages) != 0) return -1;
  for (u8 page : pages) {
    if (page == PAGE_EXT_CONTROL) continue;
    if (walkPage(dh, page) != 0) return -1;
  }
  return 0;
}

int walkJbod(int jbod, bool firstPass) {
  std::printf("Testing JBOD %d...\n", jbod);
  int mask = getSimMask(jbod);
  if (mask == 0) {
    std::printf("Can't find SIM on JBOD %d\n", jbod);
    return CLI_NO_JBOD;
  }
  for (int sim = 0; sim < kSimLimit; ++sim) {
    if (!(mask & (1 << sim))) {
      std::printf("  SIM %d is not found, skip.\n", sim);
      continue;
    }
    std::printf("  Sim %d\n", sim);
    if (walkSim(cli_getSimDeviceHandle(jbod, sim), firstPass) != 0) return -1;
  }
  return CLI_OK;
}

}  // namespace

// Ends only through a failure: -1 when a page cannot be read, 2 without a
// JBOD or with a JBOD without SIMs.
int main_test_ses(int argc, char** argv) {
  if (argc > 3) return CLI_BAD_ARGS;
  int delay = kDefaultDelayMs;
  if (argc == 3 && parseDecimal(argv[2], &delay) == 0) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  if (getJbodCount() == 0) {
    std::printf("No JBOD Found\n");
    return CLI_NO_JBOD;
  }
  for (bool firstPass = true;; firstPass = false) {
    for (int jbod = 0; jbod < getJbodCount(); ++jbod)
      if (int r = walkJbod(jbod, firstPass); r != CLI_OK) return r;
    std::printf("\tDelay for %d msec...\n", delay);
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(delay));
  }
}
