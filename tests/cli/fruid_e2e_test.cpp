// dumpFruData, checkFruData and the system part number of show_partno, run
// as a user runs them against the emulated FRU-id pages.
#include "tests/cli/cli_process.h"

namespace {

using namespace clitest;

class FruIdCli : public Cli {
 protected:
  // A one-enclosure plv rig with the FRU-id fault given.
  void useFaultRig(const std::string& fault) {
    useRig(R"({ "ports": 1, "enclosures": [ { "id": "e", "model": "plv", "serial": "PLV77",
      "logicalId": "500a0b8c77a01000", "partNumber": "PLV-SYS-1", "fruIdFault": ")" + fault + R"(",
      "sims": [ { "port": 0, "path": 0, "target": 8, "sasAddress": "500a0b8c77a0103e", "revision": "0112",
                  "platformRevision": 112 },
                { "port": 0, "path": 0, "target": 9, "sasAddress": "500a0b8c77a0107e", "revision": "0112",
                  "platformRevision": 112 } ] } ] })");
  }
  std::string dumpPrefix() {
    fs::create_directories(dir_ / "dump");
    return (dir_ / "dump" / "jbod0.sim0").string();
  }
  std::vector<fs::path> dumped() {
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(dir_ / "dump")) files.push_back(f.path());
    return files;
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// Every extended-control enclosure of the all-models rig: one file of the
// record's data per flagged record, each CRC matching.
TEST_F(FruIdCli, EveryExtendedControlModelDumpsAndChecksItsRecords) {
  rig_ = sourceDir() + "/rigs/all-models.json";
  std::string list = run({"show", "jbod"}).out;
  // The nickname names the model: every one listed has the extended control pages.
  std::regex line("JBOD(\\d+) \\S+ (plv|plv_isim|zas|marlo|yol|osric)-rack");
  int checked = 0;
  for (auto it = std::sregex_iterator(list.begin(), list.end(), line); it != std::sregex_iterator(); ++it) {
    std::string sim = "jbod" + (*it)[1].str() + ".sim0";
    SCOPED_TRACE(sim);
    fs::remove_all(dir_ / "dump");
    CliRun check = run({"checkFruData", sim});
    ASSERT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(count(check.out, "Error!"), 0u);
    size_t records = count(check.out, "Check interity of ");
    EXPECT_GE(records, 2u);
    EXPECT_EQ(count(check.out, "Caculate CRC: "), count(check.out, "Stored CRC: "));
    CliRun dump = run({"dumpFruData", sim, dumpPrefix()});
    ASSERT_EQ(dump.status, 0) << dump.out;
    EXPECT_EQ(count(dump.out, "...Done.\n"), records) << dump.out;
    std::vector<fs::path> files = dumped();
    EXPECT_EQ(files.size(), records);
    for (const auto& f : files) EXPECT_EQ(fs::file_size(f), 2048u) << f;
    ++checked;
  }
  EXPECT_EQ(checked, 6);
}

// The record names carry the descriptor text and the element type, so the
// enclosure, SIM 0 and power supply 0 never share a file, with or without
// the descriptor page; device text never brings a path separator.
TEST_F(FruIdCli, DumpFileNamesAreDistinctWithAndWithoutDescriptors) {
  struct Case {
    const char* fault;
    std::vector<std::string> names;
  };
  for (const Case& c : std::vector<Case>{
           {"none", {"-Enclosure 0-14-0.bin", "-SIM A-7-0.bin", "-SIM B-7-1.bin", "-Power Supply 0-2-0.bin",
                     "-Power Supply 1-2-1.bin"}},
           {"noDescriptors", {"--14-0.bin", "--7-0.bin", "--7-1.bin", "--2-0.bin", "--2-1.bin"}},
       }) {
    SCOPED_TRACE(c.fault);
    useFaultRig(c.fault);
    fs::remove_all(dir_ / "dump");
    std::string prefix = dumpPrefix();
    CliRun r = run({"dumpFruData", "jbod0.sim0", prefix});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dumped().size(), c.names.size()) << r.out;
    for (const auto& n : c.names) EXPECT_TRUE(fs::exists(prefix + n)) << prefix + n << "\n" << r.out;
  }
}

// A wrong byte in SIM 0's record fails its first region with the error line.
TEST_F(FruIdCli, CorruptedRecordFailsTheCheck) {
  useFaultRig("badCrc");
  CliRun r = run({"checkFruData", "jbod0.sim0"});
  EXPECT_EQ(r.status, 255) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m,
                                std::regex("\nCheck interity of SIM\nCaculate CRC: ([0-9a-f]+)\nStored CRC: "
                                           "([0-9a-f]+)\n\\.{44}Error!\n")))
      << r.out;
  EXPECT_NE(m[1].str(), m[2].str());
  EXPECT_EQ(count(r.out, "Error!"), 1u) << r.out;
}

// Pages that are not whole or records that leave the page fail without
// reading past what arrived.
TEST_F(FruIdCli, BrokenPagesFailCleanly) {
  struct Case {
    const char* fault;
    const char* command;
    int status;
    const char* expect;
  };
  for (const Case& c : std::vector<Case>{
           {"growingPage", "checkFruData", 255, "^ZOL FRU Page Length is not correct!\\.\n$"},
           {"growingPage", "show_partno", 13, "ZOL FRU Page Length is not correct!\\.\nGet part number fail\n$"},
           {"longPage", "checkFruData", 255, "^ZOL FRU Page Length is not correct!\\.\n$"},
           {"pointerOutside", "checkFruData", 255, "The FRU-id record of SIM 0 lies outside the page\\."},
           {"pointerOutside", "dumpFruData", 255, "The FRU-id record of SIM 0 lies outside the page\\."},
           {"shortRecord", "checkFruData", 255, "Check interity of Enclosure\nThe record is too short for its CRC\\.\n"},
           {"shortRecord", "show_partno", 13, "^Get part number fail\n$"},
       }) {
    SCOPED_TRACE(std::string(c.fault) + " " + c.command);
    useFaultRig(c.fault);
    fs::remove_all(dir_ / "dump");
    std::string target = std::string(c.command) == "show_partno" ? "jbod0" : "jbod0.sim0";
    std::vector<std::string> args = {c.command, target};
    if (std::string(c.command) == "dumpFruData") args.push_back(dumpPrefix());
    CliRun r = run(args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.expect))) << r.out;
  }
}

// However often the growing page was read, its length field says what is
// sent: the page stops at the longest its 16-bit field gives, 65539 bytes
// (of which a read of 65535 gets all but the last 4), and the reads after
// the one that made it so are not counted. kiv_cli, whose allocation length
// holds 16 bits, gets that page cut short and refuses it, as longPage's.
TEST_F(FruIdCli, GrowingPageStopsAtTheLongestPage) {
  struct Case {
    const char* reads;  // the saved count of reads
    const char* after;  // the count after two more
  };
  for (const Case& c : std::vector<Case>{{"857", "858"},
                                         {"858", "858"},
                                         {"1000000000000000", "1000000000000000"},
                                         {"18446744073709551615", "18446744073709551615"}}) {
    SCOPED_TRACE(c.reads);
    useFaultRig("growingPage");
    fs::remove(dir_ / "emu.state");
    setSavedEntries({{"/enclosures/e/fruIdReads", c.reads}});
    size_t field = 0;
    for (int read = 0; read < 2; ++read) {
      CliRun page = run({"diag", "e.sim0", "0x10", "--raw", "--len", "65535"}, KIVEMU_PATH);
      EXPECT_EQ(page.status, 0) << page.out.substr(0, 400);
      if (page.out.size() < 4) break;  // no page: the field is not read
      field = size_t(static_cast<unsigned char>(page.out[2])) << 8 | static_cast<unsigned char>(page.out[3]);
      EXPECT_EQ(page.out.size(), std::min<size_t>(field + 4, 65535)) << "read " << read;
    }
    EXPECT_EQ(field, 65535u);
    EXPECT_EQ(savedState()["state"]["enclosures"]["e"]["fruIdReads"].dump(), c.after);
    CliRun partNo = run({"show_partno", "jbod0"});
    EXPECT_EQ(partNo.status, 13) << partNo.out;
    EXPECT_EQ(partNo.out, "ZOL FRU Page Length is not correct!.\nGet part number fail\n");
  }
}

// The system part number: 20 bytes from the enclosure's record, following a
// written part number, whose record still passes the check.
TEST_F(FruIdCli, SystemPartNumberFollowsTheWrittenOne) {
  useFaultRig("none");
  CliRun before = run({"show_partno", "jbod0"});
  EXPECT_EQ(before.status, 0);
  EXPECT_EQ(before.out, std::string("PLV-SYS-1") + std::string(11, '\0') + "\n");
  ASSERT_EQ(run({"setMIRQSystemPN", "jbod0", "PN-NEW-77"}).status, 0);
  CliRun after = run({"show_partno", "jbod0"});
  EXPECT_EQ(after.status, 0);
  EXPECT_EQ(after.out, std::string("PN-NEW-77") + std::string(11, '\0') + "\n");
  CliRun check = run({"checkFruData", "jbod0.sim1"});
  EXPECT_EQ(check.status, 0) << check.out;
}

// kiv_cli registers no row of the one module without the extended control
// pages (the Brisa and Tavin rows), so it never finds such an enclosure; the
// test build that registers the Brisa row meets one and refuses its records.
TEST_F(FruIdCli, ModelWithoutExtendedControlHasNoRecords) {
  rig_ = sourceDir() + "/rigs/all-models.json";
  EXPECT_EQ(run({"show", "jbod"}).out.find("brisa-rack"), std::string::npos);
  std::string list = run({"show", "jbod"}, KIV_CLI_WITH_WRN_PATH).out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(list, m, std::regex("JBOD(\\d+) \\S+ brisa-rack"))) << list;
  fs::create_directories(dir_ / "dump");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"dumpFruData", "jbod" + m[1].str() + ".sim0", dumpPrefix()},
           {"dumpFruData", "jbod" + m[1].str() + ".sim1"},
           {"checkFruData", "jbod" + m[1].str() + ".sim0"},
       }) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    CliRun r = run(args, KIV_CLI_WITH_WRN_PATH);
    EXPECT_EQ(r.status, 15);
    EXPECT_EQ(r.out, "This JBOD doesn't support ZOL FRU\n");
  }
  EXPECT_TRUE(dumped().empty());
}

}  // namespace
