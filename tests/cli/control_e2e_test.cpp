// The commands that change an enclosure, run as a user runs them: each
// request in one kiv_cli process, its effect read back by the next process
// from the emulated enclosure.
#include "tests/cli/cli_process.h"

namespace {

using namespace clitest;

class ControlCli : public Cli {
 protected:
  void SetUp() override {
    Cli::SetUp();
    std::string jbods = run({"show", "jbod"}).out;
    plv_ = "jbod" + std::to_string(jbodOf(jbods, "PLV60A1000123"));
    yol_ = "jbod" + std::to_string(jbodOf(jbods, "YOL24B0007"));
  }
  // A rig of the console tests' own, the JBOD numbers read again.
  void useOwnRig(const std::string& json) {
    useRig(json);
    plv_ = "jbod0";
  }
  CliRun emuOut(const std::vector<std::string>& args) { return run(args, KIVEMU_PATH); }
  // The last page a SIM received through SEND DIAGNOSTIC, as hex digits.
  std::string lastSent(const std::string& sim) {
    std::smatch m;
    std::string state = emuOut({"state", sim}).out;
    return std::regex_search(state, m, std::regex("\"lastSentBytes\": \"([0-9a-f]*)\"")) ? m[1].str() : "";
  }
  // sg_ses's reading of the control page a SIM received, with its
  // configuration page (the control page has the status page's layout).
  std::string decodedControlPage(const std::string& sim) {
    std::string hex = emuOut({"diag", sim, "1"}).out, sent = lastSent(sim);
    for (size_t i = 0; i < sent.size(); i += 2) hex += sent.substr(i, 2) + (i % 32 == 30 ? "\n" : " ");
    std::ofstream(dir_ / "control.hex") << hex << "\n";
    std::string cmd = "sg_ses --inhex=" + quote((dir_ / "control.hex").string()) + " --status --page=es 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      char buf[512];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      EXPECT_EQ(::pclose(p), 0) << out;
    }
    return out;
  }
  std::string statusOf(const std::string& fru) {
    std::smatch m;
    std::string out = run({"show", fru}).out;
    return std::regex_search(out, m, std::regex("\tStatus: ([^\n]*)\n")) ? m[1].str() : out;
  }
  void expectRuns(const std::vector<ExitCase>& cases) {
    for (const ExitCase& c : cases) expectRun(c);
  }

  std::string plv_, yol_;
};

TEST_F(ControlCli, IndicatorOnTwiceGivesDoneThenAlready) {
  std::string disk = plv_ + ".disk0";
  expectRuns({
      {{"indicator_on", disk}, 0, "^The Indicator for JBOD\\d+ Disk 0 has been turned on\\.\n$"},
      {{"indicator_on", disk}, 12, "^The Indicator for JBOD\\d+ Disk 0 is already on\\.\n$"},
      {{"indicator_off", disk}, 0, "^The Indicator for JBOD\\d+ Disk 0 has been turned off\\.\n$"},
      // The JBOD form: the enclosure's own LED, without a message.
      {{"indicator_on", plv_}, 0, "^$"},
      {{"indicator_on", plv_ + "," + yol_}, 12, "^$"},
      {{"indicator_off", plv_}, 0, "^$"},
      // A fan has no locator: the walk goes on and ends with the fan's code.
      {{"indicator_on", yol_ + ".fan0," + yol_ + ".disk0"}, 10,
       "^JBOD\\d+ [^\n]*Fan 0 is not supported the identicated function\\.\n"
       "The Indicator for JBOD\\d+ Disk 0 has been turned on\\.\n$"},
      {{"indicator_on", plv_ + ".disk2"}, 11, "^The status for JBOD\\d+ Disk 2 is not OK\\.\n$"},
      // Two that fail: the first one's code, the later one's line.
      {{"indicator_on", yol_ + ".fan0," + plv_ + ".disk2"}, 10,
       "^JBOD\\d+ [^\n]*Fan 0 is not supported the identicated function\\.\n"
       "The status for JBOD\\d+ Disk 2 is not OK\\.\n$"},
      {{"indicator_on", "jbod9.disk0," + plv_ + ".disk0"}, 2, "^No such JBOD - JBOD9\\.\n$"},
  });
}

// The locator request keeps the pending remove request and the other way
// round, as sg_ses reads the page the enclosure received.
TEST_F(ControlCli, ARequestChangesOnlyWhatItAsksFor) {
  std::string disk = plv_ + ".disk0";
  ASSERT_EQ(run({"remove", disk}).status, 0);
  ASSERT_EQ(run({"indicator_on", disk}).status, 0);
  std::string decoded = decodedControlPage("plv0.sim0");
  // Device slot 0 follows the overall descriptor of the first type.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(decoded, m, std::regex("Element 0 descriptor:\n([\\s\\S]*?)Element 1 descriptor"))) << decoded;
  EXPECT_NE(m[1].str().find("RMV=1, Ident=1"), std::string::npos) << m[1];
  EXPECT_NE(m[1].str().find("Device off=0"), std::string::npos) << m[1];
  expectRuns({
      {{"remove", disk}, 0, "^JBOD\\d+ Disk 0 is already removed\\.\n$"},
      {{"indicator_on", disk}, 12, nullptr},
  });
  ASSERT_EQ(run({"indicator_off", disk}).status, 0);
  decoded = decodedControlPage("plv0.sim0");
  ASSERT_TRUE(std::regex_search(decoded, m, std::regex("Element 0 descriptor:\n([\\s\\S]*?)Element 1 descriptor"))) << decoded;
  EXPECT_NE(m[1].str().find("RMV=1, Ident=0"), std::string::npos) << m[1];
}

// A disabled disk reads failed ("Disable"), and enable switches it back on.
TEST_F(ControlCli, DisableThenEnableADisk) {
  std::string disk = plv_ + ".disk1";
  ASSERT_EQ(statusOf(disk), "Normal");
  expectRuns({
      {{"disable", disk}, 0, "^Disable JBOD\\d+ Disk 1 is done\\.\n$"},
      {{"disable", disk}, 0, "^JBOD\\d+ Disk 1 is already disabled\\.\n$"},
      {{"indicator_on", disk}, 11, "^The status for JBOD\\d+ Disk 1 is not OK\\.\n$"},
  });
  EXPECT_EQ(statusOf(disk), "Disable");
  expectRuns({
      {{"enable", disk}, 0, "^Enable JBOD\\d+ Disk 1 is done\\.\n$"},
      {{"enable", disk}, 0, "^JBOD\\d+ Disk 1 is already enabled\\.\n$"},
      {{"enable", plv_ + ".fan0"}, 10, "^JBOD\\d+ [^\n]*Fan 0 is not supported the enable function\\.\n$"},
      {{"disable", plv_ + ".disk70"}, 1, nullptr},
  });
  EXPECT_EQ(statusOf(disk), "Normal");
}

// Slots 38 and 39 of a 60-slot enclosure share their enable request's
// element numbers with the SIMs: they take the enclosure control page.
TEST_F(ControlCli, Slot38IsDisabledWithoutShuttingASimDown) {
  useOwnRig(R"({ "ports": 1, "enclosures": [ { "id": "e", "model": "plv", "serial": "PLV38",
    "logicalId": "500a0b8c44a01000",
    "sims": [ { "port": 0, "path": 0, "target": 8, "sasAddress": "500a0b8c44a0103e", "revision": "0112",
                "platformRevision": 112 },
              { "port": 0, "path": 0, "target": 9, "sasAddress": "500a0b8c44a0107e", "revision": "0112",
                "platformRevision": 112 } ] } ],
    "disks": [ { "id": "d38", "vendor": "SEAGATE", "product": "ST8000NM0075", "revision": "E004",
      "serial": "ZA38", "naa": "5000c500a1b2c338", "blocks": 1000000, "enclosure": "e", "slot": 38,
      "paths": [ { "port": 0, "path": 0, "target": 20, "sasAddress": "5000c500a1b2c339" } ] } ] })");
  expectRuns({{{"disable", "jbod0.disk38"}, 0, "^Disable JBOD0 Disk 38 is done\\.\n$"}});
  EXPECT_EQ(lastSent("e.sim0").substr(0, 2), "02") << "the enclosure control page, not 0x1B";
  EXPECT_EQ(lastSent("e.sim0").substr(2, 2), "08") << "a DISABLE request";
  EXPECT_EQ(statusOf("jbod0.disk38"), "Disable");
  EXPECT_EQ(statusOf("jbod0.sim0"), "Normal");
  EXPECT_EQ(statusOf("jbod0.sim1"), "Normal");
  expectRuns({{{"enable", "jbod0.disk38"}, 0, "^Enable JBOD0 Disk 38 is done\\.\n$"}});
  EXPECT_EQ(lastSent("e.sim0").substr(0, 4), "0208") << "enabling is a DISABLE request too";
  EXPECT_EQ(statusOf("jbod0.disk38"), "Normal");
}

// Enabling slot 38 of the demo rig's PLV enclosure (empty, so it reads
// disabled) is the page-2 DISABLE request with DISABLE clear: 0x08 in page
// byte 1 as in every DISABLE request, and the slot's element selected alone.
TEST_F(ControlCli, EnablingSlot38OfTheDemoRigCarriesTheDisableHeader) {
  ASSERT_EQ(plv_, "jbod0");
  expectRuns({{{"enable", "jbod0.disk38"}, 0, "^Enable JBOD0 Disk 38 is done\\.\n$"}});
  std::string sent = lastSent("plv0.sim0");
  ASSERT_EQ(sent.size(), 2u * 696) << sent;
  EXPECT_EQ(sent.substr(0, 8), "020802b4");
  EXPECT_EQ(sent.substr(2 * 4 * (3 + 38), 8), "80000000") << "slot 38 selected, DISABLE clear";
}

// A SIM shut down through its peer answers nothing until the peer enables it
// again; the last SIM present is never shut down.
TEST_F(ControlCli, SimShutdownAndRestart) {
  expectRuns({
      {{"disable", plv_ + ".sim1"}, 0, "^Disable JBOD\\d+ SIM 1 is done\\.\n$"},
      {{"date", plv_ + ".sim1"}, 4, "^No such FRU - JBOD\\d+ SIM 1\\.\n$"},
      {{"disable", plv_ + ".sim0"}, 14, "^JBOD\\d+ SIM 0 is the only SIM present: it is not shut down\\.\n$"},
      {{"setMIRQSystemSN", plv_, "ABCDE12345"}, 2,
       "^JBOD \\d+'s both SIM should be connect\\. Missing SIM:  SIM1\n$"},
  });
  EXPECT_EQ(statusOf(plv_ + ".sim1"), "Failed");
  expectRuns({
      {{"enable", plv_ + ".sim1"}, 0, "^Enable JBOD\\d+ SIM 1 is done\\.\n$"},
      {{"date", plv_ + ".sim1"}, 0, "^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\n$"},
  });
  EXPECT_EQ(statusOf(plv_ + ".sim1"), "Normal");
}

// Requests that cannot be sent or that the enclosure refuses end with a
// non-zero status and never say "done".
TEST_F(ControlCli, ARequestNotTakenIsReported) {
  expectRuns({{{"remove", plv_ + ".sim0"}, 10, "^JBOD\\d+ SIM 0 is not supported the remove function\\.\n$"}});
  ASSERT_EQ(emu({"fault", "add", "plv0.sim0", "check-condition", "--opcode", "0x1d", "--page", "2", "--key", "5",
                 "--asc", "0x26"}), 0);
  expectRuns({
      {{"indicator_on", plv_ + ".disk0"}, 14,
       "^The enclosure refused the indicator request for JBOD\\d+ Disk 0\\.\n$"},
      // The LED stayed off: the next request is taken.
      {{"indicator_on", plv_ + ".disk0"}, 0, "has been turned on"},
  });
  // Another rig, without the state of the one before (which it would set
  // aside with a warning).
  rig_ = sourceDir() + "/rigs/models/plv_isim.json";
  std::filesystem::remove(dir_ / "emu.state");
  ASSERT_EQ(run({"show", "jbod"}).status, 0);  // the other rig's numbers, listed
  expectRuns({
      {{"indicator_on", "jbod0"}, 10, "^$"},
      {{"indicator_on", "jbod0.ps0"}, 4, "^No such FRU - JBOD0 [^\n]*\\.\n$"},
  });
}

TEST_F(ControlCli, DateIsSetAndShown) {
  // The yol SIMs send the long header of their revision.
  expectRuns({
      {{"date", yol_ + ".sim1", "2030/01/02", "03:04:05"}, 0,
       "^The time and date for jbod\\d+\\.sim1 has been set\\.\n$"},
      {{"date", yol_ + ".sim0"}, 0, "^2030/01/02 03:04:0\\d\n$"},
      {{"date", yol_ + ".sim0", "2030/01/02"}, 1, nullptr},
      {{"date", yol_ + ".sim0", "2030/13/02", "03:04:05"}, 1, nullptr},
      {{"date", yol_ + ".sim0", "2030/01/02", "24:00:00"}, 1, nullptr},
      {{"date", yol_}, 1, nullptr},
      {{"date", "jbod9.sim0"}, 2, "^No such JBOD - JBOD9\n$"},
  });
}

// On the rig with every model a clock set through SIM 1 (the marlo's sends
// the short header) reads as set through SIM 0, on every model kiv_cli
// registers. The osric, which the yol row takes by its product name, keeps
// its clock elsewhere in its configuration page: the six bytes the yol row
// reads there are no date, so the read fails with 13, while setting the
// clock works as on the others.
TEST_F(ControlCli, DateOnEveryModelOfTheAllModelsRig) {
  rig_ = sourceDir() + "/rigs/all-models.json";
  const std::string jbods = run({"show", "jbod"}).out;
  const struct {
    const char* model;
    const char* serial;
    bool reads;
  } models[] = {
      {"plv", "PLV2026000100", true},  {"plv_isim", "PLISIM000008", true}, {"zas", "ZAS2026000102", true},
      {"marlo", "MRL2026000103", true}, {"yol", "YOL2026000104", true},     {"osric", "OSR2026000105", false},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(m.model);
    int jbod = jbodOf(jbods, m.serial);
    ASSERT_GE(jbod, 0) << jbods;
    std::string sim = "jbod" + std::to_string(jbod) + ".sim";
    expectRuns({
        {{"date", sim + "1", "2031/12/31", "23:59:50"}, 0, "^The time and date for jbod\\d+\\.sim1 has been set\\.\n$"},
        m.reads ? ExitCase{{"date", sim + "0"}, 0, "^2031/12/31 23:59:5\\d\n$"}
                : ExitCase{{"date", sim + "0"}, 13, "^Get jbod\\d+\\.sim0 time error\\.\n$"},
    });
  }
  // The osric took the time: its own clock, at offset 128 of the page.
  std::string page = emuOut({"diag", "osric.sim0", "1"}).out;
  EXPECT_TRUE(std::regex_search(page, std::regex("^([^\n]*\n){8}31 12 31 23 59 5\\d "))) << page;
}

TEST_F(ControlCli, Nickname) {
  std::string name32(32, 'n'), readBack = "^" + name32 + " ";
  expectRuns({
      {{"nickname", plv_}, 0, "^rack1-top +\\S*\n$"},
      {{"nickname", plv_, name32 + "x"}, 16, "^Nickname length too long\\.\n$"},
      {{"nickname", plv_, "tab\there"}, 1, "^Nickname must be printable text\\.\n"},
      {{"nickname", plv_, name32}, 0, "^Set jbod\\d+ nickname\\. ok\\.\n$"},
      {{"nickname", plv_}, 0, readBack.c_str()},
      {{"nickname", plv_ + "," + yol_}, 1, nullptr},
  });
  EXPECT_NE(run({"show", "jbod"}).out.find(name32), std::string::npos);
}

// A new address is checked, written, and taken into use when the SIM restarts.
TEST_F(ControlCli, SasAddress) {
  std::string sim1 = plv_ + ".sim1";
  expectRuns({
      {{"sasaddress", sim1, "0x0000000000000000"}, 1, "^A SAS address must be a non-zero NAA 5 address"},
      {{"sasaddress", sim1, "0x600a0b8c44a0107f"}, 1, "^A SAS address must be a non-zero NAA 5 address"},
      {{"sasaddress", sim1, "0x500A0B8C44A0103E"}, 1, "^0x500A0B8C44A0103E is the SAS address of jbod\\d+\\.sim0\\.\n"},
      {{"sasaddress", sim1, "0x500a0b8c44a0107"}, 1, nullptr},
      {{"sasaddress", sim1, "0x500a0b8c44a010zz"}, 1, nullptr},
      {{"sasaddress", sim1, "0x500a0B8c44a010Af"}, 0,
       "^Write SAS address to jbod\\d+\\.sim1 ok\\.\nPlease reboot jbod\\d+\\.sim1\\.\n$"},
  });
  // The SIM's unit serial number is its SAS address.
  auto vpdSerial = [&] { return emuOut({"inquiry", "plv0.sim1", "0x80", "--raw"}).out; };
  EXPECT_NE(vpdSerial().find("500A0B8C44A0107E"), std::string::npos) << "the old one until the restart";
  ASSERT_EQ(run({"disable", sim1}).status, 0);
  ASSERT_EQ(run({"enable", sim1}).status, 0);
  EXPECT_NE(vpdSerial().find("500A0B8C44A010AF"), std::string::npos) << "the new one after it";
}

TEST_F(ControlCli, SerialNumbers) {
  std::string ps1 = plv_ + ".ps1";
  expectRuns({
      {{"serialno", plv_, "ABCDE12345"}, 15,
       "^Using this method to set System SN is not supported on this JBOD\\.\n$"},
      {{"serialno", ps1, "PSU1SERIAL1234567"}, 0, "^Set jbod\\d+\\.ps1 serial no\\. ok\\.\n$"},
      {{"show_serialno", ps1}, 0, "^PSU1SERIAL1234567"},
      {{"serialno", ps1, "PSU1SERIAL123456"}, 16, "^Serial length error\\(should be 17\\)!\n$"},
      {{"serialno", ps1, "PSU1-SERIAL12345"}, 1, nullptr},
      {{"serialno", plv_ + ".disk0", "X"}, 15,
       "^No such FRU - JBOD\\d+ Disk 0 - or the FRU is not supported the function\\.\n$"},
      {{"setMIRQSystemSN", plv_, "ABCDE1234"}, 16, "^Serial number length must be 10!\n$"},
      {{"setMIRQSystemSN", plv_, "ABCDE-1234"}, 1, nullptr},
      {{"setMIRQSystemSN", plv_, "x", "ABCDE12345"}, 1, "^Target SIM ID format error\\.\n"},
      {{"setMIRQSystemSN", plv_, "2", "ABCDE12345"}, 1, "^Target SIM ID should be 0 or 1\\.\n"},
      {{"setMIRQSystemSN", plv_, "ABCDE12345"}, 0, "^Set ABCDE12345 serial no\\. ok\\.\n$"},
      {{"show_serialno", plv_}, 0, "^ABCDE12345"},
      // The serial names the enclosure: the record of the listing follows its own write.
      {{"setMIRQSystemSN", plv_, "1", "ABCDE67890"}, 0, "^Set ABCDE67890 serial no\\. ok\\.\n$"},
  });
  // Both SIMs read the one midplane record; the enclosure keeps its number.
  CliRun list = run({"show", "jbod"});
  EXPECT_NE(list.out.find("JBOD" + plv_.substr(4) + " ABCDE67890 "), std::string::npos) << list.out;
  EXPECT_EQ(run({"show_serialno", plv_ + ".sim0"}).out.substr(0, 13), "PLVS0A1000451");
}

TEST_F(ControlCli, PartNumberAndRevision) {
  expectRuns({
      {{"setMIRQSystemPN", plv_, std::string(20, 'P')}, 16, "^Part number length must be less than 20!\n$"},
      {{"setMIRQSystemPN", plv_, "PN-05"}, 0, "^Set PN-05 part no\\. ok\\.\n$"},
  });
  // Written through SIM 1, then SIM 0: 11 bytes, the text and zeros.
  EXPECT_EQ(lastSent("plv0.sim0"), "1b000013000100289000000b504e2d3035000000000000");
  EXPECT_EQ(lastSent("plv0.sim1"), lastSent("plv0.sim0"));
  EXPECT_NE(emuOut({"diag", "plv0.sim0", "0x1c"}).out.find("50 4e 2d 30 35"), std::string::npos);
  expectRuns({
      {{"setFruRevision", plv_, "0x1G"}, 1, "^Bad format for revision\\. Input 1-byte hex\\.\n"},
      {{"setFruRevision", plv_, "0X12"}, 1, "^Bad format for revision"},
      {{"setFruRevision", plv_, "0xZZ"}, 1, "^Bad format for revision"},
      {{"setFruRevision", plv_, "0x1"}, 1, "^Bad format for revision"},
      {{"setFruRevision", plv_, "0x123"}, 1, "^Bad format for revision"},
      {{"setFruRevision", plv_, "0", "0x4a"}, 0, "^Set FRU revision to 0x4a ok\\.\n$"},
  });
  EXPECT_EQ(lastSent("plv0.sim0"), "1b00000900010028900100014a");
}

// A SIM pulled out between two commands: the next command's discovery does
// not find it, and its peer reports it not installed. It is shown as such,
// no request to switch it or set its clock is sent to its peer or anywhere
// else, and back in it answers as before (not shut down meanwhile). While
// the SIM is out the enclosure is looked up by its serial: its number
// follows the order in which discovery meets the enclosures.
TEST_F(ControlCli, ASimPulledBetweenTwoCommandsIsShownAbsentAndNotSwitched) {
  EXPECT_EQ(plv_, "jbod0");
  expectRun({{"show", plv_ + ".sim0"}, 0, "^JBOD0 SIM 0:\n\tName: SIM 0\n\tProduct Firmware Version: 0112\n"
                                          "\tStatus: Normal\n"});
  ASSERT_EQ(emu({"fault", "add", "plv0.sim0", "pull"}), 0);
  std::string sim0 = "jbod" + std::to_string(jbodOf(run({"show", "jbod"}).out, "PLV60A1000123")) + ".sim0";
  expectRun({{"show", sim0}, 0, "^JBOD\\d+ SIM 0:\n\tName: SIM 0\n\tProduct Firmware Version:  \n"
                                "\tStatus: Uninstalled\n"});
  std::string log = (dir_ / "commands.log").string();
  env_ = "KIV_EMU_LOG=" + quote(log) + " ";
  expectRuns({
      {{"disable", sim0}, 11, "^The status for JBOD\\d+ SIM 0 is not OK\\.\n$"},
      {{"enable", sim0}, 11, "^The status for JBOD\\d+ SIM 0 is not OK\\.\n$"},
      {{"indicator_on", sim0}, 11, "^The status for JBOD\\d+ SIM 0 is not OK\\.\n$"},
      {{"date", sim0, "2026/01/02", "03:04:05"}, 4, "^No such FRU - JBOD\\d+ SIM 0\\.\n$"},
  });
  std::ifstream in(log);
  std::string line, sent;
  while (std::getline(in, line))
    if (line.find(": [1d ") != std::string::npos) sent += line + "\n";
  EXPECT_EQ(sent, "");  // no SEND DIAGNOSTIC to any device

  ASSERT_EQ(emu({"fault", "clear"}), 0);
  expectRun({{"show", plv_ + ".sim0"}, 0, "^JBOD0 SIM 0:\n\tName: SIM 0\n\tProduct Firmware Version: 0112\n"
                                          "\tStatus: Normal\n"});
  expectRun({{"date", plv_ + ".sim0"}, 0, "^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\n$"});
}

}  // namespace
