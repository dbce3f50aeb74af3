// Menu screens over one enclosure of a fake model, for what the emulated
// rigs cannot show: SIMs named after the ISIM that holds the second SIM, the
// per-ISIM data items of a SIM, and device text with control bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli.h"
#include "cli/menu.h"
#include "core/fru/fru_types.h"
#include "tests/cli/fake_model.h"
#include "tests/core/capture_stdout.h"

namespace {

using namespace fakemodel;

const char* g_isimName = "ISIM 1";

void isimName(JbodRecord*, int type, int index, char* out) {
  if (type == FRU_SIM)
    std::strcpy(out, g_isimName);
  else
    fruName(nullptr, type, index, out);
}
const char* iconOf(JbodRecord*, int, int, int index) {
  static const char* const kIcons[] = {"icon0", "icon1", "icon2"};
  return index >= 0 && index < 3 ? kIcons[index] : "icon?";
}
const char* typeName(int) { return "Unit"; }
int twentyItems(int) { return 20; }
const char* itemName(int, int item) {
  static char names[20][8];
  std::snprintf(names[item], sizeof names[item], "Item%d", item);
  return names[item];
}
int noButtons(int) { return 0; }
void controlBytes(JbodRecord*, int, int, int, int, char* out) { std::strcpy(out, "a\x1b[2Jb\x07"); }

class MenuScreen : public FakeModelTest {
 protected:
  void SetUp() override {
    FakeModelTest::SetUp();
    ProductDesc& r = product[0];
    r.getFruNameKey = isimName;
    r.getFruImageIconFileName = iconOf;
    r.getFruTypeNameKey = typeName;
    r.getFruCmdButtonCnt = noButtons;
    g_menu_jbod = 0;
    g_menu_sim = 0;
  }
  void TearDown() override {
    std::filesystem::remove(input_);
    FakeModelTest::TearDown();
  }
  // Standard input from now on: the given lines.
  void answers(const std::string& lines) {
    std::ofstream(input_) << lines;
    ASSERT_NE(std::freopen(input_.c_str(), "r", stdin), nullptr);
  }
  std::string input_ = (std::filesystem::temp_directory_path() /
                        ("kiv-menu-screen-" + std::to_string(::getpid()))).string();
};

// The ISIM 1 and ISIM 3 models list their SIM one place further on: its
// icon is read at index 1 and choice 1 selects SIM 1.
TEST_F(MenuScreen, SecondIsimIsListedAndChosenOnePlaceOn) {
  struct Case {
    const char* name;
    const char* listed;  // the SIM lines
    int fru;             // the FRU that choice 2 selects
  } cases[] = {
      {"ISIM 0", "1. ISIM 0 icon0\n2. ISIM 0 icon1\n", 1},
      {"ISIM 1", "1. ISIM 1 icon1\n2. ISIM 1 icon2\n", 2},
      {"ISIM 3", "1. ISIM 3 icon1\n2. ISIM 3 icon2\n", 2},
      {"ISIM 2", "1. ISIM 2 icon0\n2. ISIM 2 icon1\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_isimName = c.name;
    g_menu_fru_type = FRU_SIM;
    answers("2\n");
    int next = -1;
    std::string out = captured(0, [&] { next = menu_fru_type(); });
    EXPECT_EQ(next, MENU_FRU);
    EXPECT_EQ(g_menu_fru, c.fru);
    EXPECT_EQ(out, "=========\nUnit menu\n=========\n0. Back\n" + std::string(c.listed) +
                       "98. Rescan\n99. Quit\nSelect: ");
  }
}

// From display position 13 a SIM's items are read through the SIM they
// describe and labelled with its ISIM; earlier items through the chosen SIM.
TEST_F(MenuScreen, SimItemsFromPosition13BelongToOneIsim) {
  product[0].getFruDataCount = twentyItems;
  product[0].getFruDataNameKey = itemName;
  g_isimName = "ISIM 0";
  g_menu_fru_type = FRU_SIM;
  struct Case {
    int fru;
    const char* lines;
  } cases[] = {
      {0, "\tItem12: v0.0.12\n\tItem13: (ISIM-0) v0.0.13\n\tItem15: (ISIM-0) v0.0.15\n"
          "\tItem16: (ISIM-2) v0.0.16\n\tItem18: (ISIM-2) v0.0.18\n\tItem19: v0.0.19\n"},
      {1, "\tItem12: v0.1.12\n\tItem13: (ISIM-1) v1.1.13\n\tItem15: (ISIM-1) v1.1.15\n"
          "\tItem16: (ISIM-3) v1.1.16\n\tItem18: (ISIM-3) v1.1.18\n\tItem19: v1.1.19\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fru);
    g_menu_fru = c.fru;
    answers("99\n");
    std::string out = captured(0, [] { menu_fru(); });
    for (const char* line = c.lines; *line;) {
      const char* end = std::strchr(line, '\n') + 1;
      std::string one(line, end);
      EXPECT_NE(out.find(one), std::string::npos) << one << out;
      line = end;
    }
  }
}

TEST_F(MenuScreen, DeviceTextIsMadeFitForTheTerminal) {
  product[0].getFruDataValueKey = controlBytes;
  g_menu_fru_type = FRU_DISK;
  g_menu_fru = 0;
  answers("99\n");
  std::string out = captured(0, [] { menu_fru(); });
  EXPECT_NE(out.find("\tItem0: a [2Jb \n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(captured(0, [] { showFru(0, 0, FRU_DISK, 0); }),
            "JBOD0 Unit2-0:\n\tItem0: a [2Jb \n\tItem2: a [2Jb \n\n");
}

}  // namespace
