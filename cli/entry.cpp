// The entry of kiv_cli: the command table, the usage text, the built-in
// keywords and the exit handler.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/api/api.h"
#include "cli.h"
#include "menu.h"
#include "numbering.h"
#include "core/send/raid_layers.h"
#include "core/discovery/discovery.h"
#include "core/discovery/startup.h"
#include "core/fru/fru_types.h"

namespace {

// Highest index of each part as the usage text prints it: jbod[0-63], disk[0-59], fan[0-3],
// ps[0-1]. The range lines print one below the bound as the range start, so <DISKs> shows
// disk[0-58]-[1-59].
constexpr int kJbodMax = 63, kDiskMax = 59, kFanMax = 3, kPsMax = 1;

// Slots 2 and 7: reached by no keyword.
int main_unnamed(int, char**) { return CLI_BAD_ARGS; }

// `date <SIM> <date> <time>` sets the clock, `nickname jbodN <text>` the nickname.
constexpr int kSetsDate = 5;
// Both are argc thresholds kept in a command's writesFrom. cliMain counts the command as writing
// only once argc reaches it, so `nickname jbod0` (argc 3) just shows while `nickname jbod0 text`
// (argc 4) writes, and `date <SIM>` only reads until the date and time make argc 5.
constexpr int kSetsNickname = 4;

// Linear scan of the table in slot order. Entries with a null keyword or handler are skipped, so
// strcmp never sees a null and slots 2 and 7 stay unreachable. The first match wins; null sends
// cliMain to the usage text and CLI_UNKNOWN_COMMAND.
const CliCommand* findCommand(const char* keyword) {
  for (const CliCommand& c : g_cmd_table)
    if (c.keyword && c.handler && std::strcmp(c.keyword, keyword) == 0) return &c;
  return nullptr;
}

// Whether the running command changes an enclosure; a process runs one.
bool s_commandWrites = false;
// The JBOD numbers it names.
std::vector<int> s_namedJbods;

// The JBOD numbers a command names: every item of its FRU list or JBOD list,
// which is argv[2] (argv[3] after fwupdate's "single").
std::vector<int> namedJbods(int argc, char** argv) {
  // argv[1] is the keyword, which cliMain has already required. For `fwupdate single jbod0.sim1
  // img`, argc is 5 and argv[2] is "single", so the list sits at argv[3]; every other command
  // reads argv[2].
  int at = std::strcmp(argv[1], "fwupdate") == 0 && argc > 3 && std::strcmp(argv[2], "single") == 0 ? 3 : 2;
  std::vector<int> jbods;
  // With no list argument the vector is empty, and that empty vector is what the refusal check in
  // discoverEnclosures receives.
  if (argc <= at) return jbods;
  // A FRU list is tried first and a JBOD list only when that fails. Each item adds its JBOD, so
  // two items in one enclosure add it twice, and text that is neither kind leaves the vector
  // empty.
  if (FruListPtr frus{parseFruSpecList(argv[at])}) {
    for (const FruSpec* f = frus.get(); f; f = f->next) jbods.push_back(f->jbod);
  } else if (JbodListPtr list{parseJbodList(argv[at])}) {
    for (const JbodList* j = list.get(); j; j = j->next) jbods.push_back(j->jbod);
  }
  return jbods;
}

// "<lead>: the device at A could not be identified, so the enclosure numbers
// may have shifted<tail>" on standard error, naming every device noted (the
// adapters as such); with only devices their ports list as no enclosure,
// "<lead>: the device at A could not be identified; its port lists it as no
// enclosure, so the enclosure numbers stand."
void printNumberingNote(const char* lead, const char* tail) {
  // Each noted unidentified device goes to one of two groups by whether it is an adapter, keeping
  // index order within each group.
  std::vector<std::string> devices, adapters;
  for (int i = 0; i < unidentifiedDeviceCount(); ++i)
    (unidentifiedIsAdapter(i) ? adapters : devices).push_back(unidentifiedDeviceName(i));
  // For devices A and B and adapter C the text is "the devices at A, B could not be identified and
  // the devices behind C could not be listed"; with C alone it starts at "the devices behind".
  std::string what;
  if (!devices.empty()) what = devices.size() == 1 ? "the device at " : "the devices at ";
  for (size_t i = 0; i < devices.size(); ++i) what += (i ? ", " : "") + devices[i];
  if (!devices.empty()) what += " could not be identified";
  if (!adapters.empty()) what += devices.empty() ? "the devices behind " : " and the devices behind ";
  for (size_t i = 0; i < adapters.size(); ++i) what += (i ? ", " : "") + adapters[i];
  if (!adapters.empty()) what += " could not be listed";
  // Pending standard output is flushed first so the note comes after it instead of overtaking it
  // on a shared console.
  std::fflush(stdout);
  // The numbering is in doubt only when an unidentified device may hold SIMs. Otherwise the second
  // form drops the tail, says the numbers stand, and picks "its" or "their" by whether exactly one
  // non-adapter device was noted.
  if (unidentifiedMayHoldSims())
    std::fprintf(stderr, "%s: %s, so the enclosure numbers may have shifted%s\n", lead, what.c_str(), tail);
  else
    std::fprintf(stderr, "%s: %s; %s, so the enclosure numbers stand.\n", lead, what.c_str(),
                 devices.size() == 1 ? "its port lists it as no enclosure"
                                     : "their ports list them as no enclosures");
}

// "Oct 15 2013": the compiler pads a one-digit day with a blank.
const char* buildDate() {
  // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day. "Oct  5 2013" has a blank at
  // index 4, and moving the sizeof date - 5 bytes from index 5 (terminator included) one place
  // left gives "Oct 5 2013". The array is static, so the pointer outlives the call, and a second
  // call finds '5' at index 4 and changes nothing.
  static char date[] = __DATE__;
  if (date[4] == ' ') std::memmove(date + 4, date + 5, sizeof date - 5);
  return date;
}

// The command lines of the usage text, each with the program name first.
constexpr const char* kUsageLines[] = {
    "Usage: %s - enter menu mode.\n",
    "Usage: %s clrphyerrcnt <SIM> - clear PHY error count.\n",
    "Usage: %s clrsyslog <SIM> - clear System log.\n",
    "Usage: %s date <SIM> [<YEAR>/<MONTH>/<DATE> <HOUR>:<MINUTE>:<SECOND>] - set or show "
    "system time.\n",
    "Usage: %s dumpsyslog <System Log filename> - dump specified system log file.\n",
    "Usage: %s fwupdate <SIM>|single <SIM>|<DISKs> <firmware image> - update a specified FRU "
    "firmware.\n",
    "Usage: %s getdiskinfo jbod[0-%d] - get all disks information in specified JBOD.\n",
    "Usage: %s getdisklinkspeed jbod[0-%d] - get all disks link speed in specified JBOD.\n",
    "Usage: %s getdisklinkspeed jbod[0-%d] -y 0/1/2/3 - check all disks link speed in "
    "specified JBOD. (0/1.5G/3G/6G)\n",
    "Usage: %s help - print these message.\n",
    "Usage: %s indicator_off jbod[0-%d]|<SIMs>|<DISKs> - not indicate a specified FRU "
    "firmware.\n",
    "Usage: %s indicator_on jbod[0-%d]|<SIMs>|<DISKs> - indicate a specified FRU firmware.\n",
    "Usage: %s phyerrcnt <SIM> - show PHY error count.\n",
    "Usage: %s nickname jbod[0-%d] [<Nickname>] - set or show nickname of specified JBOD.\n",
    "Usage: %s show_serialno jbod[0-%d]|<SES FRU>  - show backplane or specified FRU serial "
    "number.\n",
    "Usage: %s show all|jbod|<MULTI-SES FRUs> - show specified JBOD or FRUs.\n",
    "Usage: %s syslog <SIM> [<syslog sequence id> <syslog count>] - show System log.\n",
    "Usage: %s version - print current version\n",
    "Usage: %s getSasDiskErrCnt <DISK> - get SAS Port error count of disk.\n",
    "Usage: %s getInterposerInfo jbod[0-%d] - get SATA information of Interposer on disk.\n",
    "Usage: %s upgradeInterposer <DISK> filename - upgrade interposer's firmware of a disk.\n",
    "Usage: %s upgradeInterposerBootloader <DISK> filename - upgrade interposer's bootloader "
    "of a disk.\n",
    "Usage: %s getInterposerErrCntSATA <DISK> - get SATA Port error count of TQ-disk.\n",
    "Usage: %s clrInterposerErrCntSATA <DISK> - clear SATA Port error count of TQ-disk.\n",
    "Usage: %s getInterposerPhySetting <DISK> - get SAS Port phy setting of TQ-disk.\n",
    "Usage: %s setInterposerPhySetting <DISK> txAll post-emphasis pre-emphasis - set SAS Port "
    "phy setting of TQ-disk.\n",
    "Usage: %s getInterposerPhySettingSATA <DISK> - get SATA Port phy setting of TQ-disk.\n",
    "Usage: %s setInterposerPhySettingSATA <DISK> tx1.5G tx3G tx6G - set SATA Port phy "
    "setting of TQ-disk.\n",
    "Usage: %s setSSHPublicKey <SIM> <public key file> - set public key to controller board.\n",
    "Usage: %s clrSSHPublicKey <SIM> <public key file> - clr public key in controller board.\n",
};

}  // namespace

// Slots 2 and 7 have no keyword: no command line reaches them.
const CliCommand g_cmd_table[kCliCommandSlots] = {
    /* 0 */ {"show", main_show, kReads},
    /* 1 */ {"fwupdate", main_fw_update, kWrites},
    /* 2 */ {nullptr, main_unnamed, kReads},
    /* 3 */ {"indicator_on", main_indicator_on, kWrites},
    /* 4 */ {"indicator_off", main_indicator_off, kWrites},
    /* 5 */ {"disable", main_disable, kWrites},
    /* 6 */ {"enable", main_enable, kWrites},
    /* 7 */ {nullptr, main_unnamed, kReads},
    /* 8 */ {"getdiskinfo", main_get_disk_info, kReads},
    /* 9 */ {"sasaddress", main_set_sas_address, kWrites},
    /* 10 */ {"clrphyerrcnt", main_clear_phy_err_cnt, kWrites},
    /* 11 */ {"date", main_date, kSetsDate},
    /* 12 */ {"clrsyslog", main_clear_syslog, kWrites},
    /* 13 */ {"phyerrcnt", main_phy_err_cnt, kReads},
    /* 14 */ {"syslog", main_syslog, kReads},
    /* 15 */ {"serialno", main_set_serial_no, kWrites},
    /* 16 */ {"nickname", main_nickname, kSetsNickname},
    /* 17 */ {"dumpsyslog", main_dump_syslog, kReads},
    /* 18 */ {"remove", main_remove, kWrites},
    /* 19 */ {"debug", main_debug, kReads},
    /* 20 */ {"show_serialno", main_show_serial_no, kReads},
    /* 21 */ {"finddisk", main_find_disk, kReads},
    /* 22 */ {"fwupdate_dev", main_fw_update_dev, kWrites},  // by address, without discovery
    /* 23 */ {"system_rescan", main_system_rescan, kReads},
    /* 24 */ {"getdisklinkspeed", main_get_disk_link_speed, kReads},
    /* 25 */ {"getInterposerInfo", main_get_interposer_info, kReads},
    /* 26 */ {"upgradeInterposer", main_upgrade_interposer, kWrites},
    /* 27 */ {"getSasDiskErrCnt", main_get_sas_disk_err_cnt, kReads},
    /* 28 */ {"clrInterposerErrCntSATA", main_clr_interposer_err_cnt_sata, kWrites},
    /* 29 */ {"getInterposerErrCntSATA", main_get_interposer_err_cnt_sata, kReads},
    /* 30 */ {"getInterposerPhySetting", main_get_interposer_phy_setting, kReads},
    /* 31 */ {"setInterposerPhySetting", main_set_interposer_phy_setting, kWrites},
    /* 32 */ {"setSSHPublicKey", main_set_ssh_public_key, kWrites},
    /* 33 */ {"clrSSHPublicKey", main_clr_ssh_public_key, kWrites},
    /* 34 */ {"upgradeInterposerBootloader", main_upgrade_interposer_bootloader, kWrites},
    /* 35 */ {"getInterposerPhySettingSATA", main_get_interposer_phy_setting_sata, kReads},
    /* 36 */ {"setInterposerPhySettingSATA", main_set_interposer_phy_setting_sata, kWrites},
    /* 37 */ {"setMIRQSystemSN", main_set_mirq_system_sn, kWrites},
    /* 38 */ {"setMIRQSystemPN", main_set_mirq_system_pn, kWrites},
    /* 39 */ {"show_partno", main_show_part_no, kReads},
    /* 40 */ {"dumpFruData", main_dump_fru_data, kReads},
    /* 41 */ {"setFruRevision", main_set_fru_revision, kWrites},
    /* 42 */ {"checkFruData", main_check_fru_data, kReads},
    /* 43 */ {"testSES", main_test_ses, kReads},
};

// argv[0] is edited in place: a trailing ".exe" is cut, then the name starts after the last slash
// or backslash, so "C:\tools\kiv_cli.exe" prints as "kiv_cli".
void printUsage(char* programPath) {
  size_t len = std::strlen(programPath);
  if (len >= 4 && std::strcmp(programPath + len - 4, ".exe") == 0) programPath[len - 4] = '\0';
  const char* name = programPath;
  for (const char* p = programPath; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;

  // Every line gets the name and kJbodMax; a line without a %d ignores the extra argument.
  for (const char* line : kUsageLines) std::printf(line, name, kJbodMax);
  std::printf("\n\n\n");
  std::printf("<SIM> = jbod[0-%d].sim[0-1]\n", kJbodMax);
  std::printf("<DISK> = jbod[0-%d].disk[0-%d]\n", kJbodMax, kDiskMax);
  std::printf("<FAN> = jbod[0-%d].fan[0-%d]\n", kJbodMax, kFanMax);
  std::printf("<PS> = jbod[0-%d].ps[0-%d]\n", kJbodMax, kPsMax);
  std::printf("\n");
  std::printf("<SIMs> = <SIM>|jbod[0-%d].sim0-1\n", kJbodMax);
  // The range form starts one below the bound and ends at it: disk[0-58]-[1-59].
  std::printf("<DISKs> = <DISK>|jbod[0-%d].disk[0-%d]-[1-%d]\n", kJbodMax, kDiskMax - 1, kDiskMax);
  std::printf("<FANs> = <FAN>|jbod[0-%d].fan[0-%d]-[1-%d]\n", kJbodMax, kFanMax - 1, kFanMax);
  std::printf("<PSs> = <PS>|jbod[0-%d].ps0-1\n", kJbodMax);
  std::printf("\n");
  std::printf("<SES FRU> = <SIM>|<DISK>|<FAN>|<PS>\n");
  std::printf("<SES FRUs> = <SIMs>|<DISKs>|<FANs>|<PSs>\n");
  std::printf("<MULTI-SES FRUs> = <SES FRUs>[,<SES FRUs>....]");
  std::printf("\n");
  std::printf("<YEAR> = [2000-2099]\n<MONTH> = [1-12]\n<DATE> = [1-31]\n");
  std::printf("<HOUR> = [0-23]\n<MINUTE> = [0-59]\n<SECOND> = [0-59]\n");
  std::printf("\n");
  std::printf("<SAS ADDRESS> = 16 hex numbers(start with 0x)\n");
}

// Registered with atexit by cliMain, so it runs whenever the process ends normally, menu mode
// included. closeSES therefore runs here as well as after each table command.
void cliAtExit() {
  uninitLsiStoreLib();
  closeSES();
}

int cliMain(int argc, char** argv) {
  std::atexit(cliAtExit);
  // With no keyword the interactive menu runs, and its result becomes the exit status.
  if (argc < 2) return menu_loop();
  const char* keyword = argv[1];
  // help, version and testStoreLib are answered before the table and never reach discovery;
  // testStoreLib is not listed in the usage text.
  if (std::strcmp(keyword, "help") == 0) {
    printUsage(argv[0]);
    return CLI_OK;
  }
  if (std::strcmp(keyword, "version") == 0) {
    std::printf("%s (Build time: %s %s)\n", kCliVersion, buildDate(), __TIME__);
    return CLI_OK;
  }
  if (std::strcmp(keyword, "testStoreLib") == 0) return testLsiStoreLib();
  const CliCommand* command = findCommand(keyword);
  if (command == nullptr) {
    printUsage(argv[0]);
    return CLI_UNKNOWN_COMMAND;
  }
  // This must be set before the handler runs, because discoverEnclosures, called from inside the
  // handler, reads it. A kReads command never writes; otherwise argc decides. `date jbod0.sim0`
  // (argc 3) is below kSetsDate and only shows the clock, while the full five-word form writes.
  s_commandWrites = command->writesFrom != kReads && argc >= command->writesFrom;
  // The named JBODs are collected only for writing commands, for refusedForNumbering to check.
  if (s_commandWrites) s_namedJbods = namedJbods(argc, argv);
  int result = command->handler(argc, argv);
  // The enclosure session is closed after every handler returns, and bad arguments print the usage
  // after that.
  closeSES();
  if (result == CLI_BAD_ARGS) printUsage(argv[0]);
  return result;
}

// --- Handlers of the entry ---------------------------------------------------------

int main_debug(int argc, char** argv) {
  if (argc < 3) return CLI_BAD_ARGS;
  int level = 0;
  // The level is argv[2] in decimal. The return of parseDecimal is not checked, and the status of
  // discovery becomes the command's result.
  parseDecimal(argv[2], &level);
  return discoverEnclosures(level);
}

int main_system_rescan(int, char**) {
  // Success prints nothing; a failure is reported on standard error after standard output is
  // flushed.
  if (rescanDevices()) return CLI_OK;
  std::fflush(stdout);
  std::fprintf(stderr, "The system did not re-enumerate its devices.\n");
  return CLI_REFUSED;
}

// --- Shared steps ------------------------------------------------------------------

int discoverEnclosures(int level) {
  // Handlers that touch enclosures call this first. A writing command whose named JBODs
  // refusedForNumbering rejects stops here with CLI_NUMBERING_UNSURE before anything is sent; any
  // other command only gets the warning and goes on.
  initSES(level);
  if (s_commandWrites && refusedForNumbering(s_namedJbods)) return CLI_NUMBERING_UNSURE;
  warnWhileNumberingUnsure();
  return CLI_OK;
}

bool refusedWhileNumberingUnsure() {
  // This refuses only when an unidentified device may hold SIMs. The tail turns the note into "...
  // may have shifted and a JBOD number may name another enclosure. Nothing was changed; ...".
  if (!unidentifiedMayHoldSims()) return false;
  printNumberingNote("Refused",
                     " and a JBOD number may name another enclosure. Nothing was changed; try "
                     "again when every path answers.");
  return true;
}

void warnWhileNumberingUnsure() {
  // Any unidentified device gives a warning. With tail "." the doubtful form ends "... may have
  // shifted.", while the other form ends with its own "stand.".
  if (unidentifiedDeviceCount() > 0) printNumberingNote("Warning", ".");
}

int jbodWithoutSim(int jbod) {
  // A JBOD that does not exist counts as nothing to do and gives CLI_OK; any other result of
  // noUsableSim passes through unchanged.
  int result = noUsableSim(jbod);
  return result == CLI_NO_JBOD ? CLI_OK : result;
}

int diskBehindUnreadSim(int disk, int sim, DiskLine form) {
  // For disk 5 behind SIM 1, the Listing form prints "[Disk5]" and then "The disk could not be
  // read: the status of SIM 1 could not be read." The Row form continues a row that already has
  // its prefix, as "disk5 could not be read: ...". Both give CLI_READ_FAILED.
  if (form == DiskLine::Listing) std::printf("[Disk%d]\nThe disk could not be read", disk);
  else std::printf("disk%d could not be read", disk);
  std::printf(": the status of SIM %d could not be read.\n", sim);
  return CLI_READ_FAILED;
}

int unreadNormalDiskSim(int jbod, int mask, int disk) {
  // -1 means there is no unread path to report: either there is no usable SIM, or the disk's
  // status through workingSim is not STATUS_NORMAL. Only for a normal disk is unreadPathSim asked
  // which SIM could not be read.
  if (mask == 0 || cli_getFruStatus(jbod, workingSim(mask), FRU_DISK, disk) != STATUS_NORMAL) return -1;
  return unreadPathSim(jbod, mask, disk);
}

int noSuchFru(int jbod, int type, int index) {
  // The name buffer is zeroed before cli_getFruNameKey fills it; for JBOD 2 the line reads "No
  // such FRU - JBOD2 <name>.".
  char name[64] = {};
  cli_getFruNameKey(jbod, type, index, name);
  std::printf("No such FRU - JBOD%d %s.\n", jbod, name);
  return CLI_NO_FRU;
}

bool fruExists(int jbod, int type, int index) {
  // Negative or too-large values of either index are rejected. The && order means cli_getFruCount
  // is never asked about a type outside getFruTypeCount.
  return type >= 0 && type < getFruTypeCount(jbod) && index >= 0 &&
         index < cli_getFruCount(jbod, type);
}
