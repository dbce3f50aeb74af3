// kiv_cli as a user runs it: one process per command against an emulated
// rig, checked by its output and exit status.
#include <map>
#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/cli/cli_process.h"

#include "tests/emu/rig_reference.h"


namespace {

using namespace clitest;

// Arguments are tested before anything is discovered; only 1 and 100 print the usage.
TEST_F(Cli, ExitStatusAndUsagePerCommand) {
  const ExitCase cases[] = {
      {{"help"}, 0, "Usage: kiv_cli show all\\|jbod\\|<MULTI-SES FRUs>"},
      {{"Help"}, 100, nullptr},
      {{"testses"}, 100, nullptr},  // keywords are case-sensitive: unknown
      {{"version"}, 0, "^0\\.98 \\(Build time: [A-Z][a-z]{2} \\d{1,2} \\d{4} \\d\\d:\\d\\d:\\d\\d\\)\n$"},
      {{"testStoreLib"}, 0, "^$"},  // the library stands beside the program
      {{"show"}, 1, nullptr},
      {{"show", "jbod0"}, 1, nullptr},
      {{"show", "jbod0.disk60"}, 1, nullptr},
      {{"show", "JBOD0.sim0"}, 1, nullptr},
      {{"show_serialno"}, 1, nullptr},
      {{"show_serialno", "jbod0.disk0-1"}, 1, nullptr},
      {{"show_serialno", "jbod0,jbod1"}, 1, nullptr},
      {{"show_serialno", "jbod0", "x"}, 1, nullptr},
      {{"show_partno", "jbod0.sim0,jbod0.sim1"}, 1, nullptr},
      {{"finddisk", "physicaldrive1"}, 1, nullptr},
      {{"finddisk", "PHYSICALDRIVE"}, 1, nullptr},
      {{"finddisk", "PHYSICALDRIVE1x"}, 1, nullptr},
      {{"finddisk", "PHYSICALDRIVE99999999999"}, 1, nullptr},
      {{"getdisklinkspeed", "jbod0", "-y", "4"}, 1, "^main_get_disk_link_speed\r\n"},
      {{"getdisklinkspeed", "jbod0", "-x", "1"}, 1, "^main_get_disk_link_speed\r\n"},
      {{"getdisklinkspeed", "jbod0", "-y"}, 1, "^main_get_disk_link_speed\r\n"},
      {{"getdisklinkspeed", "jbod0.sim0"}, 1, "^main_get_disk_link_speed\r\n"},
      {{"getdiskinfo"}, 1, nullptr},
      {{"getdiskinfo", "-e"}, 1, nullptr},
      {{"getdiskinfo", "-e", "x"}, 1, nullptr},
      {{"getdiskinfo", "jbod0.disk1"}, 1, nullptr},
      // A bad item anywhere in a list fails the whole list.
      {{"show", "jbod0.disk3,jbod0.disk200"}, 1, nullptr},
      {{"show", "jbod0.disk3,jbod0.disk4294967299"}, 1, nullptr},
      {{"show", "jbod0.sim0,jbod99999999999.sim0"}, 1, nullptr},
      {{"getdiskinfo", "jbod0,jbod99999999999"}, 1, nullptr},
      {{"getdisklinkspeed", "jbod0,jbod4294967296"}, 1, "^main_get_disk_link_speed\r\n"},
      {{"debug"}, 1, nullptr},
      {{"debug", "x"}, 0, nullptr},
      {{"system_rescan"}, 0, "^$"},
  };
  for (const ExitCase& c : cases) expectRun(c);
}

// Without arguments the program runs the menu (tests/cli/menu_e2e_test.cpp), not the usage.
TEST_F(Cli, WithoutArgumentsRunsTheMenu) {
  CliRun r = runWithInput("99\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(hasUsage(r.out));
  EXPECT_TRUE(r.out.starts_with("=========================\nMain menu (version: 0.98)\n")) << r.out;
}

TEST_F(Cli, UsageNamesTheProgramWithoutItsExeSuffix) {
  fs::create_symlink(KIV_CLI_PATH, dir_ / "tool.exe");
  fs::create_symlink(KIV_CLI_PATH, dir_ / "TOOL.EXE");
  CliRun lower = run({"help"}, (dir_ / "tool.exe").string());
  EXPECT_NE(lower.out.find("Usage: tool clrsyslog <SIM> - clear System log.\n"), std::string::npos);
  EXPECT_EQ(lower.out.find(".exe"), std::string::npos);
  CliRun upper = run({"help"}, (dir_ / "TOOL.EXE").string());
  EXPECT_NE(upper.out.find("Usage: TOOL.EXE help - print these message.\n"), std::string::npos);
}

TEST_F(Cli, UsageEndsWithTheArgumentGrammar) {
  CliRun r = run({"help"});
  EXPECT_NE(r.out.find("\n\n\n<SIM> = jbod[0-63].sim[0-1]\n<DISK> = jbod[0-63].disk[0-59]\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("<DISKs> = <DISK>|jbod[0-63].disk[0-58]-[1-59]\n"), std::string::npos);
  EXPECT_NE(r.out.find("<MULTI-SES FRUs> = <SES FRUs>[,<SES FRUs>....]\n<YEAR> = [2000-2099]\n"),
            std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\n<SAS ADDRESS> = 16 hex numbers(start with 0x)\n"));
}

// --- A rig without enclosures: every JBOD is absent -------------------------------

constexpr const char* kEmptyRig = R"({ "ports": 1, "enclosures": [], "disks": [] })";

TEST_F(Cli, AbsentJbodPerCommand) {
  useRig(kEmptyRig);
  const ExitCase cases[] = {
      {{"show", "jbod"}, 0, "^No JBOD attached!!!\n$"},
      {{"show", "all"}, 0, "^$"},
      {{"show", "jbod3.disk0-1,jbod5.fan2"}, 0, "^No such JBOD - JBOD3\nNo such JBOD - JBOD5\n$"},
      {{"show_serialno", "jbod0"}, 2, "^No such JBOD - JBOD0\n$"},
      {{"show_serialno", "jbod1.ps1"}, 2, "^No such JBOD - JBOD1\n$"},
      {{"show_partno", "jbod2.sim1"}, 2, "^No such JBOD - JBOD2\n$"},
      {{"getdisklinkspeed", "jbod0,jbod1"}, 0,
       "^main_get_disk_link_speed\r\nNo such JBOD - JBOD0\nNo such JBOD - JBOD1\n$"},
      {{"getdisklinkspeed", "jbod0", "-y", "3"}, 0,
       "^main_get_disk_link_speed\r\nNo such JBOD - JBOD0\n$"},
      {{"getdiskinfo", "-e", "7"}, 0, "^No such device.\n$"},
      {{"getdiskinfo", "jbod0,jbod4"}, 0, "^No such JBOD - JBOD0\nNo such JBOD - JBOD4\n$"},
      {{"finddisk", "PHYSICALDRIVE0"}, 13, "^JBOD:-1\nSlot:-1\n$"},
      {{"debug", "3"}, 0, nullptr},
  };
  for (const ExitCase& c : cases) expectRun(c);
}

// --- The demo rig ---------------------------------------------------------------------


TEST_F(Cli, ShowJbodListsTheRigsEnclosures) {
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  CliRun r = run({"show", "jbod"});
  EXPECT_EQ(r.status, 0);
  EXPECT_GE(jbodOf(r.out, "PLV60A1000123"), 0) << r.out;
  EXPECT_GE(jbodOf(r.out, "YOL24B0007"), 0) << r.out;
  EXPECT_NE(r.out.find("PLV60A1000123 rack1-top"), std::string::npos) << r.out;
}

// A walk over a FRU list goes on past an absent JBOD and ends with 0.
TEST_F(Cli, ShowWalkStopsAtAnAbsentJbodAndGoesOn) {
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  int plv = jbodOf(run({"show", "jbod"}).out, "PLV60A1000123");
  ASSERT_GE(plv, 0);
  std::string j = "jbod" + std::to_string(plv);
  CliRun r = run({"show", j + ".disk0-3,jbod9.sim0," + j + ".disk1"});
  EXPECT_EQ(r.status, 0);
  std::string absent = "No such JBOD - JBOD9\n";
  size_t at = r.out.find(absent);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::string before = r.out.substr(0, at), after = r.out.substr(at + absent.size());
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(std::regex_search(
        before, std::regex("JBOD" + std::to_string(plv) + " [^\n]*" + std::to_string(d) + ":\n")))
        << before;
  }
  EXPECT_TRUE(std::regex_search(after, std::regex("^JBOD" + std::to_string(plv) + " [^\n]*1:\n")))
      << after;
}

TEST_F(Cli, ShowAllPrintsEveryEnclosureWithItsFrus) {
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  CliRun r = run({"show", "all"});
  EXPECT_EQ(r.status, 0);
  CliRun list = run({"show", "jbod"});
  int plv = jbodOf(list.out, "PLV60A1000123"), yol = jbodOf(list.out, "YOL24B0007");
  EXPECT_NE(r.out.find("JBOD" + std::to_string(plv) + " PLV60A1000123\n"), std::string::npos);
  EXPECT_NE(r.out.find("JBOD" + std::to_string(yol) + " YOL24B0007\n"), std::string::npos);
  // Every FRU block is a heading and tab-indented items.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("JBOD\\d+ [^\n]+:\n(\t[^\n]+: [^\n]*\n)+\n")));
}

// The demo rig with one change: `from` replaced by `to` (which must occur).
std::string demoRigWith(const std::string& from, const std::string& to) {
  std::ifstream in(sourceDir() + "/rigs/demo.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.find(from);
  if (at == std::string::npos) return "";
  return text.replace(at, from.size(), to);
}

// A voltage sensor reading is signed: a -12 V rail shows as -12000 mV.
TEST_F(Cli, NegativeRailShowsItsSign) {
  std::string rig = demoRigWith("{ \"millivolts\": 5010 }", "{ \"millivolts\": -12000 }");
  ASSERT_FALSE(rig.empty());
  useRig(rig);
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  CliRun r = run({"show", "all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\t[^\n]*Voltage[^\n]*: -12000 mV\n"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\t[^\n]*Voltage[^\n]*: 12050 mV\n"))) << r.out;
  EXPECT_EQ(r.out.find("643360"), std::string::npos) << r.out;
}

// A status page that stops short of the model's layout is a failed read of
// that page: what did not arrive never shows as health.
TEST_F(Cli, ShortStatusPageIsAFailedRead) {
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  int plv = jbodOf(run({"show", "jbod"}).out, "PLV60A1000123");
  ASSERT_GE(plv, 0);
  const std::string j = "jbod" + std::to_string(plv);
  const std::string frus = j + ".ps1," + j + ".fan3," + j + ".disk30";
  auto cutStatusPage = [&](const char* sim) {
    return emu({"fault", "add", sim, "short-transfer", "--opcode", "0x1c", "--page", "2",
                "--bytes", "100", "--count", "-1"});
  };

  // SIM 0 cut short: the enclosure is read through SIM 1, failures and all.
  ASSERT_EQ(cutStatusPage("plv0.sim0"), 0);
  CliRun one = run({"show", frus});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out.find("Status: Normal"), std::string::npos) << one.out;
  EXPECT_TRUE(std::regex_search(one.out, std::regex("Ps 1:\n\tName: Ps 1\n\tType: [^\n]*\n"
                                                      "\tStatus: Critical\n")))
      << one.out;

  // Both cut short: no SIM gives a status, none is made up, and the command
  // says so and fails.
  ASSERT_EQ(cutStatusPage("plv0.sim1"), 0);
  CliRun both = run({"show", frus});
  EXPECT_EQ(both.status, 13) << both.out;
  EXPECT_EQ(both.out.find("Status: Normal"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find("The status of JBOD" + std::to_string(plv) + " could not be read.\n"),
            std::string::npos) << both.out;
}

// An enclosure whose status no SIM gives (SIM 0 sends 100 of its 696 status
// bytes, SIM 1 does not answer) is named and said to be unreadable wherever
// show meets it; the others are shown whole, and the command fails.
TEST_F(Cli, AnEnclosureWhoseStatusNoSimGaveFailsTheShow) {
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  ASSERT_EQ(emu({"fault", "add", "plv0.sim0", "short-transfer", "--opcode", "0x1c", "--page", "2",
                 "--bytes", "100", "--count", "-1"}),
            0);
  ASSERT_EQ(emu({"fault", "add", "plv0.sim1", "transport-failure", "--count", "-1"}), 0);
  std::string jbods = run({"show", "jbod"}).out;
  int plv = jbodOf(jbods, "PLV60A1000123"), yol = jbodOf(jbods, "YOL24B0007");
  ASSERT_GE(plv, 0) << jbods;
  ASSERT_GE(yol, 0) << jbods;
  const std::string p = "JBOD" + std::to_string(plv), y = "JBOD" + std::to_string(yol);
  const std::string unreadable = "The status of " + p + " could not be read.\n";
  constexpr auto npos = std::string::npos;

  CliRun all = run({"show", "all"});
  EXPECT_EQ(all.status, 13) << all.out;
  EXPECT_NE(all.out.find(p + " PLV60A1000123\n" + unreadable), npos) << all.out;
  EXPECT_EQ(all.out.find(p + " SES"), npos) << all.out;
  EXPECT_NE(all.out.find(y + " YOL24B0007\n" + y + " SES 0:\n"), npos) << all.out;
  EXPECT_NE(all.out.find(y + " Disk 3:\n"), npos) << all.out;

  CliRun frus = run({"show", "jbod" + std::to_string(plv) + ".sim0,jbod" + std::to_string(yol) + ".sim0,jbod9.sim0"});
  EXPECT_EQ(frus.status, 13) << frus.out;
  EXPECT_NE(frus.out.find(unreadable), npos) << frus.out;
  EXPECT_EQ(frus.out.find(p + " SIM"), npos) << frus.out;
  EXPECT_NE(frus.out.find(y + " SIM 0:\n"), npos) << frus.out;
  EXPECT_NE(frus.out.find("No such JBOD - JBOD9\n"), npos) << frus.out;
}

// A disk index below the parser's 60 but beyond the model's slots is named,
// not read.
TEST_F(Cli, DiskBeyondTheModelsSlots) {
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  int yol = jbodOf(run({"show", "jbod"}).out, "YOL24B0007");
  ASSERT_GE(yol, 0);
  std::string j = "jbod" + std::to_string(yol);
  // The message names the slot asked for, as the model names that index.
  CliRun show = run({"show", j + ".disk30"});
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(show.out, "No such FRU - JBOD" + std::to_string(yol) + " Disk 30.\n\n");
  CliRun serial = run({"show_serialno", j + ".disk59"});
  EXPECT_EQ(serial.status, 4) << serial.out;
  EXPECT_EQ(serial.out, "No such FRU - JBOD" + std::to_string(yol) + " Disk 59.\n");
}

TEST_F(Cli, FindDiskNamesTheSlotOfAPhysicalDrive) {
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  CliRun r = run({"finddisk", "PHYSICALDRIVE2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "JBOD:" + std::to_string(jbodOf(run({"show", "jbod"}).out, "YOL24B0007")) +
                       "\nSlot:3\n");
  CliRun missing = run({"finddisk", "PHYSICALDRIVE7"});
  EXPECT_EQ(missing.status, 13);
  EXPECT_EQ(missing.out, "JBOD:-1\nSlot:-1\n");
}

TEST_F(Cli, DiskInformationOfTheDemoRig) {
  if (!demoRigServed()) GTEST_SKIP() << kNotServed;
  std::string jbods = run({"show", "jbod"}).out;
  int plv = jbodOf(jbods, "PLV60A1000123"), yol = jbodOf(jbods, "YOL24B0007");
  CliRun r = run({"getdiskinfo", "jbod" + std::to_string(plv) + ",jbod" + std::to_string(yol)});
  EXPECT_EQ(r.status, 0);
  // 15628053168 blocks of 512 bytes: 8001.56 decimal gigabytes, truncated.
  EXPECT_TRUE(r.out.starts_with("[Disk0]\nCapacity=8001G\nVendor ID=SEAGATE\nType=SAS\n"
                                "Serial Number=ZA1A0B2C\nRevision=E004\nProduct ID=ST8000NM0075\n"
                                "GLIST Count="))
      << r.out.substr(0, 300);
  // The second JBOD's slot 3 holds the disk reached through SIM 1 only.
  EXPECT_NE(r.out.find("[Disk2]\nUnknown.\n[Disk3]\nCapacity=600G\nVendor ID=TOSHIBA\n"),
            std::string::npos);
  CliRun speed = run({"getdisklinkspeed", "jbod" + std::to_string(plv)});
  EXPECT_TRUE(speed.out.starts_with("main_get_disk_link_speed\r\n[Disk0]\nLinkSpeed=6G\n"
                                    "[Disk1]\nLinkSpeed=6G\n[Disk2]\nUnknown.\n"))
      << speed.out.substr(0, 200);
}

// --- One rig per registered model ------------------------------------------------------

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class ModelRig : public Cli, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    Cli::SetUp();
    rig_ = sourceDir() + "/rigs/models/" + GetParam() + ".json";
  }
};

// Every status command on the model's enclosure; the disk slot counts of
// show all, getdiskinfo and getdisklinkspeed agree.
TEST_P(ModelRig, StatusCommands) {
  CliRun list = run({"show", "jbod"});
  ASSERT_EQ(list.status, 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(list.out, m, std::regex("^JBOD0 (\\S+) [^\n]*\n$"))) << list.out;
  std::string serial = m[1];

  CliRun all = run({"show", "all"});
  EXPECT_EQ(all.status, 0);
  EXPECT_TRUE(all.out.starts_with("JBOD0 " + serial + "\nJBOD0 ")) << all.out.substr(0, 200);
  size_t slots = countOf(all.out, "\nJBOD0 Disk ");

  CliRun info = run({"getdiskinfo", "jbod0"});
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(countOf(info.out, "[Disk"), slots);
  EXPECT_EQ(countOf(info.out, "\nCapacity="), countOf(info.out, "\nGLIST Count="));
  EXPECT_GE(countOf(info.out, "\nCapacity="), 1u) << info.out;

  CliRun speeds = run({"getdisklinkspeed", "jbod0"});
  EXPECT_EQ(speeds.status, 0);
  EXPECT_EQ(countOf(speeds.out, "[Disk"), slots);
  bool all6G = countOf(speeds.out, "LinkSpeed=6G") == slots;
  CliRun check = run({"getdisklinkspeed", "jbod0", "-y", "3"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, std::string("main_get_disk_link_speed\r\n") + (all6G ? "0" : "1"));

  CliRun sim = run({"show", "jbod0.sim0"});
  EXPECT_EQ(sim.status, 0);
  EXPECT_TRUE(std::regex_search(sim.out, std::regex("^JBOD0 [^\n]+:\n\t"))) << sim.out;

  if (slots < 60) {
    CliRun beyond = run({"show", "jbod0.disk" + std::to_string(slots)});
    EXPECT_EQ(beyond.status, 0);
    EXPECT_EQ(beyond.out, "No such FRU - JBOD0 Disk " + std::to_string(slots) + ".\n\n");
  }

  // Serial numbers are read from the enclosure's String In page.
  CliRun sn = run({"show_serialno", "jbod0.sim0"});
  EXPECT_EQ(sn.status, 0);
  EXPECT_TRUE(std::regex_match(sn.out, std::regex("[^\n]+\n"))) << sn.out;
  CliRun none = run({"show_serialno", "jbod0.disk0"});
  EXPECT_EQ(none.status, 13);
  EXPECT_EQ(none.out, "Get serial number fail\n");
}

// The registered rows: plv, plv_isim, zas, marlo (the hrn module) and yol.
INSTANTIATE_TEST_SUITE_P(Registered, ModelRig,
                         testing::Values("plv", "plv_isim", "zas", "hrn", "yol"));

TEST_F(Cli, DebugRunsOneDiscoveryAtItsLevel) {
  CliRun quiet = run({"debug", "0"});
  CliRun loud = run({"debug", "5"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(loud.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_NE(loud.out, "");
}

// Enclosures chained behind one another are all found: the head on the host
// ports, the others through its expanders.
TEST_F(Cli, ShowAllOfChainedEnclosures) {
  rig_ = sourceDir() + "/rigs/chain.json";
  CliRun r = run({"show", "all"});
  EXPECT_EQ(r.status, 0);
  size_t head = r.out.find("JBOD0 PLV60C3000100\n"), middle = r.out.find("JBOD1 YOL24C3000200\n"),
         tail = r.out.find("JBOD2 MRL24C3000300\n");
  ASSERT_NE(tail, std::string::npos) << r.out.substr(0, 300);
  EXPECT_LT(head, middle);
  EXPECT_LT(middle, tail);
  EXPECT_NE(r.out.find("JBOD2 SIM 1:\n", tail), std::string::npos);
}

// --- The rig file as a user writes it ------------------------------------------------------

// A rig that cannot be loaded stops every command with its own status and a
// message naming the file, the line and the key.
TEST_F(Cli, BadOrMissingRigHasItsOwnStatus) {
  struct Case {
    const char* text;  // null: no file at all
    const char* expect;
  } cases[] = {
      {nullptr, "^The enclosure emulator cannot start:\n[^\n]*/rig.json: cannot be read: "
                "No such file or directory\n$"},
      {"{ \"ports\": 1,\n  \"enclosures\": [],\n  \"disks\": [ { \"blocks\": 1e400 } ] }",
       "/rig.json:3: disks\\[0\\].blocks: not valid JSON: number overflow parsing '1e400'\n$"},
      {"{ \"ports\": 1,\n  \"enclosure\": [] }", "/rig.json:2: enclosure: unknown key\n$"},
      {"{ \"ports\": 1,\n  \"enclosures\": [ }", "/rig.json:2: enclosures\\[0\\]: not valid JSON: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    if (c.text) {
      useRig(c.text);
    } else {
      rig_ = (dir_ / "rig.json").string();
      fs::remove(rig_);
    }
    for (const char* command : {"show", "getdiskinfo"}) {
      CliRun r = run({command, command == std::string("show") ? "jbod" : "jbod0"});
      EXPECT_EQ(r.status, 20) << r.out;
      EXPECT_TRUE(std::regex_search(r.out, std::regex(c.expect))) << r.out;
    }
  }
}

// The rig of a model module with one change to its enclosure.
std::string modelRigWith(const std::string& module, const std::string& key, const nlohmann::json& value) {
  std::ifstream in(sourceDir() + "/rigs/models/" + module + ".json");
  nlohmann::json rig = nlohmann::json::parse(in);
  rig["enclosures"][0][key] = value;
  return rig.dump(1);
}

TEST_F(Cli, EnclosureNumberIsTheEnclosureId) {
  useRig(modelRigWith("yol", "enclosureNumber", 7));
  CliRun all = run({"show", "all"});
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find("\tEnclosure ID: 7\n"), std::string::npos) << all.out.substr(0, 400);
  CliRun seven = run({"getdiskinfo", "-e", "7"});
  EXPECT_EQ(seven.status, 0);
  EXPECT_TRUE(seven.out.starts_with("[JBOD0]\n[Disk0]\n")) << seven.out;
  EXPECT_EQ(run({"getdiskinfo", "-e", "0"}).out, "No such device.\n");
}

// What kiv_cli shows for each status word, as the rig reference says.
TEST_F(Cli, StatusWordsShowAsTheReferenceSays) {
  kiv::emu::test::RigReference ref = kiv::emu::test::readRigReference(kiv::emu::test::rigReferencePath());
  ASSERT_FALSE(ref.statusWords.empty());
  for (const auto& [word, shows] : ref.statusWords) {
    SCOPED_TRACE(word);
    useRig(modelRigWith("yol", "fans", {{"2", {{"status", word}}}}));
    CliRun r = run({"show", "jbod0.fan2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\tStatus: " + shows + "\n"), std::string::npos) << r.out;
  }
}

// What kiv_cli shows for a disk, a fan, a power supply and a SIM whose
// elements report one element status code (by its rig status word): only
// unsupported and OK read normal. A disk's failed level is "Disable", a
// power supply's names its failure ("DC Power Fail" when neither AC FAIL nor
// DC FAIL is set).
struct CodeWords {
  const char* word;
  const char* disk;
  const char* fan;
  const char* ps;
  const char* sim;
};

void PrintTo(const CodeWords& c, std::ostream* os) { *os << c.word; }

class StatusCode : public Cli, public testing::WithParamInterface<CodeWords> {};

TEST_P(StatusCode, DiskFanPowerSupplyAndSimShowItsWord) {
  const CodeWords& c = GetParam();
  std::ifstream in(sourceDir() + "/rigs/models/yol.json");
  nlohmann::json rig = nlohmann::json::parse(in);
  nlohmann::json& e = rig["enclosures"][0];
  nlohmann::json status = {{"status", c.word}};
  e["slots"] = {{"0", status}};
  e["fans"] = {{"2", status}};
  e["powerSupplies"] = {{"0", status}};
  e["controllers"] = {{"1", status}};
  useRig(rig.dump(1));
  CliRun r = run({"show", "jbod0.disk0,jbod0.fan2,jbod0.ps0,jbod0.sim1"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> shown;
  std::regex word("\tStatus: ([^\n]*)\n");
  for (std::sregex_iterator i(r.out.begin(), r.out.end(), word), end; i != end; ++i) shown.push_back((*i)[1]);
  EXPECT_EQ(shown, (std::vector<std::string>{c.disk, c.fan, c.ps, c.sim})) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCode, StatusCode,
    testing::Values(CodeWords{"unsupported", "Normal", "Normal", "Normal", "Normal"},         // 0
                    CodeWords{"ok", "Normal", "Normal", "Normal", "Normal"},                  // 1
                    CodeWords{"critical", "Critical", "Critical", "Critical", "Critical"},    // 2
                    CodeWords{"noncritical", "Warning", "Warning", "Warning", "Warning"},     // 3
                    CodeWords{"unrecoverable", "Disable", "Failed", "DC Power Fail", "Failed"},  // 4
                    CodeWords{"notInstalled", "Uninstalled", "Uninstalled", "Uninstalled", "Uninstalled"},
                    CodeWords{"unknown", "Warning", "Warning", "Warning", "Warning"},         // 6
                    CodeWords{"notAvailable", "Disable", "Failed", "DC Power Fail", "Failed"},   // 7
                    CodeWords{"noAccess", "Access Denied", "Access Denied", "Access Denied", "Access Denied"},
                    CodeWords{"reserved", "Warning", "Warning", "Warning", "Warning"}),       // 15
    [](const testing::TestParamInfo<CodeWords>& info) { return std::string(info.param.word); });

// Each sensor of the rig is the item the rig reference names: every sensor
// of the model gets a value of its own and its item must show it.
TEST_F(Cli, SensorsAreTheItemsTheReferenceNames) {
  kiv::emu::test::RigReference ref = kiv::emu::test::readRigReference(kiv::emu::test::rigReferencePath());
  ASSERT_FALSE(ref.sensors.empty());
  std::map<std::string, std::vector<kiv::emu::test::SensorItem>> byModel;
  for (const auto& s : ref.sensors) byModel[s.model].push_back(s);
  const std::map<std::string, std::string> moduleOf = {{"plv", "plv"}, {"zas", "zas"}, {"marlo", "hrn"}, {"yol", "yol"}};
  auto value = [](const kiv::emu::test::SensorItem& s) {
    return s.kind == "temperatureSensors" ? std::to_string(40 + s.index) + " (C)"
                                          : std::to_string(1010 + 110 * s.index) + " mV";
  };
  for (const auto& [model, sensors] : byModel) {
    SCOPED_TRACE(model);
    ASSERT_TRUE(moduleOf.count(model));
    std::ifstream in(sourceDir() + "/rigs/models/" + moduleOf.at(model) + ".json");
    nlohmann::json rig = nlohmann::json::parse(in);
    nlohmann::json& e = rig["enclosures"][0];
    e["temperatureSensors"] = nlohmann::json::object();
    e["voltageSensors"] = nlohmann::json::object();
    for (const auto& s : sensors) {
      std::string i = std::to_string(s.index);
      if (s.kind == "temperatureSensors") e[s.kind][i] = {{"celsius", 40 + s.index}};
      else e[s.kind][i] = {{"millivolts", 1010 + 110 * s.index}};
    }
    useRig(rig.dump(1));
    CliRun all = run({"show", "all"});
    ASSERT_EQ(all.status, 0);
    for (const auto& s : sensors) {
      std::string heading = "JBOD0 " + s.fru + ":\n";
      size_t at = all.out.find(heading);
      ASSERT_NE(at, std::string::npos) << heading;
      std::string block = all.out.substr(at, all.out.find("\n\n", at) + 1 - at);
      EXPECT_NE(block.find("\t" + s.item + ": " + value(s) + "\n"), std::string::npos)
          << s.kind << " " << s.index << " in\n" << block;
    }
  }
}

// A damaged state file is ignored with a warning; the command runs on the
// rig's initial state.
TEST_F(Cli, DamagedStateFileIsIgnored) {
  std::string state = (dir_ / "emu.state").string();
  std::string kivemu = "KIV_EMU_STATE=" + quote(state) + " " + quote(KIVEMU_PATH) + " --rig " + quote(rig_);
  ASSERT_EQ(std::system((kivemu + " fault add d0 busy >/dev/null").c_str()), 0);
  std::ifstream in(state);
  nlohmann::json saved = nlohmann::json::parse(in);
  struct Case {
    const char* change;
    std::vector<std::string> args;
  } cases[] = {
      {R"([{"op":"replace","path":"/state/faults/0/kind","value":"melt"}])", {"show", "jbod"}},
      {R"([{"op":"add","path":"/state/absent/-","value":3}])", {"system_rescan"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    std::ofstream(state) << saved.patch(nlohmann::json::parse(c.change)).dump();
    CliRun r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(state + ": ignored, the rig's initial state is used"), std::string::npos) << r.out;
  }
}

// --- RAID controllers -------------------------------------------------------------------

// The raid rig: an Adaptec adapter (an enclosure with a SIM and a disk also on
// an OS port, a SATA disk) and a MegaRAID controller (an enclosure whose other
// SIM is on an OS port, a SATA disk, a tape).
class RaidCli : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    rig_ = sourceDir() + "/rigs/raid.json";
  }
  // kivemu with the words of one line.
  int kivemu(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return emu(words);
  }
};

TEST_F(RaidCli, EveryEnclosureOnceWithItsDisks) {
  CliRun list = run({"show", "jbod"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "Rescan is needed...!\nRescan adapter...Done\nJBOD0 YOL24B0077 \nJBOD1 PLV60A2000042 \n");
  CliRun all = run({"show", "all"});
  EXPECT_EQ(all.status, 0);
  std::regex heading("(^|\n)JBOD\\d+ [A-Z0-9]+\n");
  auto headings = std::distance(std::sregex_iterator(all.out.begin(), all.out.end(), heading), std::sregex_iterator());
  EXPECT_EQ(headings, 2);
  EXPECT_TRUE(all.out.starts_with("JBOD0 YOL24B0077\n")) << all.out.substr(0, 200);
  EXPECT_NE(all.out.find("\nJBOD1 PLV60A2000042\n"), std::string::npos);
  CliRun info = run({"getdiskinfo", "jbod0,jbod1"});
  EXPECT_EQ(info.status, 0);
  EXPECT_TRUE(info.out.starts_with("[Disk0]\nCapacity=8001G\nVendor ID=SEAGATE\nType=SAS\n"
                                   "Serial Number=ZA1A0B77\n"))
      << info.out.substr(0, 300);
  EXPECT_NE(info.out.find("[Disk1]\nCapacity=2000G\nVendor ID=ATA\nType=SATA\nSerial Number=ZC20AB77\n"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("[Disk0]\nCapacity=4000G\nVendor ID=ATA\nType=SATA\nSerial Number=Z1Z0AB42\n"),
            std::string::npos)
      << info.out;
}

// The log names the path of every command and the controllers' own calls.
TEST_F(RaidCli, CommandLogNamesTheTransport) {
  std::string log = (dir_ / "commands.log").string();
  ::setenv("KIV_EMU_LOG", log.c_str(), 1);
  CliRun r = run({"show", "jbod"});
  ::unsetenv("KIV_EMU_LOG");
  EXPECT_EQ(r.status, 0);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* want : {"arcbox.sim0 via arc0:a0:c0:d5: [12 00", "arcbox.sim1 via arc0:a0:c0:d6: [1c 01 01",
                           "d0 via arc0:a0:c0:d10: [12 00", "mrbox.sim0 via mr0:dev17: [1c 01 01",
                           "d1 via mr0:dev18: [12 00", "arc0 via controller: syncRescan -> 0",
                           "arc0 via controller: getEvents 1 -> 0", "mr0 via controller: deviceList 3 -> 0",
                           "mr0 via controller: uninitialise -> 0"})
    EXPECT_NE(text.find(want), std::string::npos) << want;
  EXPECT_EQ(text.find("dev30"), std::string::npos);
}

TEST_F(RaidCli, TestStoreLibBesideTheProgramOrNot) {
  CliRun with = run({"testStoreLib"});
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.out, "");
  CliRun traced = run({"debug", "3"});
  for (const char* want : {"StoreLib version: 07.0503.0100\n", "Megaraid Controller Count: 1\n",
                           "\t\tProduct Name: MegaRAID SAS 9361-8i\n",
                           "\t\tImageComponent [ 1 ] :\n\t\tName            : BIOS\n",
                           "\tAdapter at index 0: Vendor ID: 0x9005, Device ID: 0x28C\n",
                           "LSI StoreLib clean up done\n"})
    EXPECT_NE(traced.out.find(want), std::string::npos) << want;

  // A copy of the program in a directory without the library; the working
  // directory holding one does not count.
  fs::create_directories(dir_ / "bin");
  fs::copy_file(KIV_CLI_PATH, dir_ / "bin" / "kiv_cli");
  fs::copy_file(fs::path(KIV_CLI_PATH).parent_path() / "libstorelib.so", dir_ / "libstorelib.so");
  CliRun copy = shell("cd " + quote(dir_.string()) + " && KIV_RIG=" + quote(rig_) + " KIV_EMU_STATE=" +
                      quote((dir_ / "emu.state").string()) + " bin/kiv_cli testStoreLib");
  EXPECT_EQ(copy.status, 0);
  EXPECT_EQ(copy.out, "init LsiStoreLib fail\n");
}

// Without a rig the Linux backend offers no controller: StoreLib loads and
// lists none.
TEST_F(RaidCli, TestStoreLibWithoutControllers) {
  CliRun r = shell("env -u KIV_RIG " + quote(KIV_CLI_PATH) + " testStoreLib");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(RaidCli, ControllerFaultsGiveTheirMessages) {
  struct Case {
    const char* fault;
    const char* level;
    const char* text;
    bool shown;  // false: the text must not appear
  } cases[] = {
      {"arc0 sdk-config-error", "1", "Error : Can't get StorLib System Config\n", true},
      {"arc0 sdk-no-system", "3", "Can't detect Adaptec StorLib System\n", true},
      {"arc0 sdk-count-error", "1", "Error : Get Adaptec RAID Controller count fail\n", true},
      {"arc0 sdk-events-error --code 9", "1",
       "Error : Could not get StorEventCollection events.   status: -5\nError : \t API error: 9\n", true},
      {"arc0 sdk-event-buffer", "1", "Error : Allocate Event Buffer fail.\n", true},
      {"arc0 sdk-rescan-busy --count 3", "1", "Error : Adapter 0 is busy, try to rescan again (3)\nDone\n", true},
      {"arc0 sdk-rescan-error", "1", "Error : Rescan Adapter 0 Fail\nError : \tReturn code: -5\n", true},
      {"mr0 sl-version-error", "0", "\nget livrary version fail\n", true},
      {"mr0 sl-init-error", "3", "Megaraid Controller Count", false},
      {"mr0 sl-info-error", "3", "Get Controller info of contoller 0 fail, ret = 0x8101\n", true},
      {"mr0 sl-pdlist-error", "1", "Error : Get Controller 0 PD List Error\n", true},
      {"mr0 sl-pdlist-overcount", "1", "Error : Controller 0 lists 300 devices, only 256 fit\n", true},
      {"mr0 sl-uninit-error", "3", "Uninitialized LsiStoreLib fail, ret = 0x8101\nLSI StoreLib clean up done\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(kivemu("reset"), 0);
    ASSERT_EQ(kivemu(std::string("fault add ") + c.fault), 0);
    CliRun r = run({"debug", c.level});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(c.text) != std::string::npos, c.shown) << r.out.substr(0, 2000);
  }
}

}  // namespace
