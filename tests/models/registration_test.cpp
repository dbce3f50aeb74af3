// Model rows, the registration list of kiv_cli and kiv, and row matching.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/discovery/registry.h"
#include "model_fixture.h"
#include "models/rows.h"

namespace {

using namespace mt;

// The slot pointer at position `slot` of the 90 operation slots.
const void* slotAt(const ProductDesc& row, int slot) {
  // Operation slots are read as consecutive pointer-sized words starting at getJbodStatus, so slot
  // 0 is getJbodStatus itself and the field order of ProductDesc decides which function each slot
  // number names; memcpy copies the raw word without calling through it.
  const auto* first = reinterpret_cast<const char*>(&row.getJbodStatus);
  void* p;
  std::memcpy(&p, first + slot * sizeof(void*), sizeof p);
  return p;
}

// A null tag means the row's four-byte product_identifier is expected to be all zero bytes;
// connectors and ext are compared only as booleans.
struct RowCase {
  ProductInit init;
  const char* name;
  const char* vendor;
  const char* tag;
  u32 nameLength, fruTypes;
  int packet, peerTime, phys, perPhy, phyPage, connectors, ext;
};

TEST(Rows, IdentityAndFixedAnswers) {
  const RowCase rows[] = {
      {plv_init, "PLV SIM", "NORVIK", "PLV ", 8, 5, 4096, 1000, 108, 4, 0x1D, 1, 1},
      {plv_isim_init, "PLV ISIM", "NORVIK", "PLVI", 8, 3, 4096, 1000, 108, 4, 0x1D, 1, 1},
      {zas_init, "ZAS SIM", "NORVIK", "ZAS ", 8, 5, 4096, 1000, 108, 4, 0x1D, 1, 1},
      {marlo_init, "Storage Marlo", "ZOL", nullptr, 13, 5, 4096, 1000, 36, 4, 0x1D, 1, 1},
      {yol_init, "Storage", "ZOL", nullptr, 7, 5, 4096, 1000, 36, 4, 0x1D, 1, 1},
      {wrn_init, "Brisa", "ZOL", nullptr, 5, 5, 4096, 300, 24, 4, 0x14, 0, 0},
      {tavin_init, "Bravonetix Tavin", "ZOL", nullptr, 16, 5, 4096, 300, 24, 4, 0x14, 0, 0},
      {tavin_1_init, "Storage Tavin", "ZOL", nullptr, 13, 5, 4096, 300, 24, 4, 0x14, 0, 0},
      {osric_init, "Storage Osric", "ZOL", nullptr, 13, 5, 4096, 1000, 36, 4, 0x1D, 1, 1},
  };
  for (const RowCase& r : rows) {
    SCOPED_TRACE(r.name);
    // Zero-initialised so that any slot the init function leaves unset reads as null, which the
    // slot checks below depend on.
    ProductDesc row{};
    r.init(&row);
    // product_name is not assumed to be terminated, so a terminator is placed at
    // product_name_length before the string comparison.
    row.product_name[row.product_name_length] = '\0';
    EXPECT_STREQ(row.product_name, r.name);
    EXPECT_STREQ(row.vendor, r.vendor);
    EXPECT_EQ(row.product_name_length, r.nameLength);
    EXPECT_EQ(row.fru_type_count, r.fruTypes);
    EXPECT_EQ(std::string(row.product_identifier, 4), r.tag ? r.tag : std::string(4, '\0'));
    EXPECT_EQ(row.getFWPacketSize(), r.packet);
    EXPECT_EQ(row.getUpdatePeerTime(), r.peerTime);
    EXPECT_EQ(row.getPhyCount(), r.phys);
    EXPECT_EQ(row.getErrCntPerPhy(), r.perPhy);
    EXPECT_EQ(row.getErrCntPageId(), r.phyPage);
    EXPECT_EQ(row.hasSasConnectors(), bool(r.connectors));
    EXPECT_EQ(row.isExtCtrlPageSupported(), bool(r.ext));
    EXPECT_EQ(row.getSasConnectorRecord != nullptr, bool(r.connectors));
    // A peer time of 300 marks the rows built by the wrn module (wrn, tavin, tavin_1); only these
    // are expected to keep the core's getTime and setTime defaults and to leave slots 69, 70 and
    // 86 empty.
    bool wrn = r.peerTime == 300;
    EXPECT_EQ(row.getTime == getTimeDefault, wrn);
    EXPECT_EQ(row.setTime == setTimeDefault, wrn);
    // The slots every model fills: core defaults and the module's own.
    for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                     21, 22, 23, 24, 25, 26, 39, 40, 41, 42, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58,
                     59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 73, 75, 76, 77, 78, 79, 80, 81,
                     82, 83, 84, 85})
      EXPECT_NE(slotAt(row, slot), nullptr) << "slot " << slot;
    // Part-number and revision writers on every module but wrn.
    for (int slot : {69, 70, 86}) EXPECT_EQ(slotAt(row, slot) != nullptr, !wrn) << "slot " << slot;
  }
}

TEST(Rows, RowsOfOneModuleShareTheirSlots) {
  ProductDesc a{}, b{}, c{};
  wrn_init(&a);
  tavin_init(&b);
  tavin_1_init(&c);
  // wrn, tavin and tavin_1 differ only in identity fields, so every one of the kProductSlotCount
  // slots must point at the same function.
  for (int slot = 0; slot < kProductSlotCount; ++slot) {
    EXPECT_EQ(slotAt(a, slot), slotAt(b, slot)) << slot;
    EXPECT_EQ(slotAt(a, slot), slotAt(c, slot)) << slot;
  }
  ProductDesc plv{}, isim{};
  plv_init(&plv);
  plv_isim_init(&isim);
  // plv and plv_isim are expected to have different disk readers while both keeping the core's
  // default status reader.
  EXPECT_NE(plv.getDiskRecord, isim.getDiskRecord);
  EXPECT_EQ(plv.getJbodStatus, isim.getJbodStatus);  // the core's default
}

class Matching : public ModelTest {};

// Unlike the registration list test's helper, this page also carries vendor "ZOL" at byte 20; the
// product id sits at byte 28 and the model code at byte 54.
std::vector<u8> pageFor(const char* productId, const char* code) {
  std::vector<u8> p(64, 0);
  std::memcpy(&p[20], "ZOL     ", 8);
  std::memcpy(&p[28], productId, 16);
  std::memcpy(&p[54], code, 4);
  return p;
}

// initProducts runs on the program's own list, which the fixture saved in SetUp. The cases show
// that the model code decides when it is tagged ("PLV SIM" with "PLVI" gives row 1), that both
// "Storage 4U60" and "Storage Osric" land on row 4, and that an unregistered "Brisa" yields -1.
TEST_F(Matching, FirstMatchingRowWins) {
  initProducts();
  struct Case {
    const char* productId;
    const char* code;
    int row;
  };
  const Case cases[] = {
      {"Storage Marlo   ", "    ", 3}, {"Storage 4U60    ", "    ", 4},
      {"PLV SIM         ", "PLVI", 1}, {"whatever        ", "PLV ", 0},
      {"whatever        ", "ZAS ", 2}, {"Brisa           ", "    ", -1},
      {"Storage Osric   ", "    ", 4},
  };
  for (const Case& c : cases) {
    std::vector<u8> p = pageFor(c.productId, c.code);
    EXPECT_EQ(getProductId(p.data()), c.row) << c.productId << "/" << c.code;
  }
  EXPECT_STREQ(product[4].vendor, "ZOL");
}

}  // namespace
