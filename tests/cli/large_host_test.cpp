// Large hosts. A rig as large as a rig file may be (64 enclosures, disks on
// two paths) is recorded whole: every disk of every enclosure is read. A
// host larger than the tables (built in memory, past what a rig file may
// hold) is listed as far as the tables go, with a warning naming what was
// left out, and the listings end with 13.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/cli/inprocess_cli.h"
#include "tests/emu/host_rig.h"

namespace {

using kiv::emu::test::HostShape;
using kiv::emu::test::hostDisk;
using kiv::emu::test::hostEnclosureSerial;
using kiv::emu::test::hostRig;
using nlohmann::json;

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The blocks of a listing by their first line: "JBOD3 Disk 0:" holds the
// item lines of that disk, "JBOD3 <serial>" starts JBOD3.
std::map<std::string, std::string> sections(const std::string& out) {
  std::map<std::string, std::string> blocks;
  std::string current;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (line.rfind("JBOD", 0) == 0) {
      current = line;
      blocks[current];
    } else if (!current.empty()) {
      blocks[current] += line + "\n";
    }
    at = end + 1;
  }
  return blocks;
}

// --- Everything a rig file allows is recorded --------------------------------------

class LargeRig : public clitest::Cli {};

TEST_F(LargeRig, EveryDiskOfSixtyFourEnclosuresIsRead) {
  const HostShape shape;  // 64 enclosures of 12 dual-path disks over 8 ports
  useRig(hostRig(shape).dump());

  auto [all, allErr] = runSplit({"show", "all"});
  EXPECT_EQ(all.status, 0) << allErr;
  EXPECT_EQ(allErr, "");
  // Every enclosure under its number, and every disk of it as the rig made it.
  std::map<std::string, std::string> shown = sections(all.out);
  std::vector<int> enclosureOf(shape.enclosures, -1);
  for (int j = 0; j < shape.enclosures; ++j) {
    for (int e = 0; e < shape.enclosures; ++e)
      if (shown.count("JBOD" + std::to_string(j) + " " + hostEnclosureSerial(e))) enclosureOf[j] = e;
    ASSERT_GE(enclosureOf[j], 0) << "JBOD" << j << " is not listed";
    for (int slot = 0; slot < shape.disksPerEnclosure; ++slot) {
      auto disk = hostDisk(enclosureOf[j] * shape.disksPerEnclosure + slot);
      std::string name = "JBOD" + std::to_string(j) + " Disk " + std::to_string(slot) + ":";
      ASSERT_TRUE(shown.count(name)) << name;
      const std::string& items = shown[name];
      EXPECT_NE(items.find("\tProduct Name: SEAGATE ST8000NM0075\n"), std::string::npos) << items;
      EXPECT_NE(items.find("\tCapacity: " + std::to_string(disk.gigabytes) + "GB\n"), std::string::npos)
          << items;
      EXPECT_NE(items.find("\tSerial No: " + disk.serial + "\n"), std::string::npos) << items;
    }
  }

  // The disk information of the last JBOD, slot by slot.
  auto [info, infoErr] = runSplit({"getdiskinfo", "jbod63"});
  EXPECT_EQ(info.status, 0) << infoErr;
  std::regex block("\\[Disk(\\d+)\\]\nCapacity=(\\d+)G\nVendor ID=(\\S*)\nType=SAS\nSerial Number=(\\S*)\n");
  int slot = 0;
  for (std::sregex_iterator m(info.out.begin(), info.out.end(), block), end; m != end; ++m, ++slot) {
    auto disk = hostDisk(enclosureOf[63] * shape.disksPerEnclosure + slot);
    SCOPED_TRACE("jbod63.disk" + std::to_string(slot));
    EXPECT_EQ(std::stoi((*m)[1]), slot);
    EXPECT_EQ(std::stoi((*m)[2]), disk.gigabytes);
    EXPECT_EQ((*m)[3], "SEAGATE");
    EXPECT_EQ((*m)[4], disk.serial);
  }
  EXPECT_EQ(slot, shape.disksPerEnclosure) << info.out;
}

// --- A host past the tables ----------------------------------------------------------

// The shape's rig, which may hold more disks than a rig file: read in parts
// of at most 1024 disks, the enclosures and their disks with the first.
kiv::emu::Rig hostPastRigFiles(const HostShape& shape) {
  constexpr size_t kRigFileDisks = 1024;
  json rig = hostRig(shape);
  json first = json::array(), rest = json::array();
  for (const json& d : rig["disks"]) (d.contains("enclosure") ? first : rest).push_back(d);
  while (first.size() < kRigFileDisks && !rest.empty()) {
    first.push_back(rest[0]);
    rest.erase(rest.begin());
  }
  rig["disks"] = first;
  kiv::emu::Rig whole = kiv::emu::parseRig(rig.dump(), "host.json");
  for (size_t at = 0; at < rest.size(); at += kRigFileDisks) {
    json part = json::array();
    for (size_t i = at; i < rest.size() && i < at + kRigFileDisks; ++i) part.push_back(rest[i]);
    kiv::emu::Rig more = kiv::emu::parseRig(json{{"ports", shape.ports}, {"disks", part}}.dump(), "more.json");
    whole.disks.insert(whole.disks.end(), more.disks.begin(), more.disks.end());
  }
  return whole;
}

// Every disk path becomes a PhysicalDrive the OS claims, numbered in the
// order of the ports and of the units on each.
void claimEveryPath(kiv::emu::Rig& rig) {
  std::vector<kiv::emu::DiskPath*> paths;
  for (auto& d : rig.disks)
    for (auto& p : d.paths) paths.push_back(&p);
  std::sort(paths.begin(), paths.end(), [](auto* a, auto* b) { return a->address < b->address; });
  for (size_t n = 0; n < paths.size(); ++n) paths[n]->physicalDrive = int(n);
}

struct PastTablesCase {
  const char* name;
  bool claimed;                       // every disk path a PhysicalDrive
  std::vector<std::string> warnings;  // each once on standard error
};

void PrintTo(const PastTablesCase& c, std::ostream* os) { *os << c.name; }

class PastTables : public clitest::InProcessCli, public testing::TestWithParam<PastTablesCase> {};

// Two enclosures, plv0 on ports 0 and 1 behind 1,040 loose disks, plv1 alone
// on ports 2 and 3: 2,128 disk paths, more than the disk table's 2,048, so
// the last 80 paths (those of ports 2 and 3 among them) are left out and
// plv1's disks are not read. Claimed, they are 2,128 PhysicalDrives beside 4
// ports, 20 more than the OS handle table's 2,112 entries hold.
TEST_P(PastTables, ListingsSayWhatWasLeftOutAndEndWith13) {
  const PastTablesCase& c = GetParam();
  rig_ = hostPastRigFiles({.enclosures = 2, .disksPerEnclosure = 12, .ports = 4, .looseDisks = 1040});
  if (c.claimed) claimEveryPath(rig_);

  clitest::CliOutcome all = run({"show", "all"});
  EXPECT_EQ(all.status, 13) << all.err;
  for (const std::string& w : c.warnings) EXPECT_EQ(occurrences(all.err, w), 1u) << w << "\n" << all.err;
  // What was recorded is listed; plv1's disks show as not read.
  EXPECT_NE(all.out.find("JBOD0 " + hostEnclosureSerial(0) + "\n"), std::string::npos);
  EXPECT_NE(all.out.find("JBOD1 " + hostEnclosureSerial(1) + "\n"), std::string::npos);
  EXPECT_NE(all.out.find("\tSerial No: " + hostDisk(0).serial + "\n"), std::string::npos);
  std::map<std::string, std::string> shown = sections(all.out);
  ASSERT_TRUE(shown.count("JBOD1 Disk 0:")) << all.out;
  const std::string& disk0 = shown["JBOD1 Disk 0:"];
  for (const char* item : {"Product Name", "Product Firmware Version", "Capacity", "Serial No"})
    EXPECT_NE(disk0.find(std::string("\t") + item + ": NA\n"), std::string::npos) << item << "\n" << disk0;
  EXPECT_NE(disk0.find("\tStatus: Normal\n"), std::string::npos) << disk0;

  // The other listings: what they print of plv1, the warning, 13.
  struct Listing {
    std::vector<std::string> args;
    std::string shows;
    size_t times;
  };
  for (const Listing& l : {Listing{{"show", "jbod"}, "JBOD1 " + hostEnclosureSerial(1) + " ", 1},
                           Listing{{"show", "jbod1.disk0-11"}, "\tCapacity: NA\n", 12},
                           Listing{{"getdiskinfo", "jbod1"}, "Capacity=", 0}}) {
    clitest::CliOutcome r = run(l.args);
    SCOPED_TRACE(l.args[0] + " " + l.args[1]);
    EXPECT_EQ(r.status, 13) << r.err;
    EXPECT_EQ(occurrences(r.out, l.shows), l.times) << r.out;
    for (const std::string& w : c.warnings) EXPECT_EQ(occurrences(r.err, w), 1u) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Host, PastTables,
    testing::Values(
        PastTablesCase{"disk_table",
                       false,
                       {"Warning: 80 disk paths were left out: the disk table holds 2048 disk paths."}},
        PastTablesCase{"handle_table",
                       true,
                       {"Warning: 20 PhysicalDrives were left out: the OS handle table holds 2112 "
                        "ports and disks.",
                        "Warning: 60 disk paths were left out: the disk table holds 2048 disk paths."}}),
    [](const testing::TestParamInfo<PastTablesCase>& i) { return std::string(i.param.name); });

}  // namespace
