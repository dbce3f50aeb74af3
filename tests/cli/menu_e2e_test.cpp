// kiv_cli's menu mode as a process on the demo rig, standard input a script:
// the screens a session walks through, the actions it runs and what a
// console command reads back from the enclosure afterwards. Every session
// ends at the end of its input (or with 99) with status 0, or 21 when a
// change was refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/firmware_image.h"

namespace {

using namespace clitest;

// The demo rig: jbod0 is the plv enclosure "rack1-top" (disks 0 and 1,
// disk 1's locator on), jbod1 the yol enclosure (disks 0 and 3).
const std::string kMainScreen =
    "=========================\nMain menu (version: 0.98)\n=========================\n"
    "0. rack1-top PLV SIM \n1. JBOD_YOL24B0007 Storage \n98. Rescan\n99. Quit\nSelect: ";

// The ways down to one FRU screen.
const std::string kToPlvDisk0 = "0\n1\n2\n1\n";
const std::string kToPlvSim0 = "0\n1\n1\n1\n";
const std::string kToYolSim0 = "1\n1\n1\n1\n";
const std::string kToYolDisk3 = "1\n1\n2\n4\n";
const std::vector<std::string> kPlvDisk0Titles = {"Main menu (version: 0.98)", "JBOD menu", "SES menu",
                                                  "Disk menu", "Disk 0 menu"};
const std::vector<std::string> kSimTitles = {"Main menu (version: 0.98)", "JBOD menu", "SES menu",
                                             "SIM menu", "SIM 0 menu"};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> times(int n, const std::string& title) {
  return std::vector<std::string>(size_t(n), title);
}

struct Session {
  const char* name;
  std::string input;  // %IMG%, %BACK%, %KEY% stand for files of the case
  std::vector<std::string> titles;  // the screens in the order drawn
  std::vector<std::string> expect;  // regular expressions the output holds
  int invalid;                      // "Invalid select" lines
  std::vector<std::string> check;   // a kiv_cli command run afterwards, or none
  std::string checkExpect;          // a regular expression its output holds
  bool piped = false;               // standard input a pipe rather than a file
  std::string checkProgram = KIV_CLI_PATH;  // or KIVEMU_PATH
};

std::string replaced(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Menu : public Cli {
 protected:
  std::string file(const std::string& name) { return (dir_ / name).string(); }

  // An image whose header names its revision, as SIM and disk images do.
  std::string image(const std::string& name, size_t size, const std::string& revision) {
    return kivtest::writeFirmwareImage(file(name), size, revision);
  }

  // The titles of the screens in the order drawn: a line between two equal rules.
  static std::vector<std::string> titles(const std::string& out) {
    std::regex title("(=+)\n([^\n]+)\n\\1\n");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), title); it != std::sregex_iterator(); ++it)
      found.push_back((*it)[2]);
    return found;
  }

  static int count(const std::string& out, const std::string& text) {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  }

  // Runs each session on a fresh enclosure state.
  void runSessions(const std::vector<Session>& sessions) {
    for (const Session& s : sessions) {
      SCOPED_TRACE(s.name);
      fs::remove(dir_ / "emu.state");
      std::string input = replaced(replaced(s.input, "%IMG%", image("sim.img", 10000, "0200")),
                                   "%BACK%", file("back.bin"));
      input = replaced(replaced(input, "%DISKIMG%", image("disk.img", 9000, "E100")), "%KEY%",
                       file("key.pub"));
      CliRun r = runWithInput(input, s.piped);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(titles(r.out), s.titles) << r.out;
      EXPECT_EQ(count(r.out, "Invalid select\n"), s.invalid) << r.out;
      for (const std::string& e : s.expect) {
        EXPECT_TRUE(std::regex_search(r.out, std::regex(e))) << e << "\n" << r.out;
      }
      if (s.check.empty()) continue;
      CliRun after = run(s.check, s.checkProgram);
      EXPECT_TRUE(std::regex_search(after.out, std::regex(s.checkExpect))) << s.checkExpect << "\n" << after.out;
    }
  }
};

TEST_F(Menu, EndOfInputOrQuitEndsTheMainScreen) {
  for (const char* input : {"", "99\n", "99", "99\r\n"}) {
    SCOPED_TRACE(input);
    CliRun r = runWithInput(input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kMainScreen);
  }
}

TEST_F(Menu, Navigation) {
  const std::string main = "Main menu (version: 0.98)";
  runSessions({
      {"down to a disk and back to the main screen", kToPlvDisk0 + "0\n0\n0\n0\n",
       kPlvDisk0Titles + std::vector<std::string>{"Disk menu", "SES menu", "JBOD menu", main},
       {"Disk 0 menu\n=+\n\tName: Disk 0\n(\t[^\n]*\n)*0\\. Back\n1\\. Locator LED On\n2\\. Remove\n"
        "98\\. Rescan\n99\\. Quit\nSelect: ",
        "SES menu\n=+\n(\t[^\n]*\n)*\tSerial No: PLV60A1000123\n(\t[^\n]*\n)*0\\. Back\n"
        "1\\. List SIM \n2\\. List Disk \n3\\. List Fan [^\n]*\n4\\. List Ps [^\n]*\n98\\. Rescan\n",
        "JBOD menu\n=+\n0\\. Back\n1\\. SES 0 \n2\\. SES 1 \n98\\. Rescan\n99\\. Quit\nSelect: "},
       0, {}, ""},
      {"the same through a pipe", kToPlvDisk0 + "0\n0\n0\n0\n",
       kPlvDisk0Titles + std::vector<std::string>{"Disk menu", "SES menu", "JBOD menu", main},
       {}, 0, {}, "", true},
      {"98 redraws the screen", "98\n0\n98\n1\n98\n", {main, main, "JBOD menu", "JBOD menu", "SES menu", "SES menu"},
       {}, 0, {}, ""},
      // The buttons of a FRU screen are read through the SIM chosen on the JBOD screen.
      {"the other enclosure's SIMs through each SIM", kToYolSim0 + "0\n2\n0\n0\n0\n2\n1\n2\n",
       {main, "JBOD menu", "SES menu", "SIM menu", "SIM 0 menu", "SIM menu", "SIM 1 menu", "SIM menu",
        "SES menu", "JBOD menu", "SES menu", "SIM menu", "SIM 1 menu"},
       {"SIM 1 menu\n=+\n(\t[^\n]*\n)*0\\. Back\n1\\. Locator LED On\n98\\. Rescan\n",
        "SES menu\n=+\n\tSAS Address: 50:01:E6:77:00:FE:20:7F\n",
        "SIM 1 menu\n=+\n(\t[^\n]*\n)*0\\. Back\n1\\. Locator LED On\n2\\. Firmware Update\n"
        "3\\. Firmware Download\n4\\. Date\n5\\. Configure SSH Server\n98"},
       0, {}, ""},
  });
}

TEST_F(Menu, AnswersAreReadWhole) {
  const std::string main = "Main menu (version: 0.98)";
  runSessions({
      {"invalid choices keep the screen", "x\n12 \n1a\n5\n\n 0\n7\n-1\n1\n", {main, "JBOD menu", "SES menu"},
       {"Select: Invalid select\nSelect: Invalid select\nSelect: Invalid select\nSelect: Invalid select\n"
        "Select: Invalid select\nSelect: ="},
       7, {}, ""},
      {"a line of blanks is 0", "\t \n0\n", {main, "JBOD menu", main}, {}, 0, {}, ""},
      {"a line longer than the buffer is one answer",
       std::string(5000, '0') + "\n" + std::string(100, '1') + "\n99\n", {main}, {}, 2, {}, ""},
      {"numbers that overflow are invalid", "4294967296\n2147483648\n99999999999\n", {main}, {}, 3, {}, ""},
      // The SES screen of a model with five FRU types lists types 1 to 4: 5 is invalid.
      {"CRLF lines", "0\r\n1\r\n5\r\n2\r\n\r\n99\r\n", {main, "JBOD menu", "SES menu", "Disk menu"}, {}, 2,
       {}, ""},
      {"an invalid choice at the end of input on the FRU screen", kToPlvDisk0 + "9", kPlvDisk0Titles,
       {"Invalid select\nSelect: $"}, 1, {}, ""},
  });
}

TEST_F(Menu, ButtonsActOnTheEnclosure) {
  runSessions({
      {"locator LED of a disk", kToPlvDisk0 + "1\n", kPlvDisk0Titles + times(1, "Disk 0 menu"),
       {"1\\. Locator LED Off\n2\\. Remove\n98\\. Rescan\n99\\. Quit\nSelect: $"}, 0,
       {"indicator_on", "jbod0.disk0"}, "The Indicator for JBOD0 Disk 0 is already on\\."},
      {"removal of a disk", kToPlvDisk0 + "2\n", kPlvDisk0Titles + times(1, "Disk 0 menu"), {}, 0,
       {"remove", "jbod0.disk0"}, "JBOD0 Disk 0 is already removed\\."},
      {"locator LED of a SIM, twice", kToPlvSim0 + "1\n1\n", kSimTitles + times(2, "SIM 0 menu"),
       {"1\\. Locator LED Off\n(.|\n)*1\\. Locator LED On\n2\\. Firmware Update\n3\\. Firmware Download\n"
        "4\\. Date\n98"},
       0, {"indicator_off", "jbod0.sim0"}, "The Indicator for JBOD0 SIM 0 is already off\\."},
      // SIM 1 seen through SIM 0 does not list its date button; the number still runs it.
      {"a button not listed still runs", kToYolSim0 + "0\n2\n4\n",
       kSimTitles + std::vector<std::string>{"SIM menu", "SIM 1 menu"},
       {"SIM 1 menu\n=+\n(\t[^\n]*\n)*0\\. Back\n1\\. Locator LED On\n98\\. Rescan\n99\\. Quit\n"
        "Select: 2026/03/02 09:3\\d:\\d\\d\nSet date\\?\\(yes/no\\) $"},
       0, {}, ""},
      {"a button number above the count", kToPlvDisk0 + "3\n", kPlvDisk0Titles, {}, 1,
       {"indicator_off", "jbod0.disk0"}, "The Indicator for JBOD0 Disk 0 is already off\\."},
  });
}

TEST_F(Menu, FirmwareUpdateAndReadBack) {
  runSessions({
      {"SIM image sent, then read back", kToPlvSim0 + "2\n%IMG%\n\n3\n%BACK%\n\n",
       kSimTitles + times(2, "SIM 0 menu"),
       {"Firmware file name:progress : 00%[^\n]*\n(.|\n)*\nFirmware Update ok!!!\n\n\nPress enter to continue\\.=",
        "Firmware file name:progress : 00%[^\n]*100%\nFirmware Download ok!!!\n\n\nPress enter to continue\\.=",
        "SIM 0 menu\n=+\n(\t[^\n]*\n)*\tProduct Firmware Version: 0200\n"},
       0, {"show", "jbod0.sim1"}, "Product Firmware Version: 0200"},
      {"disk image", kToYolDisk3 + "2\n%DISKIMG%\n\n",
       {"Main menu (version: 0.98)", "JBOD menu", "SES menu", "Disk menu", "Disk 3 menu", "Disk 3 menu"},
       {"\nFirmware Update ok!!!\n\n\nPress enter to continue\\."}, 0, {"getdiskinfo", "jbod1"},
       "Serial Number=X7A0A01BTA1G\nRevision=E100\n"},
      {"no such image file", kToPlvSim0 + "2\n/nonexistent/sim.img\n\n", kSimTitles + times(1, "SIM 0 menu"),
       {"Firmware file name:Can not read file /nonexistent/sim\\.img!!!\n\nFirmware Update failed!!!\n\n\n"
        "Press enter to continue\\.="},
       0,
       {"show", "jbod0.sim0"}, "Product Firmware Version: 0112"},
      {"the input ends at the file name", kToPlvSim0 + "2\n", kSimTitles, {"Firmware file name:$"}, 0,
       {"show", "jbod0.sim0"}, "Product Firmware Version: 0112"},
      // Said on the screen; the menu goes on and ends with 0.
      {"a read-back into a file that cannot be written", kToPlvSim0 + "3\n/dev/full\n\n",
       kSimTitles + times(1, "SIM 0 menu"),
       {"progress : 00%[^\n]*File write faild!!!\n\nFirmware Download failed!!!\n\n\nPress enter to continue\\.="},
       0, {}, ""},
  });
  EXPECT_EQ(fileText(file("back.bin")), fileText(file("sim.img")));
}

TEST_F(Menu, SimClock) {
  const std::string set = kToPlvSim0 + "4\n";
  runSessions({
      {"set after a wrong answer", set + "maybe\nyes\n2027/1/5\n10:20:30\n\n", kSimTitles + times(1, "SIM 0 menu"),
       {"Select: 2026/03/02 09:3\\d:\\d\\d\nSet date\\?\\(yes/no\\) Set date\\?\\(yes/no\\) "
        "New date\\(YYYY/MM/DD\\):New time\\(hh:mm:ss\\):Set jbod0\\.sim0 time ok\\.\n\n\n"
        "Press enter to continue\\.="},
       0, {"date", "jbod0.sim0"}, "^2027/01/05 10:20:3\\d\n"},
      {"typing errors and no",
       set + "yes\n13/1/5\n\n4\nyes\n2027/1/5\n1:2\n\n4\nyes\n2027/13/5\n10:20:30\n\n4\nno\n",
       kSimTitles + times(4, "SIM 0 menu"),
       {"New date\\(YYYY/MM/DD\\):Date format error!!!\n\n\nPress enter to continue\\.=",
        "New time\\(hh:mm:ss\\):Time format error!!!\n\n\nPress enter to continue\\.=",
        "New time\\(hh:mm:ss\\):Date or time format error!!!\n\n\nPress enter to continue\\.=",
        "Set date\\?\\(yes/no\\) =+\nSIM 0 menu"},
       0, {"date", "jbod0.sim0"}, "^2026/03/02 09:3\\d:\\d\\d\n"},
      {"the input ends at the question", set, kSimTitles, {"Set date\\?\\(yes/no\\) $"}, 0, {}, ""},
      {"the input ends at the time", set + "yes\n2027/1/5\n", kSimTitles, {"New time\\(hh:mm:ss\\):$"}, 0,
       {"date", "jbod0.sim0"}, "^2026/03/02"},
  });
}

// On the rig with every model, JBOD5 is the osric, which the yol row takes:
// the six bytes that row reads as its clock are no date, so the Date screen
// says the clock could not be read and asks nothing.
TEST_F(Menu, DateScreenOfAClockThatReadsAsNoDate) {
  rig_ = sourceDir() + "/rigs/all-models.json";
  runSessions({
      {"the osric's clock", "5\n1\n1\n1\n4\n\n", kSimTitles + times(1, "SIM 0 menu"),
       {"\n5\\. osric-rack5 ", "\nSelect: Get jbod5\\.sim0 time error\\.\n\n\nPress enter to continue\\.=+\nSIM 0"},
       0, {}, ""},
  });
}

TEST_F(Menu, SshPublicKey) {
  std::ofstream(file("key.pub")) << "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIMenuTestKey menu@test  \n";
  runSessions({
      {"key sent", kToYolSim0 + "5\n%KEY%\n", kSimTitles,
       {"PublicKey file name:\nSend Public Key Ok!!!\nPlease reboot JBOD to take effect\\.\n\n\n"
        "Press enter to continue\\.$"},
       0, {"state", "yol0.sim0"}, "\"key\": \"7373682d6564323535313920(.|\n)*\"user\": \"zolsmile\"", false,
       KIVEMU_PATH},
      {"no such key file", kToYolSim0 + "5\n/nonexistent/key.pub\n", kSimTitles + times(1, "SIM 0 menu"),
       {"PublicKey file name:Can not read file /nonexistent/key\\.pub!!!\n=+\nSIM 0 menu"}, 0,
       {"state", "yol0.sim0"}, "^(?!(.|\n)*sshConfig)", false, KIVEMU_PATH},
  });
}

// The Brisa model's disks have an enable button (the test build registers
// that model): it disables the disk and then offers to enable it.
TEST_F(Menu, DiskEnableButton) {
  rig_ = sourceDir() + "/rigs/all-models.json";
  CliRun r = runWithInput("4\n1\n2\n1\n1\n", false, KIV_CLI_WITH_WRN_PATH);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(titles(r.out), (std::vector<std::string>{"Main menu (version: 0.98)", "JBOD menu", "SES menu",
                                                     "Disk menu", "Disk 0 menu", "Disk 0 menu"}))
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n4\\. brisa-rack6 Brisa \n"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\tSpeed: 6G\n0\\. Back\n1\\. Disable\n2\\. Locator LED On\n"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\tStatus: Disable\n(.|\n)*0\\. Back\n1\\. Enable\n98\\. Rescan\n")))
      << r.out;
  CliRun after = run({"disable", "jbod4.disk0"}, KIV_CLI_WITH_WRN_PATH);
  EXPECT_NE(after.out.find("JBOD4 Disk 0 is already disabled."), std::string::npos) << after.out;
}

// While a SIM cannot be identified (plv0's first SIM fails every INQUIRY, so
// yol0 is 0 on the main screen and plv0 1), the screens warn, and the
// buttons and the clock act on the enclosure the main screen showed as 1.
TEST_F(Menu, ActionsGoOnForTheEnclosureTheScreenShowedWhileADeviceIsUnidentified) {
  ASSERT_EQ(emu({"fault", "add", "plv0.sim0", "transport-failure", "--opcode", "0x12", "--count", "-1"}), 0);
  // plv0, its SIM 1, its disk 0 and the locator; back to the SIMs, SIM 1 and its date.
  CliRun r = runWithInput("1\n2\n2\n1\n1\n\n0\n0\n1\n2\n4\nyes\n2027/1/5\n10:20:30\n\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(titles(r.out), (std::vector<std::string>{"Main menu (version: 0.98)", "JBOD menu", "SES menu",
                                                     "Disk menu", "Disk 0 menu", "Disk 0 menu", "Disk menu",
                                                     "SES menu", "SIM menu", "SIM 1 menu", "SIM 1 menu"}))
      << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n0\\. JBOD_YOL24B0007 Storage \n1\\. rack1-top PLV SIM \n")))
      << r.out;
  EXPECT_NE(r.out.find("Warning: the device at \\\\.\\scsi0:0:8:0 could not be identified"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Refused"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Set jbod1.sim1 time ok.\n"), std::string::npos) << r.out;
  // The numbers the menu showed are recorded: with the path back, plv0 is
  // JBOD0 again, which a listing has to show before it is changed.
  ASSERT_EQ(emu({"fault", "clear"}), 0);
  EXPECT_EQ(run({"indicator_on", "jbod0.disk0"}).status, 21);
  EXPECT_EQ(run({"show", "jbod"}).status, 0);
  EXPECT_EQ(run({"indicator_on", "jbod0.disk0"}).out, "The Indicator for JBOD0 Disk 0 is already on.\n");
  EXPECT_TRUE(std::regex_search(run({"date", "jbod0.sim1"}).out, std::regex("^2027/01/05 10:20:3")));
}

// The menu acts on what its main screen showed: once a rescan inside the
// menu has taken the enclosure it showed as 0 away (plv0's SIMs vanish at
// the re-enumeration the firmware read-back asks for), the locator button
// on it is refused with a message, nothing is sent, and the menu ends with 21.
TEST_F(Menu, AnActionOnANumberARescanTookAwayIsRefused) {
  for (const char* sim : {"plv0.sim0", "plv0.sim1"}) ASSERT_EQ(emu({"fault", "add", sim, "vanish"}), 0);
  std::string log = file("emu.log");
  env_ = "KIV_EMU_LOG=" + quote(log) + " ";
  // plv0's SIM 0: the read-back, then the locator.
  CliRun r = runWithInput(kToPlvSim0 + "3\n" + file("back.bin") + "\n\n1\n\n");
  EXPECT_EQ(r.status, 21) << r.out;
  EXPECT_EQ(titles(r.out), kSimTitles + times(2, "SIM 0 menu")) << r.out;
  EXPECT_NE(r.out.find("1. Locator LED On\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Select: Refused: No enclosure has the number JBOD0 now; when the enclosures were last "
                       "listed it was PLV60A1000123. Nothing was changed; run `kiv_cli show jbod` to see the "
                       "numbers as they are now.\n\n\nPress enter to continue."),
            std::string::npos)
      << r.out;
  // No control page went out after the read-back.
  std::string sent = fileText(log);
  size_t readBack = sent.find("[3c ");
  ASSERT_NE(readBack, std::string::npos) << sent;
  EXPECT_EQ(sent.find("[1d ", readBack), std::string::npos) << sent;
}

// Two enclosures that report one serial: the main screen shows one of them
// as 0 and warns, its SIM 0 screen one of its SIMs (by the SIM's serial).
// Once a rescan inside the menu has lost that SIM 0 or could not read its
// status, so that the other enclosure fills JBOD0 (at the re-enumeration of
// the firmware read-back, or in the rescan that draws a screen that sends),
// each screen's change goes to the SIM the screen showed, or is refused
// naming the cause, nothing is sent and the menu ends with 21. No other SIM
// is sent a change (a SEND DIAGNOSTIC or a WRITE BUFFER).
TEST_F(Menu, TwoEnclosuresWithOneSerialActOnlyOnTheSimTheScreenShowed) {
  std::ofstream(file("key.pub")) << "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIMenuTestKey menu@test\n";
  const std::string img = image("sim.img", 10000, "0200");
  const std::string toSim0 = kToPlvSim0;  // JBOD0's SIM 0 on either rig
  const std::string readBackThenLocator = toSim0 + "3\n" + file("back.bin") + "\n\n1\n\n";
  // The status of that SIM 0 cannot be read once, after `passing` reads: in
  // the rescan before the 7th screen (6) or the 8th (7).
  auto statusFailsOnce = [](const char* sim, int passing) {
    return std::vector<std::string>{sim, "transport-failure", "--opcode", "0x1c", "--page", "2",
                                    "--after", std::to_string(passing), "--count", "1"};
  };
  const std::map<std::string, std::string> simOf = {
      {"SA0", "plvA.sim0"}, {"SB0", "plvB.sim0"}, {"YA0", "yolA.sim0"}, {"YB0", "yolB.sim0"}};
  const struct {
    const char* name;
    const char* rig;     // plvA and plvB, or yolA and yolB
    const char* serial;  // the one both report
    std::vector<std::string> fault;
    std::string input;
    bool refused;
  } cases[] = {
      {"plvB's SIM 0 vanishes, then the locator", "twin_serial", "PLVTWIN0001", {"plvB.sim0", "vanish"},
       readBackThenLocator, false},
      {"plvA's SIM 0 vanishes, then the locator", "twin_serial", "PLVTWIN0001", {"plvA.sim0", "vanish"},
       readBackThenLocator, true},
      {"locator", "twin_serial", "PLVTWIN0001", statusFailsOnce("plvA.sim0", 6), toSim0 + "1\n\n", true},
      {"firmware update", "twin_serial", "PLVTWIN0001", statusFailsOnce("plvA.sim0", 7),
       toSim0 + "2\n" + img + "\n\n", true},
      {"date", "twin_serial", "PLVTWIN0001", statusFailsOnce("plvA.sim0", 7),
       toSim0 + "4\nyes\n2027/1/5\n10:20:30\n\n", true},
      {"SSH key", "twin_serial_yol", "YOLTWIN0001", statusFailsOnce("yolA.sim0", 7),
       toSim0 + "5\n" + file("key.pub") + "\n\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig_ = sourceDir() + "/tests/rigs/" + c.rig + ".json";
    std::string log = file("emu.log");
    fs::remove(log);
    env_.clear();
    ASSERT_EQ(emu({"reset"}), 0);
    std::vector<std::string> add = {"fault", "add"};
    add.insert(add.end(), c.fault.begin(), c.fault.end());
    ASSERT_EQ(emu(add), 0);
    env_ = "KIV_EMU_LOG=" + quote(log) + " ";
    CliRun r = runWithInput(c.input);
    EXPECT_EQ(r.status, c.refused ? 21 : 0) << r.out;
    EXPECT_NE(r.out.find("Warning: 2 enclosures report the serial " + std::string(c.serial) + "."),
              std::string::npos)
        << r.out;
    std::smatch shown;
    ASSERT_TRUE(std::regex_search(r.out, shown,
                                  std::regex("SIM 0 menu\n=+\n(\t[^\n]*\n)*?\tSerial No: ([SY][AB]0)\n")))
        << r.out;
    std::string sent = fileText(log);
    const std::string twin = std::string(c.rig) == "twin_serial" ? "plv" : "yol";
    for (const char* sim : {"A.sim0", "A.sim1", "B.sim0", "B.sim1"}) {
      std::regex changed(" " + twin + sim + " via [^\n]*: \\[(1d|3b) ");
      EXPECT_EQ(std::regex_search(sent, changed), !c.refused && twin + sim == simOf.at(shown[2])) << sim << "\n" << sent;
    }
    EXPECT_EQ(r.out.find(" 2 enclosures report the serial " + std::string(c.serial) +
                         ". Nothing was changed; run `kiv_cli show jbod` to see the numbers as they are now.\n"
                         "\n\nPress enter to continue.") != std::string::npos,
              c.refused)
        << r.out;
  }
}

// A locator request the enclosure does not take, whatever the fault, is said
// to have failed; the FRU screen that follows still offers to turn the LED on.
TEST_F(Menu, RefusedLocatorRequestSaysItFailed) {
  const std::vector<std::vector<std::string>> faults = {
      {"check-condition"}, {"transport-failure"}, {"busy"}, {"short-transfer", "--bytes", "8"}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault[0]);
    std::vector<std::string> add = {"fault", "add", "plv0.sim0"};
    add.insert(add.end(), fault.begin(), fault.end());
    add.insert(add.end(), {"--opcode", "0x1d", "--page", "2", "--count", "-1"});
    ASSERT_EQ(emu(add), 0);
    CliRun r = runWithInput(kToPlvDisk0 + "1\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(titles(r.out), kPlvDisk0Titles + times(1, "Disk 0 menu")) << r.out;
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("Select: \nLocator LED On failed!!!\n\n=+\nDisk 0 menu\n(.|\n)*1\\. Locator LED On\n")))
        << r.out;
    ASSERT_EQ(emu({"fault", "clear"}), 0);
  }
  EXPECT_EQ(run({"indicator_on", "jbod0.disk0"}).status, 0) << "the locator was still off";
}

}  // namespace
