// The interposer and SAS-port commands through kiv_cli on the demo rig: the
// PLV enclosure's SAS disks in slots 0 and 1, the YOL enclosure's SATA disk
// behind an SS2530 card in slot 0 and its SAS disk reached through SIM 1 in
// slot 3. sg_logs decodes the port page the counters come from.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"

namespace {

using namespace clitest;

class Interposer : public Cli {
 protected:
  // A fatal ASSERT here ends SetUp, and gtest then skips the test body, so no test runs with an
  // empty plv_ or yol_.
  void SetUp() override {
    Cli::SetUp();
    std::string list = run({"show", "jbod"}).out;
    std::smatch m;
    // The JBOD number comes from the "show jbod" line that carries the enclosure's serial, so the
    // tests never assume a numbering: a line "JBOD3 PLV60A1000123" gives plv_ = "jbod3", and disks
    // are then named as plv_ + ".disk0".
    ASSERT_TRUE(std::regex_search(list, m, std::regex("JBOD(\\d+) PLV60A1000123"))) << list;
    plv_ = "jbod" + m[1].str();
    ASSERT_TRUE(std::regex_search(list, m, std::regex("JBOD(\\d+) YOL24B0007"))) << list;
    yol_ = "jbod" + m[1].str();
  }
  // Runs the emulator's own tool at KIVEMU_PATH rather than kiv_cli; the tests use it to dump log
  // pages and the emulator's state.
  CliRun kivemu(const std::vector<std::string>& args) { return run(args, KIVEMU_PATH); }
  // sg_logs' reading of a disk's SAS port page: the counters in page order.
  std::vector<unsigned> sgLogsCounters(const std::string& disk) {
    // The page is dumped as hex into the temporary directory so that sg_logs can decode it from a
    // file with --inhex, independently of kiv_cli's own decoding.
    std::string hex = (dir_ / "page.hex").string();
    std::ofstream(hex) << kivemu({"log", disk, "0x18"}).out;
    std::string out;
    // 2>&1 folds sg_logs' errors into the text that is scanned; if popen fails, out stays empty,
    // no counters are found, and the caller's size check fails.
    if (FILE* p = ::popen(("sg_logs --inhex=" + quote(hex) + " 2>&1").c_str(), "r")) {
      char buf[512];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    std::vector<unsigned> counters;
    // Each phy of the page yields these four counters, so a disk with two SAS ports gives eight
    // values in page order: port 0's four, then port 1's four.
    std::regex line("(Invalid DWORD|Running disparity error|Loss of DWORD synchronization|"
                    "Phy reset problem) count = (\\d+)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
      counters.push_back(unsigned(std::stoul((*it)[2])));
    return counters;
  }
  std::string plv_, yol_;
};

// Formats a counter the way the CLI prints it: 12 gives "0x0000000c". The 16-byte buffer holds the
// ten characters plus the terminator.
std::string hex8(unsigned v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08x", v);
  return b;
}

// Two independent decoders must agree: sg_logs reading the emulator's d0 page 0x18, and
// getSasDiskErrCnt. The expected table puts d0 in slot 0 of the PLV enclosure.
TEST_F(Interposer, SasPortCountersAgreeWithSgLogs) {
  std::vector<unsigned> c = sgLogsCounters("d0");
  // Eight counters are four per SAS port over two ports; any other count means sg_logs printed
  // something unexpected.
  ASSERT_EQ(c.size(), 8u);
  CliRun r = run({"getSasDiskErrCnt", plv_ + ".disk0-2"});
  EXPECT_EQ(r.status, 0);
  // Port 0's counters go on the disk's own row, and port 1's go on a row indented by 11 spaces.
  // plv_.substr(4) drops "jbod" and leaves the bare number for the header.
  std::string rule(64, '-');
  std::string expect = "[ Interposer Error Count of JBOD " + plv_.substr(4) + " ]\n" + rule +
                       "\nDisk  SASPORT | INV DWORD | DISPARITY | LOSS SYNC | RESET FAIL \n" + rule +
                       "\n   0       0   " + hex8(c[0]) + "  " + hex8(c[1]) + "  " + hex8(c[2]) + "  " +
                       hex8(c[3]) + " \n" + std::string(11, ' ') + "1   " + hex8(c[4]) + "  " + hex8(c[5]) + "  " +
                       hex8(c[6]) + "  " + hex8(c[7]) + " \n";
  // Only the head of the output is pinned here, covering disk 0's two rows. Disk 1's rows are not
  // checked, and disk 2 is checked at the end.
  EXPECT_TRUE(r.out.starts_with(expect)) << r.out;
  // Slot 2 holds no disk: no SIM reaches it.
  EXPECT_TRUE(r.out.ends_with("   2  disk2 is not valid\n")) << r.out;
}

// Of the YOL enclosure's disks, only slot 0 has the SS2530 card. Slot 1 and the SAS disk in slot 3
// both print "Unknown.".
TEST_F(Interposer, InterposerInfoListsTheCardOnly) {
  CliRun r = run({"getInterposerInfo", yol_});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_search(r.out, std::regex("^get jbod \\d+ interposer info\n\\[Disk0\\]\nChip Identifier: "
                                                  "\\S+\nChip Revision: \\S+\nBootloaderVersion: [^\n]+\n"
                                                  "FirmwareRevision: [^\n]+\nConfigDataVersion: [^\n]+\n"
                                                  "\\[Disk1\\]\nUnknown.\n")))
      << r.out;
  // Checked apart from the regex because the rows before [Disk3] are left unpinned.
  EXPECT_NE(r.out.find("[Disk3]\nUnknown.\n"), std::string::npos) << r.out;
}

// The expected values are the counters the emulator's card holds for disk 0: seven counters,
// printed on two rows. Slot 1 is reached by no SIM, so it is reported as not valid.
TEST_F(Interposer, SataCountersAndTheirClearing) {
  CliRun before = run({"getInterposerErrCntSATA", yol_ + ".disk0-1"});
  EXPECT_EQ(before.status, 0);
  EXPECT_NE(before.out.find("   0      0x0000000c        0x00000003        0x00000002        0x00000007    \n"
                            "          0x00000029        0x00000005        0x00000001    \n"),
            std::string::npos)
      << before.out;
  EXPECT_NE(before.out.find("   1  disk1 is not valid\n"), std::string::npos) << before.out;
  CliRun clear = run({"clrInterposerErrCntSATA", yol_ + ".disk0-1"});
  EXPECT_EQ(clear.status, 0);
  // The clear exits 0 even though disk 1 is not valid; that disk gets its own line instead.
  EXPECT_EQ(clear.out, "Clear JBOD " + yol_.substr(4) + " Disk 0 interposer error count...done\nClear JBOD " +
                           yol_.substr(4) + " Disk 1 interposer error count...disk is not valid\n");
  // Reading the counters back proves the clear reached the card, not just the message.
  CliRun after = run({"getInterposerErrCntSATA", yol_ + ".disk0"});
  EXPECT_NE(after.out.find("   0      0x00000000        0x00000000        0x00000000        0x00000000"),
            std::string::npos)
      << after.out;
}

// The three values are the TX amplitude (12), post-emphasis (5) and pre-emphasis (2). They are
// echoed in hex as 0xc, 0x5 and 0x2, and then verified by a read-back.
TEST_F(Interposer, PhySettingsAreWrittenVerifiedAndListed) {
  CliRun set = run({"setInterposerPhySetting", yol_ + ".disk0", "12", "5", "2"});
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(set.out, "[ SetPHY Setting of JBOD " + yol_.substr(4) +
                         " ]\nTxAmplitudeAllSpeeds = 0xc\nTxPost-EmphasisAllSpeeds = 0x5\nTxPre-Emphasis = 0x2\n\n"
                         "Apply setting for disk 0...done.\tCheck settings...OK.\n");
  CliRun get = run({"getInterposerPhySetting", yol_ + ".disk0"});
  // The read lists both phys, 0 and 1, with the same values, so one set command applied to both.
  EXPECT_NE(get.out.find("   0   0           0xc                    0x5                    0x2\n"
                         "       1           0xc                    0x5                    0x2\n"),
            std::string::npos)
      << get.out;
  // The SATA form takes seven values. The listing prints them three to a row: 1 2 3, then 4 5 6,
  // then 3.
  CliRun sata = run({"setInterposerPhySettingSATA", yol_ + ".disk0", "1", "2", "3", "4", "5", "6", "3"});
  EXPECT_EQ(sata.status, 0);
  EXPECT_NE(sata.out.find("Apply setting for disk 0...done.\tCheck settings...OK.\n"), std::string::npos)
      << sata.out;
  CliRun list = run({"getInterposerPhySettingSATA", yol_ + ".disk0"});
  EXPECT_NE(list.out.find("   0        0x1                0x2                0x3\n"
                          "            0x4                0x5                0x6\n            0x3\n"),
            std::string::npos)
      << list.out;
}

// Values beyond their fields, other kinds and wrong counts never reach a card.
TEST_F(Interposer, RefusedArguments) {
  // Going by the rows, the three SAS fields stop at 15, 7 and 3: each rejected row puts one field
  // one past its limit. A nullptr message means only the exit status is checked. An unknown JBOD
  // exits 2 after printing the table header.
  const ExitCase cases[] = {
      {{"setInterposerPhySetting", "jbod1.disk0", "16", "3", "0"}, 1, "Values out of range"},
      {{"setInterposerPhySetting", "jbod1.disk0", "15", "8", "0"}, 1, "Values out of range"},
      {{"setInterposerPhySetting", "jbod1.disk0", "15", "7", "4"}, 1, "Values out of range"},
      {{"setInterposerPhySetting", "jbod1.disk0", "x", "1", "1"}, 1, nullptr},
      {{"setInterposerPhySettingSATA", "jbod1.disk0", "1", "2", "3", "4", "5", "6"}, 1, nullptr},
      {{"setInterposerPhySettingSATA", "jbod1.disk0", "1", "2", "3", "4", "5", "8", "0"}, 1, "Values out of range"},
      {{"clrInterposerErrCntSATA", "jbod1.sim0-1"}, 1, nullptr},
      {{"getSasDiskErrCnt", "jbod1.fan0"}, 1, nullptr},
      {{"getSasDiskErrCnt", "jbod1.disk0,jbod1.disk1"}, 1, nullptr},
      {{"getInterposerInfo", "jbod1.disk0"}, 1, nullptr},
      {{"getSasDiskErrCnt", "jbod7.disk0"}, 2, "^\\[ Interposer Error Count of JBOD 7 \\]\n-+\n.*\n-+\nNo such JBOD - JBOD7\n$"},
  };
  for (const ExitCase& c : cases) expectRun(c);
  // The refused commands target d2, the disk that carries the card. Its state must hold no "phy
  // key, which shows that no setting reached it.
  CliRun state = kivemu({"state", "d2"});
  EXPECT_EQ(state.out.find("\"phy"), std::string::npos) << state.out;
}

// Faults on the card's LOG SENSE pages while discovery looks for the card
// (the supported pages, then the version page).
struct CardFault {
  // Names the fault for SCOPED_TRACE.
  const char* name;
  std::vector<std::string> args;  // after "fault add d2"
};

// A card read that fails, to the end of the send's retries, is a failed read
// for every command that needs the card: the line says so, nothing reaches
// the disk, and the command ends with 13, also after later disks of a range
// that worked. ILLEGAL REQUEST as a deferred error reports an earlier
// command's failure, not that the disk lacks the page.
TEST_F(Interposer, ACardThatCouldNotBeReadIsAFailedRead) {
  const CardFault transport = {"transport failure", {"transport-failure", "--opcode", "0x4d", "--count", "1"}};
  // Three BUSY answers outlast every send of one read. The next test shows that two BUSY answers
  // are overcome by the third send.
  const CardFault busy = {"busy at every send", {"busy", "--opcode", "0x4d", "--count", "3"}};
  const CardFault notReady = {"not ready", {"check-condition", "--opcode", "0x4d", "--key", "2", "--asc", "4", "--count", "1"}};
  // --after 1 lets the first LOG SENSE (the supported pages) through, so only the version page
  // comes back 100 bytes short.
  const CardFault cut = {"version page cut short", {"short-transfer", "--opcode", "0x4d", "--after", "1", "--bytes", "100", "--count", "1"}};
  // With no --after, the first LOG SENSE (the supported-pages list) is cut to 5 bytes.
  const CardFault list = {"supported pages cut short", {"short-transfer", "--opcode", "0x4d", "--bytes", "5", "--count", "1"}};
  const CardFault deferred = {"deferred illegal request", {"check-condition", "--opcode", "0x4d", "--form", "deferred", "--key", "5", "--asc", "0x24", "--ascq", "0", "--count", "1"}};
  std::string disk = yol_ + ".disk0", img = (dir_ / "card.img").string();
  // The image content never matters here, because each command fails while reading the card,
  // before any download.
  std::ofstream(img, std::ios::binary) << std::string(5000, '\x5a');
  struct Case {
    CardFault fault;
    std::vector<std::string> args;
    // Each expect string is a regex searched in the output; a trailing $ pins the end of it.
    std::string expect;  // the end of the output
  } cases[] = {
      {transport, {"upgradeInterposer", disk, img}, "^The interposer card of " + disk + " could not be read.\n\n$"},
      {transport, {"clrInterposerErrCntSATA", disk}, "interposer error count...The interposer card of disk0 could not be read.\n$"},
      {transport, {"getInterposerErrCntSATA", disk}, "\n   0  The interposer card of disk0 could not be read.\n$"},
      {transport, {"getInterposerInfo", yol_}, "\n\\[Disk0\\]\nThe interposer card could not be read.\n\\[Disk1\\]\nUnknown.\n"},
      {transport, {"fwupdate", disk, img}, "\nThe interposer card of " + disk + " could not be read.\n"},
      {busy, {"getInterposerPhySetting", disk}, "\n   0 The interposer card of disk0 could not be read.\n$"},
      {notReady, {"clrInterposerErrCntSATA", disk}, "interposer error count...The interposer card of disk0 could not be read.\n$"},
      {cut, {"upgradeInterposer", disk, img}, "^The interposer card of " + disk + " could not be read.\n\n$"},
      {list, {"upgradeInterposer", disk, img}, "^The interposer card of " + disk + " could not be read.\n\n$"},
      {list, {"upgradeInterposerBootloader", disk, img}, "^The interposer card of " + disk + " could not be read.\n\n\nPlease power-cycle"},
      {list, {"clrInterposerErrCntSATA", disk}, "interposer error count...The interposer card of disk0 could not be read.\n$"},
      {list, {"getInterposerErrCntSATA", disk}, "\n   0  The interposer card of disk0 could not be read.\n$"},
      {list, {"getInterposerPhySetting", disk}, "\n   0 The interposer card of disk0 could not be read.\n$"},
      {list, {"getInterposerPhySettingSATA", disk}, "\n   0 The interposer card of disk0 could not be read.\n$"},
      {list, {"setInterposerPhySetting", disk, "12", "5", "2"}, "Apply setting for disk 0...The interposer card of disk0 could not be read.\n$"},
      {list, {"getInterposerInfo", yol_}, "\n\\[Disk0\\]\nThe interposer card could not be read.\n\\[Disk1\\]\nUnknown.\n"},
      {list, {"fwupdate", disk, img}, "\nThe interposer card of " + disk + " could not be read.\n"},
      {deferred, {"fwupdate", disk, img}, "\nThe interposer card of " + disk + " could not be read.\n"},
      {deferred, {"clrInterposerErrCntSATA", disk}, "interposer error count...The interposer card of disk0 could not be read.\n$"},
      {transport, {"fwupdate", yol_ + ".disk0-3", img},
       "\nThe interposer card of " + disk + " could not be read.\n(.|\n)*\nUpdate " + yol_ + ".disk3 firmware is done.\n\\.{5}$"},
  };
  // This snapshot of d2's state is compared after all the cases, so any write that reached the
  // disk shows up as a difference.
  std::string before = kivemu({"state", "d2"}).out;
  std::string log = (dir_ / "commands.log").string();
  // KIV_EMU_LOG makes the later runs record their commands into commands.log, which is scanned
  // after the loop.
  env_ = "KIV_EMU_LOG=" + quote(log) + " ";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault.name) + ": " + c.args[0]);
    std::vector<std::string> add = {"fault", "add", "d2"};
    add.insert(add.end(), c.fault.args.begin(), c.fault.args.end());
    ASSERT_EQ(emu(add), 0);
    // Every case must exit 13. This includes the disk0-3 fwupdate, whose disk3 update still
    // completes after disk0 fails.
    expectRun({c.args, 13, c.expect.c_str()});
  }
  EXPECT_EQ(kivemu({"state", "d2"}).out, before) << "a command reached the disk";
  std::ifstream in(log);
  std::string line, written;
  int cardReads = 0;
  while (std::getline(in, line)) {
    // Only commands sent to d2 count. Opcode 4d is LOG SENSE (a card read) and 3b is WRITE BUFFER.
    if (line.find(" d2 via ") == std::string::npos) continue;
    if (line.find(": [4d ") != std::string::npos) ++cardReads;
    if (line.find(": [3b ") != std::string::npos) written += line + "\n";
  }
  // A nonzero count of card reads proves the log was written at all, so an empty `written` really
  // means that no WRITE BUFFER was sent.
  EXPECT_GT(cardReads, 0) << "the log holds the disk's commands";
  EXPECT_EQ(written, "") << "a WRITE BUFFER reached the disk";
}

// Only a disk that answers that the page is not there (ILLEGAL REQUEST) has
// no card; a card BUSY twice answers the third send and is found.
TEST_F(Interposer, OnlyAnAnswerWithoutThePageMeansNoCard) {
  // "card" is whether the disk should be found to hold a card once the fault has been answered.
  struct Case {
    CardFault fault;
    bool card;
  } cases[] = {
      {{"page not there", {"check-condition", "--opcode", "0x4d", "--key", "5", "--asc", "0x24", "--count", "1"}}, false},
      {{"busy twice", {"busy", "--opcode", "0x4d", "--count", "2"}}, true},
  };
  std::string disk = yol_ + ".disk0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault.name);
    for (const char* command : {"clrInterposerErrCntSATA", "getInterposerErrCntSATA"}) {
      // Clearing before each command lets each of the two commands meet the fault fresh, instead
      // of finding it already used up by the first command.
      ASSERT_EQ(emu({"fault", "clear"}), 0);
      std::vector<std::string> add = {"fault", "add", "d2"};
      add.insert(add.end(), c.fault.args.begin(), c.fault.args.end());
      ASSERT_EQ(emu(add), 0);
      CliRun r = run({command, disk});
      EXPECT_EQ(r.status, 0) << r.out;
      // A card is found exactly when the "no supported interposer card" line is absent.
      EXPECT_EQ(r.out.find("has no supported interposer card installed.") == std::string::npos, c.card) << r.out;
      // Neither fault may be reported as a failed read: an ILLEGAL REQUEST means there is no card,
      // and two BUSY answers are overcome by retrying.
      EXPECT_EQ(r.out.find("could not be read"), std::string::npos) << r.out;
    }
  }
}

class InterposerUpgrade : public Interposer {
 protected:
  // Writes the image to card.img anew on each call, as size bytes of 0x5a, and returns its path.
  std::string image(size_t size) {
    std::string path = (dir_ / "card.img").string();
    std::ofstream(path, std::ios::binary) << std::string(size, '\x5a');
    return path;
  }
};

TEST_F(InterposerUpgrade, FirmwareIsDownloadedThenTheCardReset) {
  // Slot 1 of disk0-1 is reached by no SIM, so the range exits 5 even though disk 0's download
  // succeeds.
  CliRun r = run({"upgradeInterposer", yol_ + ".disk0-1", image(10000)});
  // Slot 1 is reached by no SIM.
  EXPECT_EQ(r.status, 5) << r.out;
  // The progress steps fit 4096-byte pieces of the 10,000-byte image: 4096/10000 truncates to 40%,
  // 8192/10000 truncates to 81%, and the last piece reaches 100%.
  EXPECT_NE(r.out.find("\nUpdating " + yol_ + ".disk0 interposer card firmware: \n00%\b\b\b40%\b\b\b81%\b\b\b100%...done.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(yol_ + ".disk1 is not valid\n"), std::string::npos);
  CliRun one = run({"upgradeInterposer", yol_ + ".disk0", image(10000)});
  EXPECT_EQ(one.status, 0) << one.out;
  // Only a download that completes is followed by the card reset.
  EXPECT_TRUE(one.out.ends_with("\nResetting " + yol_ + ".disk0...done\n")) << one.out;
}

TEST_F(InterposerUpgrade, AFailedDownloadIsNotResetAndFailsTheCommand) {
  std::string rig = sourceDir() + "/rigs/demo.json";
  std::ifstream in(rig);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fail offset is inserted into the card's entry of the demo rig, in front of its interposer
  // key, and that edited rig replaces the loaded one.
  size_t at = text.find("\"interposer\": \"LSI SS2530\"");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, "\"interposerFailOffset\": 4096, ");
  useRig(text);
  CliRun r = run({"upgradeInterposer", yol_ + ".disk0", image(10000)});
  // The command's -1 becomes 255 as an exit status.
  EXPECT_EQ(r.status, 255) << r.out;  // -1
  EXPECT_NE(r.out.find("...fail. (ret: -1)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Resetting"), std::string::npos) << r.out;
}

// A piece the card reports as moved short (GOOD, 100 of its bytes) fails
// the download like a refused one: no reset.
TEST_F(InterposerUpgrade, AShortPieceFailsTheDownload) {
  // --after 1 lets the first WRITE BUFFER piece through; the second piece then reports GOOD with
  // only 100 bytes moved.
  ASSERT_EQ(emu({"fault", "add", "d2", "short-transfer", "--opcode", "0x3b", "--after", "1", "--bytes", "100"}), 0);
  CliRun r = run({"upgradeInterposer", yol_ + ".disk0", image(10000)});
  EXPECT_EQ(r.status, 255) << r.out;  // -1
  EXPECT_NE(r.out.find("...fail. (ret: -1)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Resetting"), std::string::npos) << r.out;
}

// A SIM is the wrong FRU kind and is skipped with exit 0. A missing file exits 6, an empty file
// exits 16, and a missing image argument exits 1.
TEST_F(InterposerUpgrade, OtherKindsShortAndEmptyFiles) {
  std::string empty = (dir_ / "empty.img").string();
  std::ofstream(empty).close();
  const ExitCase cases[] = {
      {{"upgradeInterposer", "jbod1.sim0", image(100)}, 0, "^Wrong FRU type for JBOD 1, skip.\n$"},
      {{"upgradeInterposer", "jbod1.disk0", (dir_ / "none").string()}, 6, "^Can not open file \\S+!!!\n$"},
      {{"upgradeInterposer", "jbod1.disk0", empty}, 16, "holds 0 bytes"},
      {{"upgradeInterposer", "jbod1.disk0"}, 1, nullptr},
  };
  for (const ExitCase& c : cases) expectRun(c);
  // The bootloader upgrade on a 2000-byte image ends by asking for a power-cycle instead of
  // resetting the card.
  CliRun boot = run({"upgradeInterposerBootloader", yol_ + ".disk0", image(2000)});
  EXPECT_EQ(boot.status, 0) << boot.out;
  EXPECT_TRUE(boot.out.ends_with("...done.\n\n\nPlease power-cycle each interposer card to take effect.\n"))
      << boot.out;
  EXPECT_EQ(boot.out.find("Resetting"), std::string::npos);
}

}  // namespace
