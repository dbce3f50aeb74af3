// FRU counts, data item lists, display order, hidden and numeric items,
// buttons and fan names of every model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fru/defaults.h"
#include "core/tables/name_table.h"
#include "model_fixture.h"

namespace {

using namespace mt;

// One row of expected values per model. The vectors counts, itemCounts and buttonCounts are
// indexed by FRU type, so each needs at least five entries because CountsAndButtons reads types 0
// to 4. simButtons and diskButtons give the expected button kind at each button index, and only
// the indexes they list are checked.
struct Tables {
  const char* module;
  // Fills a zeroed ProductDesc for this model; SetUp calls it before every test of the row.
  ProductInit init;
  std::vector<int> counts;        // getFruCount per FruType
  std::vector<int> itemCounts;    // getFruDataCount per FruType
  std::vector<int> buttonCounts;  // getFruCmdButtonCnt per FruType
  std::vector<int> simButtons, diskButtons;
};

// The function-local static builds the vector once, so the references ValuesIn takes at
// registration stay valid for the whole run.
const std::vector<Tables>& tables() {
  static const std::vector<Tables> t = {
      {"wrn", wrn_init, {2, 2, 12, 4, 2}, {9, 14, 10, 7, 3}, {1, 4, 4, 0, 0},
       {1, 3, 4, 5}, {2, 1, 3, 7}},
      {"hrn", marlo_init, {2, 2, 24, 4, 2}, {9, 18, 10, 5, 5}, {1, 5, 3, 0, 0},
       {1, 3, 4, 5, 8}, {1, 3, 7}},
      {"glr", osric_init, {2, 2, 24, 4, 2}, {9, 18, 10, 5, 5}, {1, 5, 3, 0, 0},
       {1, 3, 4, 5, 8}, {1, 3, 7}},
      {"yol", yol_init, {2, 2, 24, 4, 2}, {9, 18, 10, 5, 5}, {1, 5, 3, 0, 0},
       {1, 3, 4, 5, 8}, {1, 3, 7}},
      {"plv", plv_init, {2, 2, 60, 10, 2}, {22, 19, 10, 5, 3}, {1, 4, 2, 0, 0},
       {1, 3, 4, 5}, {1, 7}},
      {"zas", zas_init, {2, 2, 60, 10, 2}, {22, 19, 10, 5, 3}, {1, 4, 2, 0, 0},
       {1, 3, 4, 5}, {1, 7}},
      {"plv_isim", plv_isim_init, {2, 1, 24, 0, 0}, {5, 6, 10, 0, 0}, {1, 3, 2, 0, 0},
       {1, 3, 4}, {1, 7}},
  };
  return t;
}

// gtest uses this to print a parameter in failure messages, so a failure shows the module and not
// a byte dump of the struct.
void PrintTo(const Tables& t, std::ostream* os) { *os << t.module; }

// Each test gets a fresh ProductDesc from the parameter's init, with no enclosure registered.
class DataItems : public testing::TestWithParam<Tables> {
 protected:
  void SetUp() override { GetParam().init(&row); }
  ProductDesc row{};
};

// Test names end in the module, so modules must be unique and hold only letters, digits and
// underscores.
std::string paramName(const testing::TestParamInfo<Tables>& info) { return info.param.module; }

TEST_P(DataItems, CountsAndButtons) {
  const Tables& t = GetParam();
  // Both one past the last item or button and -1 must give "Invalid String" or kind 0, so the
  // getters check both ends of the range.
  for (int type = 0; type < 5; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(row.getFruCount(type), t.counts[type]);
    EXPECT_EQ(row.getFruDataCount(type), t.itemCounts[type]);
    EXPECT_EQ(row.getFruCmdButtonCnt(type), t.buttonCounts[type]);
    EXPECT_STREQ(row.getFruDataNameKey(type, t.itemCounts[type]), "Invalid String");
    EXPECT_STREQ(row.getFruDataNameKey(type, -1), "Invalid String");
    EXPECT_EQ(row.getFruCmdButtonKind(type, t.buttonCounts[type]), 0);
    EXPECT_EQ(row.getFruCmdButtonKind(type, -1), 0);
  }
  // A type outside 0 to 4, or an index of -1, yields a count of 0 rather than reading past the
  // tables.
  EXPECT_EQ(row.getFruCount(5), 0);
  EXPECT_EQ(row.getFruCount(-1), 0);
  EXPECT_EQ(row.getFruDataCount(7), 0);
  for (size_t b = 0; b < t.simButtons.size(); ++b)
    EXPECT_EQ(row.getFruCmdButtonKind(FRU_SIM, int(b)), t.simButtons[b]);
  for (size_t b = 0; b < t.diskButtons.size(); ++b)
    EXPECT_EQ(row.getFruCmdButtonKind(FRU_DISK, int(b)), t.diskButtons[b]);
  // Button 0 of the SES type is the identify button on every model in the table.
  EXPECT_EQ(row.getFruCmdButtonKind(FRU_SES, 0), BUTTON_IDENT);
}

// Every model shows a disk the same way, Vendor hidden.
TEST_P(DataItems, DiskItemsAndOrder) {
  // Nine names are shown out of the disk's display positions, because the item with name id 80
  // (Vendor) is skipped below and must sit at item 5.
  const std::vector<std::string> shown = {"Name", "SAS Address", "Status", "Product Name",
                                          "Product Firmware Version", "Type", "Capacity",
                                          "Serial No", "Speed"};
  // An all-zero record with no status block is enough to ask for the display order and for
  // numeric-ness.
  JbodRecord rec{};
  std::vector<std::string> names;
  for (int d = 0; d < row.getFruDataCount(FRU_DISK); ++d) {
    int item = row.getFruDataIdByDisplayId(&rec, FRU_DISK, d);
    if (row.getFruDataNameId(FRU_DISK, item) == 80) {
      EXPECT_EQ(item, 5);
      continue;
    }
    names.push_back(row.getFruDataNameKey(FRU_DISK, item));
  }
  EXPECT_EQ(names, shown);
  EXPECT_EQ(row.isLongFruDataValue(&rec, 0, FRU_DISK, 0, 9), false);  // a disk's Speed
  // Capacity, but the enclosure holds no disk read by a pass: no number.
  EXPECT_EQ(row.isLongFruDataValue(&rec, 0, FRU_DISK, 0, 4), false);
  // Item 10 is past the items, and disk 60 is past the last index of every model in the table, so
  // both are false.
  EXPECT_EQ(row.isLongFruDataValue(&rec, 0, FRU_DISK, 0, 10), false);
  EXPECT_EQ(row.isLongFruDataValue(&rec, 0, FRU_DISK, 60, 4), false);  // no such disk
  // Fan item 3 is numeric even on an empty record. The guard skips plv_isim, whose fan count is 0.
  if (row.getFruCount(FRU_FAN) > 0) {
    EXPECT_EQ(row.isLongFruDataValue(&rec, 0, FRU_FAN, 0, 3), true);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, DataItems, testing::ValuesIn(tables()), paramName);


// Items, hidden items, names and positions through a registered row.
class RowItems : public ModelTest {
 protected:
  // Must run before row(), shownNames, name or value, because they all read rec. The enclosure is
  // found or made by the key "ITEMS" on the model's row.
  JbodRecord* enclosure(const ModelCase& m) {
    registerModel(m);
    char key[kSerialLength] = "ITEMS";
    rec = g_jbod[getOrNewJBodId(static_cast<u32>(m.row), key)];
    return rec;
  }
  // Dereferences rec, so calling it before enclosure() reads through a null pointer.
  const ProductDesc& row() { return product[rec->productIndex]; }
  // Walks display positions in order and maps each to its item. It keeps only items supported for
  // that FRU index, so hidden items and indexes the model lacks drop out.
  std::vector<std::string> shownNames(int type, int index) {
    std::vector<std::string> names;
    for (int d = 0; d < row().getFruDataCount(type); ++d) {
      int item = row().getFruDataIdByDisplayId(rec, type, d);
      if (row().isFruDataSupported(rec, type, index, item))
        names.push_back(row().getFruDataNameKey(type, item));
    }
    return names;
  }
  std::string name(int type, int index) {
    // The buffer is zero-filled, so the string stays empty if the getter writes nothing.
    char out[kNameKeySize] = {};
    row().getFruNameKey(rec, type, index, out);
    return out;
  }
  std::string value(int type, int index, int item) {
    char out[kNameKeySize] = {};
    row().getFruDataValueKey(rec, 0, type, index, item, out);
    return out;
  }
  JbodRecord* rec = nullptr;
};

// Item 15 of the SIM is hidden, so 17 names are shown. Fan 3 takes a power-supply fan name.
TEST_F(RowItems, MarloSimOrderHidesItem15) {
  enclosure(modelCases()[1]);
  const std::vector<std::string> expected = {
      "Name", "Product Firmware Version", "Status", "Serial No", "Part No", "SCSI Mode",
      "BP12 Temperature", "BP24-1 Temperature", "BP24-2 Temperature", "Voltage (3.3V)",
      "Voltage (5V)", "Voltage (12V)", "Voltage (1V)", "Voltage (1.8V)", "SAS Connector 1",
      "SAS Connector 2", "SAS Connector 3"};
  EXPECT_EQ(shownNames(FRU_SIM, 0), expected);
  EXPECT_FALSE(row().isFruDataSupported(rec, FRU_SIM, 0, 15));
  const std::vector<std::string> ses = {"SAS Address", "Enclosure ID", "Vendor", "Product Name",
                                        "Product Firmware Version", "Serial No", "Part No",
                                        "BP12 Temperature", "BP24-1 Temperature"};
  EXPECT_EQ(shownNames(FRU_SES, 0), ses);
  EXPECT_EQ(name(FRU_FAN, 3), "Power supply Fan 3");
  EXPECT_EQ(shownNames(FRU_PS, 1).size(), 5u);
}

TEST_F(RowItems, PlvHidesNoSimItemAndNamesItsFans) {
  enclosure(modelCases()[4]);
  // The plv SIM hides nothing and shows 19 items, so item 19 below is one past the end.
  EXPECT_EQ(shownNames(FRU_SIM, 1).size(), 19u);
  EXPECT_EQ(shownNames(FRU_DISK, 59).size(), 9u);
  EXPECT_TRUE(shownNames(FRU_DISK, 60).empty());  // no disk 60
  EXPECT_TRUE(shownNames(FRU_DISK, -1).empty());
  EXPECT_EQ(name(FRU_FAN, 7), "System Fan 7");
  // Fan indexes 0 to 9 have names of their own. Fan 10 falls back to "Fan" plus its index, as do
  // disks, power supplies and a SIM index the model lacks.
  EXPECT_EQ(name(FRU_FAN, 9), "Power supply Fan 1");
  EXPECT_EQ(value(FRU_FAN, 9, 4), "Power supply Fan 1");  // Position
  EXPECT_EQ(name(FRU_FAN, 10), "Fan 10");  // past the named fans: the type word
  EXPECT_EQ(name(FRU_DISK, 12), "Disk 12");
  EXPECT_EQ(name(FRU_PS, 1), "Ps 1");
  EXPECT_EQ(name(FRU_SIM, 2), "SIM 2");  // a FRU the model lacks is named all the same
  EXPECT_EQ(name(FRU_DISK, 60), "Disk 60");
  // Only a negative index or an unknown type such as 7 gives "Invalid String"; disk 60 is still
  // named.
  EXPECT_EQ(name(FRU_DISK, -1), "Invalid String");
  EXPECT_EQ(name(7, 0), "Invalid String");
  EXPECT_EQ(value(FRU_SIM, 0, 19), "Invalid String");
  EXPECT_EQ(value(FRU_SIM, 2, 0), "Invalid String");
  EXPECT_EQ(value(FRU_SES, 0, -1), "Invalid String");
  EXPECT_EQ(row().getLongFruDataValue(rec, 0, FRU_SES, 0, 22), 0);
  // On plv, display position 5 of the SIM maps to item 5.
  EXPECT_EQ(row().getFruDataIdByDisplayId(rec, FRU_SIM, 5), 5);
}

TEST_F(RowItems, WrnFansAndOrders) {
  enclosure(modelCases()[0]);
  EXPECT_EQ(name(FRU_FAN, 0), "Power supply Fan 0");
  EXPECT_EQ(name(FRU_FAN, 1), "Power supply Fan 1");
  // Fans 2 and 3 restart their numbering at 0. Fan 4, past the named ones, keeps its own index.
  EXPECT_EQ(name(FRU_FAN, 2), "Fan 0");
  EXPECT_EQ(name(FRU_FAN, 3), "Fan 1");
  EXPECT_EQ(name(FRU_FAN, 4), "Fan 4");  // past the named fans
  const char* positions[] = {"Power Supply 0", "Power Supply 1", "Left", "Right"};
  for (int f = 0; f < 4; ++f) EXPECT_EQ(value(FRU_FAN, f, 4), positions[f]);
  // Power-supply fans show five items. The other fans add Serial No and Part No for seven.
  const std::vector<std::string> psuFan = {"Name", "Type", "Status", "Speed", "Position"};
  const std::vector<std::string> fan = {"Name", "Type", "Status", "Serial No", "Part No",
                                        "Speed", "Position"};
  EXPECT_EQ(shownNames(FRU_FAN, 1), psuFan);
  EXPECT_EQ(shownNames(FRU_FAN, 2), fan);
  std::vector<int> simOrder;
  for (int d = 0; d < 14; ++d) simOrder.push_back(row().getFruDataIdByDisplayId(rec, FRU_SIM, d));
  // Items 12 and 13 are displayed right after item 2, which moves items 3 to 11 down by two
  // positions.
  EXPECT_EQ(simOrder, (std::vector<int>{0, 1, 2, 12, 13, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(RowItems, IsimHasNoFansOrPowerSupplies) {
  enclosure(modelCases()[6]);
  // The ISIM number character is put into the names of both the SES and the SIM.
  rec->isimNumber = 'A';
  EXPECT_EQ(name(FRU_SES, 0), "ISIM A");
  EXPECT_EQ(name(FRU_SIM, 0), "ISIM A");
  EXPECT_EQ(name(FRU_FAN, 0), "Fan 0");  // no fans, but the index has a name
  EXPECT_EQ(value(FRU_FAN, 0, 0), "Invalid String");
  EXPECT_EQ(row().getFanRecord(rec, 0, 0), nullptr);
  EXPECT_EQ(row().getPsRecord(rec, 0, 0), nullptr);
  EXPECT_EQ(row().getTemperatureRecord(rec, 0, 0, 2), nullptr);
}

// The accessors of a SIM without a block, and indexes out of range.
TEST_F(RowItems, AccessorsCheckTheirIndexes) {
  const ModelCase& m = modelCases()[4];
  enclosure(m);
  const ProductDesc& r = row();
  // With no status block on SIM 0 there is no SES record or summary, and no SIM reports.
  EXPECT_EQ(r.getSesRecord(rec, 0), nullptr);
  EXPECT_EQ(r.getStatusSummary(rec, 1), nullptr);
  EXPECT_FALSE(r.isSimReporting(rec, 0, 0));
  // Once SIM 0 holds a block, each getter returns a record only inside its range: SIMs 0 to 1,
  // disks 0 to 59, connectors 0 to 63, and null for -1.
  rec->sim[0].status = new SesStatusBlock();
  EXPECT_NE(r.getSimRecord(rec, 0, 1), nullptr);
  EXPECT_EQ(r.getSimRecord(rec, 0, 2), nullptr);
  EXPECT_EQ(r.getSimRecord(rec, 0, -1), nullptr);
  EXPECT_NE(r.getDiskRecord(rec, 0, 59), nullptr);
  EXPECT_EQ(r.getDiskRecord(rec, 0, 60), nullptr);
  EXPECT_EQ(r.getFanRecord(rec, 0, 10), nullptr);
  EXPECT_EQ(r.getPsRecord(rec, 0, 2), nullptr);
  EXPECT_NE(r.getSasConnectorRecord(rec, 0, 63), nullptr);
  EXPECT_EQ(r.getSasConnectorRecord(rec, 0, 64), nullptr);
  EXPECT_EQ(r.getTemperatureRecord(rec, 0, 0, 3), nullptr);
  EXPECT_EQ(r.getVoltageRecord(rec, 0, 0, -1), nullptr);
  EXPECT_EQ(r.getSesRecord(rec, 2), nullptr);
}

}  // namespace
