// A program's registration list: its number of rows, and rows that stay
// empty (matching no enclosure) until their drivers are registered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/registry.h"

namespace {

std::vector<u8> configPage(const char* code, const char* productId) {
  std::vector<u8> page(128, 0);
  page[0] = 0x01;
  std::memcpy(&page[28], productId, 16);
  std::memcpy(&page[54], code, 4);
  return page;
}

TEST(Registration, ListHasTheProgramsRowCount) {
  EXPECT_EQ(g_product_init_count, KIV_EXPECTED_ROWS);
  EXPECT_EQ(productCount(), KIV_EXPECTED_ROWS);
}

TEST(Registration, RowsWithoutADriverMatchNoEnclosure) {
  initProducts();
  for (int i = 0; i < productCount(); ++i) {
    if (g_product_init[i] != nullptr) continue;
    EXPECT_EQ(product[i].product_name[0], '\0') << i;
  }
  bool anyDriver = false;
  for (int i = 0; i < productCount(); ++i) anyDriver |= g_product_init[i] != nullptr;
  if (!anyDriver) {
    EXPECT_EQ(getProductId(configPage("    ", "                ").data()), -1);
    EXPECT_EQ(getProductId(configPage("\0\0\0\0", "Storage Marlo   ").data()), -1);
  }
}

}  // namespace
