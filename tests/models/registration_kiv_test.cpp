// The registration list of KIV: the kiv_cli list without zas.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/registry.h"
#include "models/rows.h"

namespace {

std::vector<u8> pageFor(const char* productId, const char* code) {
  std::vector<u8> p(64, 0);
  std::memcpy(&p[28], productId, 16);
  std::memcpy(&p[54], code, 4);
  return p;
}

TEST(RegistrationKiv, FourRowsWithoutZas) {
  EXPECT_EQ(g_product_init_count, 4);
  const ProductInit expected[] = {plv_init, plv_isim_init, marlo_init, yol_init};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g_product_init[i], expected[i]) << i;
  initProducts();
  EXPECT_STREQ(product[1].product_name, "PLV ISIM");
  // A ZAS enclosure finds no tagged row; it is served only by its name.
  std::vector<u8> zas = pageFor("ZAS 4U60        ", "ZAS ");
  EXPECT_EQ(getProductId(zas.data()), -1);
  std::vector<u8> zasStorage = pageFor("Storage Marlo   ", "ZAS ");
  EXPECT_EQ(getProductId(zasStorage.data()), 2);
  std::vector<u8> yol = pageFor("Storage 2U24    ", "ZAS ");
  EXPECT_EQ(getProductId(yol.data()), 3);
}

}  // namespace
