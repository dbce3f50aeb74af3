// Start-up with the real model drivers on a rig holding one enclosure of
// every model module: each registered model is recognised by its own row and
// its whole FRU state is in memory, answering every data item.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "core/fru/defaults.h"
#include "core/discovery/startup.h"
#include "tests/discovery/rig_fixture.h"

namespace {

using namespace coretest;

// The row each of the rig's models lands on with the console program's five
// rows. A model without a row of its own whose product name begins with a
// registered one ("Storage ...") is taken by that row, as the first matching
// row always wins; the others are not recorded.
const std::map<std::string, std::string> kRowOfModel = {
    {"plv", "PLV SIM"},       {"plv_isim", "PLV ISIM"}, {"zas", "ZAS SIM"},
    {"marlo", "Storage Marlo"}, {"yol", "Storage"},     {"osric", "Storage"},
    {"tavin_1", "Storage"},
};
const char* const kOwnRowModels[] = {"plv", "plv_isim", "zas", "marlo", "yol"};
// Taken by a row whose status layout is longer than the page the model
// sends: each status read is a failed one, so the enclosure is named but
// never seen, and no status is made up from the bytes that did not arrive.
const char* const kShortPageModels[] = {"tavin_1"};

class AllModelsRigTest : public RigTest {
 protected:
  void SetUp() override {
    RigTest::SetUp();
    installRig("rigs/all-models.json");
    // The program's own registration list, not the test row.
    useProgramRegistration();
    ASSERT_EQ(initSES(0), 0);
  }

  // Enclosures are keyed by the midplane serial of their String In page; the
  // integrated-SIM model by the serial of SIM 0.
  JbodRecord* record(const kiv::emu::EnclosureSpec& e) {
    std::string key = e.serial;
    if (e.id == "plv_isim") key = e.sims.at(0).fruId.value("serial", "");
    key = key.substr(0, 20);
    for (int i = 0; i < g_jbod_count; ++i)
      if (std::string(g_jbod[i]->serialNo) == key) return g_jbod[i];
    return nullptr;
  }
};

TEST_F(AllModelsRigTest, EveryEnclosureLandsOnItsRowOrIsSkipped) {
  int expected = 0;
  for (const auto& e : rig_.enclosures) {
    JbodRecord* rec = record(e);
    auto row = kRowOfModel.find(e.id);
    if (row == kRowOfModel.end()) {
      EXPECT_EQ(rec, nullptr) << e.id << " has no matching row";
      continue;
    }
    ++expected;
    ASSERT_NE(rec, nullptr) << e.id;
    EXPECT_STREQ(product[rec->productIndex].product_name, row->second.c_str()) << e.id;
    if (std::find(std::begin(kShortPageModels), std::end(kShortPageModels), e.id) !=
        std::end(kShortPageModels)) {
      EXPECT_NE(rec->scanMark, SCAN_SEEN) << e.id;
      for (const JbodSim& sim : rec->sim) EXPECT_EQ(sim.status, nullptr) << e.id;
      continue;
    }
    EXPECT_EQ(rec->scanMark, SCAN_SEEN) << e.id;
    // A foreign layout is decoded by the row's positions, so only the
    // models with a row of their own are sure to fill both SIMs.
    if (product[rec->productIndex].product_name != std::string(kRowOfModel.at(e.id)) ||
        std::find(std::begin(kOwnRowModels), std::end(kOwnRowModels), e.id) == std::end(kOwnRowModels))
      continue;
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(rec->sim[s].state, SIM_PRESENT) << e.id << " sim " << s;
      EXPECT_NE(rec->sim[s].status, nullptr) << e.id << " sim " << s;
    }
  }
  EXPECT_EQ(g_jbod_count, expected);
}

TEST_F(AllModelsRigTest, DisksAreBoundToTheirSlotsAndEmptySlotsAreUninstalled) {
  for (const char* id : kOwnRowModels) {
    const auto& e = spec(id);
    JbodRecord* rec = record(e);
    ASSERT_NE(rec, nullptr) << id;
    const ProductDesc& row = product[rec->productIndex];
    int slots = row.getFruCount(FRU_DISK);
    ASSERT_GT(slots, 0) << id;
    std::map<int, const kiv::emu::DiskSpec*> inSlot;
    for (const auto& d : rig_.disks)
      if (d.enclosure == e.id && !d.absent) inSlot[d.slot] = &d;
    for (int slot = 0; slot < slots; ++slot) {
      int status = row.getFruStatus(rec, 0, FRU_DISK, slot);
      if (inSlot.count(slot) == 0) {
        EXPECT_EQ(status, STATUS_UNINSTALLED) << id << " slot " << slot;
        continue;
      }
      EXPECT_NE(status, STATUS_UNINSTALLED) << id << " slot " << slot;
      // The disk is bound through at least one SIM, with the serial the rig gives it.
      bool bound = false;
      for (int s = 0; s < 2; ++s) {
        DiskRecord* d = row.getDiskRecord(rec, s, slot);
        if (d && (d->flags & 1) && std::string(d->serial) == inSlot[slot]->serial) bound = true;
      }
      EXPECT_TRUE(bound) << id << " slot " << slot;
    }
  }
}

TEST_F(AllModelsRigTest, EveryDataItemOfEveryFruAnswers) {
  for (const char* id : kOwnRowModels) {
    JbodRecord* rec = record(spec(id));
    ASSERT_NE(rec, nullptr) << id;
    const ProductDesc& row = product[rec->productIndex];
    for (int type = FRU_SES; type <= FRU_PS; ++type) {
      int count = type == FRU_SES ? 1 : row.getFruCount(type);
      int items = row.getFruDataCount(type);
      for (int index = 0; index < count; ++index) {
        int status = row.getFruStatus(rec, 0, type, index);
        EXPECT_GE(status, STATUS_NORMAL) << id << " type " << type << " #" << index;
        EXPECT_LE(status, STATUS_ACCESS_DENIED) << id << " type " << type << " #" << index;
        for (int item = 0; item < items; ++item) {
          char text[kNameKeySize];
          std::memset(text, 0x5A, sizeof text);
          row.getFruDataValueKey(rec, 0, type, index, item, text);
          EXPECT_NE(std::memchr(text, '\0', sizeof text), nullptr)
              << id << " type " << type << " #" << index << " item " << item;
        }
      }
    }
  }
}

TEST_F(AllModelsRigTest, FanSpeedsAreTheRigsInTensOfRpm) {
  for (const char* id : kOwnRowModels) {
    const auto& e = spec(id);
    JbodRecord* rec = record(e);
    ASSERT_NE(rec, nullptr) << id;
    const ProductDesc& row = product[rec->productIndex];
    const auto& fans = e.initialState["elements"]["fans"];
    if (!fans.is_array()) continue;
    for (size_t i = 0; i < fans.size(); ++i) {
      if (!fans[i].contains("rpm")) continue;
      FanRecord* fan = row.getFanRecord(rec, 0, static_cast<int>(i));
      ASSERT_NE(fan, nullptr) << id << " fan " << i;
      EXPECT_EQ((fan->statusAndSpeed >> 21) * 10, fans[i]["rpm"].get<u32>() / 10 * 10)
          << id << " fan " << i;
    }
  }
}

}  // namespace

namespace {

std::string trimmed(const char* field, size_t n) {
  std::string s(field, strnlen(field, n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(AllModelsRigTest, SerialAndPartNumbersAreReadFromTheStringInPage) {
  for (const char* id : kOwnRowModels) {
    const auto& e = spec(id);
    JbodRecord* rec = record(e);
    ASSERT_NE(rec, nullptr) << id;
    const ProductDesc& row = product[rec->productIndex];
    ASSERT_NE(row.getFruSerialNo, nullptr) << id;
    char serial[33] = {};
    ASSERT_EQ(row.getFruSerialNo(rec, 0, FRU_SES, 0, serial), 0) << id;
    EXPECT_EQ(trimmed(serial, 20), e.serial.substr(0, 20)) << id;
    for (size_t s = 0; s < e.sims.size(); ++s) {
      char sim[33] = {};
      ASSERT_EQ(row.getFruSerialNo(rec, 0, FRU_SIM, static_cast<int>(s), sim), 0) << id;
      EXPECT_EQ(trimmed(sim, 20), e.sims[s].fruId.value("serial", "")) << id << " sim " << s;
    }
    char none[33] = {};
    EXPECT_EQ(row.getFruSerialNo(rec, 0, FRU_DISK, 0, none), -1) << id;
    EXPECT_EQ(row.getFruSerialNo(rec, 0, FRU_SIM, 2, none), -1) << id;
    char part[16] = {};
    ASSERT_EQ(row.getFruPartNo(rec, 0, FRU_SES, 0, part), 0) << id;
    EXPECT_EQ(trimmed(part, 15), e.initialState["fruIds"][2].value("partNumber", std::string())) << id;
    EXPECT_EQ(row.getFruPartNo(rec, 0, FRU_SIM, 0, part), -1) << id;
  }
}

}  // namespace
