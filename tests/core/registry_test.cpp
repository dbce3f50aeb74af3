/*
 * Checks the product registry and the enclosure records. registerRows fills g_product_init and
 * g_product_init_count, then initProducts turns each driver init into a product row. getProductId
 * matches a configuration page built from an EnclosureScript against those rows and stores the
 * page's vendor in the row it matches. The enclosure-record tests exercise lookup by serial number
 * and creation of new records, the kMaxJbods limit, the listing, trimRight and the fixed slot
 * order of the ProductDesc function pointers.
 */
#include <cstring>
#include <string>

#include "core_fixture.h"

namespace {

using namespace coretest;

// Model rows in the shipped order, recognised as their drivers recognise them.
void initByCode(ProductDesc* row, const char* name, const char* code) {
  // Only the name is copied with a terminator. The code is always copied as four raw bytes, so
  // blanks and zero bytes count as part of it.
  std::strcpy(row->product_name, name);
  row->product_name_length = static_cast<u32>(std::strlen(name));
  std::memcpy(row->product_identifier, code, 4);
}
void plvInit(ProductDesc* row) { initByCode(row, "PLV", "PLV "); }
void plvIsimInit(ProductDesc* row) { initByCode(row, "PLV ISIM", "PLVI"); }
void zasInit(ProductDesc* row) { initByCode(row, "ZAS", "ZAS1"); }
void marloInit(ProductDesc* row) { initByCode(row, "Storage Marlo", "    "); }
// The name "Storage" is a prefix of marlo's "Storage Marlo", so a page naming marlo would also fit
// this row; only registering marlo first keeps it on row 3.
void yolInit(ProductDesc* row) { initByCode(row, "Storage", "\0\0\0\0"); }

class RegistryTest : public CoreTest {
 protected:
  // Rows are written from index 0 and the count is set before initProducts runs. A nullptr entry
  // leaves its row empty.
  void registerRows(std::initializer_list<ProductInit> inits) {
    int i = 0;
    for (ProductInit init : inits) g_product_init[i++] = init;
    g_product_init_count = i;
    initProducts();
  }
  // Copies the text and pads with zero bytes up to kSerialLength, truncating longer text. For
  // example, "SHORT" gets its terminator at byte 5.
  static std::string serial(const std::string& text) {
    std::string s(kSerialLength, '\0');
    std::memcpy(s.data(), text.data(), std::min(text.size(), s.size()));
    return s;
  }
};

// row is the index the page must resolve to, or -1 when no row matches.
struct ProductCase {
  const char* name;
  const char* code;       // page bytes 54..57
  const char* productId;  // page bytes 28..43
  int row;
};

TEST_F(RegistryTest, ProductRowIsFirstMatchByCodeOrName) {
  registerRows({plvInit, plvIsimInit, zasInit, marloInit, yolInit});
  const ProductCase cases[] = {
      {"code of row 1 differs from row 0 only at its fourth byte", "PLVI", "ANYTHING        ", 1},
      {"code of row 0", "PLV ", "ANYTHING        ", 0},
      {"code of row 2", "ZAS1", "ANYTHING        ", 2},
      {"marlo before yol, whose name is its prefix", "    ", "Storage Marlo   ", 3},
      {"name of yol", "    ", "Storage 4U60    ", 4},
      {"no row", "XYZ1", "Unknown box     ", -1},
      {"name compare is case sensitive", "    ", "storage marlo   ", -1},
  };
  // A fresh EnclosureScript per case keeps every field except the model code and product id at its
  // default.
  for (const auto& c : cases) {
    EnclosureScript e;
    e.modelCode = c.code;
    e.productId = c.productId;
    EXPECT_EQ(getProductId(configPage(e).data()), c.row) << c.name;
  }
}

TEST_F(RegistryTest, RowsBeyondTheRegistrationAndEmptyRowsNeverMatch) {
  // KIV's four rows: the fifth row is never consulted.
  registerRows({plvInit, plvIsimInit, marloInit, yolInit});
  // product[4] is still addressable, but it lies past the four registered rows.
  EXPECT_EQ(productCount(), 4);
  EXPECT_STREQ(product[2].product_name, "Storage Marlo");
  EXPECT_EQ(product[4].product_name[0], '\0');
  EnclosureScript e;
  e.modelCode = "    ";
  e.productId = "Storage Marlo   ";
  EXPECT_EQ(getProductId(configPage(e).data()), 2);

  // A registration entry without a driver leaves an empty row that matches nothing,
  // not even a page with a blank model code.
  registerRows({nullptr, nullptr});
  // An empty row has a zero-length name, yet even an all-blank product id does not match it as a
  // prefix.
  e.productId = "                ";
  EXPECT_EQ(getProductId(configPage(e).data()), -1);
  e.modelCode = "\0\0\0\0";
  EXPECT_EQ(getProductId(configPage(e).data()), -1);
}

TEST_F(RegistryTest, MatchStoresTheEnclosureVendorWithoutTrailingBlanks) {
  registerRows({plvInit});
  EnclosureScript e;
  e.modelCode = "PLV ";
  e.vendor = "ABCDEF  ";
  // The vendor is overwritten on every match. Only trailing blanks are cut, so the inner blank of
  // "XY Z" stays.
  ASSERT_EQ(getProductId(configPage(e).data()), 0);
  EXPECT_STREQ(product[0].vendor, "ABCDEF");
  e.vendor = "XY Z    ";
  ASSERT_EQ(getProductId(configPage(e).data()), 0);
  EXPECT_STREQ(product[0].vendor, "XY Z");
}

void longNameInit(ProductDesc* row) {
  std::memset(row->product_name, 'N', sizeof row->product_name);
  std::memset(row->vendor, 'V', sizeof row->vendor);
  row->product_name_length = 40;  // beyond the field
}
// A length of 7 cuts the stored name to "Storage", the name's first 7 characters.
void shortNameInit(ProductDesc* row) {
  std::strcpy(row->product_name, "Storage Marlo");
  row->product_name_length = 7;
}

TEST_F(RegistryTest, RegistrationCutsNameAndVendorInsideTheirFields) {
  registerRows({longNameInit, shortNameInit});
  EXPECT_EQ(std::string(product[0].product_name), std::string(16, 'N'));
  EXPECT_EQ(std::string(product[0].vendor), std::string(16, 'V'));
  EXPECT_STREQ(product[1].product_name, "Storage");
}

TEST_F(RegistryTest, SerialLookupComparesAtMost32CharactersUpToAZero) {
  std::string a = serial(std::string(31, 'S') + "A");
  std::string b = serial(std::string(31, 'S') + "B");
  // The first record gets id 0. b differs from a only in its 32nd character and so gets a new id
  // 1.
  EXPECT_EQ(getOrNewJBodId(0, a.data()), 0);
  EXPECT_EQ(getOrNewJBodId(0, b.data()), 1) << "differ in the 32nd character";
  std::string c = serial("SHORT");
  std::string d = c;
  d[6] = 'X';  // behind the terminating zero
  // c becomes record 2 with row 3. d differs only at byte 6, after the zero at byte 5, so it finds
  // record 2 and does not make a new one.
  EXPECT_EQ(getOrNewJBodId(3, c.data()), 2);
  EXPECT_EQ(getOrNewJBodId(4, d.data()), 2) << "equal up to the zero byte";
  EXPECT_EQ(g_jbod[2]->productIndex, 3u) << "an existing record keeps its row";
  EXPECT_EQ(getJbodIdBySerialNo(a.data()), 0);
  EXPECT_EQ(getJbodIdBySerialNo(serial("NONE").data()), -1);
  EXPECT_EQ(g_jbod_count, 3);
}

TEST_F(RegistryTest, NewRecordStartsPendingWithBothSimsAbsent) {
  ASSERT_EQ(newJbodRecord(2, serial("ENC1").data()), 0);
  const JbodRecord* rec = g_jbod[0];
  EXPECT_EQ(rec->index, 0u);
  EXPECT_EQ(rec->productIndex, 2u);
  EXPECT_EQ(rec->scanMark, SCAN_PENDING);
  for (const JbodSim& sim : rec->sim) {
    EXPECT_EQ(sim.state, SIM_ABSENT);
    EXPECT_EQ(sim.prevState, SIM_ABSENT);
    EXPECT_EQ(sim.status, nullptr);
  }
}

TEST_F(RegistryTest, SixtyFifthEnclosureIsRefusedWithAnError) {
  for (int i = 0; i < kMaxJbods; ++i)
    ASSERT_EQ(getOrNewJBodId(0, serial("ENC" + std::to_string(i)).data()), i);
  int id = 0;
  // The refused call reports on the stream that captured selects with 1, and it still bumps
  // g_left_out.sims.
  std::string out = captured(1, [&] { id = getOrNewJBodId(0, serial("ENC64").data()); });
  EXPECT_EQ(id, -1);
  EXPECT_EQ(g_jbod_count, kMaxJbods);
  EXPECT_NE(out.find("Error : JBOD list is full"), std::string::npos) << out;
  EXPECT_EQ(g_left_out.sims, 1) << "counted for the warning at the end of the pass";
  EXPECT_EQ(getOrNewJBodId(0, serial("ENC7").data()), 7) << "known enclosures are still found";
}

TEST_F(RegistryTest, ListingPrintsEveryRecordOrTheEmptyNotice) {
  EXPECT_EQ(captured(0, [] { printJbodList(); }), "No JBOD attached!!!\n");
  ASSERT_EQ(newJbodRecord(0, serial("SER0").data()), 0);
  ASSERT_EQ(newJbodRecord(0, serial("SER1").data()), 0);
  // The 32 nickname bytes have no terminator, and the expected line carries all 32 of them after
  // "SER1 ".
  std::memset(g_jbod[1]->nickname, 'n', 32);
  EXPECT_EQ(captured(0, [] { printJbodList(); }),
            "JBOD0 SER0 \nJBOD1 SER1 " + std::string(32, 'n') + "\n");
}

TEST(TrimRight, CutsOnlyTrailingBlanks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"AB  ", "AB"}, {"A B", "A B"}, {"    ", ""}, {"", ""}, {" X ", " X"}};
  for (const auto& c : cases) {
    char buf[16];
    std::strcpy(buf, c.in);
    trimRight(buf);
    EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
  }
}

}  // namespace

namespace {

// Turns a byte offset into a count of function-pointer slots after getJbodStatus. For example, 9
// means getFruStatus sits nine pointers further on.
constexpr size_t slotOf(size_t offset) {
  return (offset - offsetof(ProductDesc, getJbodStatus)) / sizeof(void (*)());
}

TEST(ProductDesc, SlotsStandInTheirFixedOrder) {
  const struct {
    const char* name;
    size_t slot;
    size_t expected;
  } cases[] = {
      {"getJbodStatus", slotOf(offsetof(ProductDesc, getJbodStatus)), 0},
      {"getFruStatus", slotOf(offsetof(ProductDesc, getFruStatus)), 9},
      {"sendImage", slotOf(offsetof(ProductDesc, sendImage)), 27},
      {"updateSesDevice", slotOf(offsetof(ProductDesc, updateSesDevice)), 46},
      {"matchDiskHandles", slotOf(offsetof(ProductDesc, matchDiskHandles)), 48},
      {"findHostPort", slotOf(offsetof(ProductDesc, findHostPort)), 54},
      {"getSesRecord", slotOf(offsetof(ProductDesc, getSesRecord)), 59},
      {"getDiskRecord", slotOf(offsetof(ProductDesc, getDiskRecord)), 61},
      {"isSimReporting", slotOf(offsetof(ProductDesc, isSimReporting)), 75},
      {"isExtCtrlPageSupported", slotOf(offsetof(ProductDesc, isExtCtrlPageSupported)), 85},
      {"setSasAddress", slotOf(offsetof(ProductDesc, setSasAddress)), 89},
  };
  for (const auto& c : cases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

}  // namespace
