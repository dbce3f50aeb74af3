/*
 * Holds the enclosure list g_jbod and the model table product, and the routines that fill them
 * during discovery. initProducts must run first: it zeroes the table and lets each registered init
 * fill its row. getProductId then matches a configuration page to a row, by the 4-character model
 * code or, without one, by a name prefix, and copies the page's vendor into that row.
 * getOrNewJBodId looks an enclosure up by serial and appends a new record when it is not found,
 * and clearJbodList empties the list along with the host-port, unidentified-device and
 * shared-serial lists.
 */
#include "core/discovery/registry.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/diag/debug_log.h"
#include "core/discovery/discovery.h"
#include "core/discovery/left_out.h"
#include "core/discovery/shared_serials.h"

JbodRecord* g_jbod[kMaxJbods];
int g_jbod_count = 0;
ProductDesc product[kMaxProducts];

namespace {

// Positions inside SES configuration page 0x01 (first enclosure descriptor at byte 8).
constexpr int kVendorOffset = 20;
constexpr int kVendorLength = 8;
constexpr int kProductIdOffset = 28;
constexpr int kProductIdLength = 16;
constexpr int kModelCodeOffset = 54;
constexpr int kModelCodeLength = 4;

// Only the first byte is tested, so a code starting with a space counts as absent even if later
// bytes are set.
bool hasModelCode(const ProductDesc& row) {
  return row.product_identifier[0] != ' ' && row.product_identifier[0] != '\0';
}

// Without a model code, only the row's name length is compared. For example, a row named "ABC"
// matches any page whose product identification starts with "ABC".
bool rowMatches(int i, const u8* page) {
  const ProductDesc& row = product[i];
  if (hasModelCode(row)) {
    for (int j = 0; j < kModelCodeLength; ++j) {
      if (static_cast<u8>(row.product_identifier[j]) != page[kModelCodeOffset + j]) {
        debugLog(3, "%d src pid=%.4s%c, dsc pid=%.4s\n", j, row.product_identifier, ' ',
                 reinterpret_cast<const char*>(page + kModelCodeOffset));
        debugLog(1, "j=%d, product[i].product_identifier_length=%d\n", j, kModelCodeLength);
        return false;
      }
    }
    return true;
  }
  size_t n = strnlen(row.product_name, sizeof row.product_name);
  if (n == 0) return false;  // an empty row never matches
  if (n > kProductIdLength) n = kProductIdLength;
  return std::memcmp(page + kProductIdOffset, row.product_name, n) == 0;
}

}  // namespace

int productCount() {
  return g_product_init_count < kMaxProducts ? g_product_init_count : kMaxProducts;
}

void trimRight(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

// The record is value-initialised, so serialNo[32] stays the terminator after 32 bytes are copied.
// The left-out count grows only when the list is full, not when allocation fails.
int newJbodRecord(u32 productIndex, const char serialNo[kSerialLength]) {
  if (g_jbod_count >= kMaxJbods) {
    debugLog(1, "JBOD list is full (%d enclosures), %.32s not added\n", kMaxJbods, serialNo);
    ++g_left_out.sims;
    return -1;
  }
  auto* rec = new (std::nothrow) JbodRecord{};
  if (rec == nullptr) {
    debugLog(1, "Allocate memory for JBOD record fail\n");
    return -1;
  }
  rec->index = static_cast<u32>(g_jbod_count);
  rec->productIndex = productIndex;
  std::memcpy(rec->serialNo, serialNo, kSerialLength);
  for (JbodSim& sim : rec->sim) {
    sim.state = SIM_ABSENT;
    sim.prevState = SIM_ABSENT;
    sim.status = nullptr;
  }
  rec->scanMark = SCAN_PENDING;
  g_jbod[g_jbod_count++] = rec;
  return 0;
}

int getJbodIdBySerialNo(const char serialNo[kSerialLength]) {
  debugLog(5, "compare serialNo = %.32s\n", serialNo);
  for (int i = 0; i < g_jbod_count; ++i) {
    debugLog(5, "serialNo[%d] = %.32s\n", i, g_jbod[i]->serialNo);
    // strncmp stops at a zero byte, so serials shorter than 32 bytes compare as strings.
    if (std::strncmp(g_jbod[i]->serialNo, serialNo, kSerialLength) == 0) return i;
  }
  return -1;
}

int getOrNewJBodId(u32 productIndex, const char serialNo[kSerialLength]) {
  int id = getJbodIdBySerialNo(serialNo);
  if (id >= 0) return id;
  debugLog(5, "getOrNewJBodId : add new Jbod\n");
  if (newJbodRecord(productIndex, serialNo) != 0) return -1;
  return g_jbod_count - 1;
}

int clearJbodList() {
  for (JbodRecord*& rec : g_jbod) rec = nullptr;
  g_jbod_count = 0;
  clearHostPorts();
  clearUnidentifiedDevices();  // they concern the numbering that ends here
  clearSharedSerials();
  return 0;
}

void printJbodList() {
  if (g_jbod_count == 0) {
    std::printf("No JBOD attached!!!\n");
    return;
  }
  for (int i = 0; i < g_jbod_count; ++i) {
    const JbodRecord* rec = g_jbod[i];
    char nickname[33] = {};
    // Copied into a zeroed 33-byte buffer so it prints terminated whatever the stored bytes hold.
    std::memcpy(nickname, rec->nickname, 32);
    std::printf("JBOD%d %s %s\n", i, rec->serialNo, nickname);
  }
}

void initProducts() {
  // Zeroing first leaves a row with a null init empty, and an empty row fails rowMatches.
  std::memset(product, 0, sizeof product);
  for (int i = 0; i < productCount(); ++i) {
    if (g_product_init[i] == nullptr) continue;
    ProductDesc& row = product[i];
    g_product_init[i](&row);
    u32 cut = row.product_name_length < 16 ? row.product_name_length : 16;
    row.product_name[cut] = '\0';
    row.vendor[16] = '\0';
    debugLog(5, "init product %s\n", row.product_name);
  }
}

int getProductId(const u8* page) {
  for (int i = 0; i < productCount(); ++i) {
    if (!rowMatches(i, page)) continue;
    debugLog(3, "getProductId = %d ok\n", i);
    ProductDesc& row = product[i];
    // The row is shared by all enclosures of the model, so the vendor from the last match is the
    // one kept.
    std::memset(row.vendor, 0, sizeof row.vendor);
    std::memcpy(row.vendor, page + kVendorOffset, kVendorLength);
    trimRight(row.vendor);
    return i;
  }
  debugLog(1, "Product not found\n");
  return -1;
}
