// A program's registration list: its number of rows, and rows that stay
// empty (matching no enclosure) until their drivers are registered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/discovery/registry.h"
#include "models/rows.h"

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

// Row 1 is plv_isim in every program and marlo stands before yol; KIV
// leaves out zas.
TEST(Registration, RowsInOrder) {
#if KIV_EXPECTED_ROWS == 5
  const ProductInit expected[] = {plv_init, plv_isim_init, zas_init, marlo_init, yol_init};
#else
  const ProductInit expected[] = {plv_init, plv_isim_init, marlo_init, yol_init};
#endif
  for (int i = 0; i < KIV_EXPECTED_ROWS; ++i) EXPECT_EQ(g_product_init[i], expected[i]) << i;
  initProducts();
  EXPECT_STREQ(product[1].product_name, "PLV ISIM");
  // A ZAS enclosure is served by its tag only where zas is registered;
  // elsewhere only a name of the Storage family finds a row.
  EXPECT_EQ(getProductId(configPage("ZAS ", "ZAS 4U60        ").data()),
            KIV_EXPECTED_ROWS == 5 ? 2 : -1);
  // Row 2 is zas by its tag in kiv_cli and kiv, marlo by its name in KIV.
  EXPECT_EQ(getProductId(configPage("ZAS ", "Storage Marlo   ").data()), 2);
  EXPECT_EQ(getProductId(configPage("ZAS ", "Storage 2U24    ").data()),
            KIV_EXPECTED_ROWS == 5 ? 2 : 3);
}

}  // namespace
