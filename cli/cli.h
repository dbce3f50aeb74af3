// kiv_cli: one command per process. The first argument picks a handler of
// the command table; its result is the exit status.
#pragma once
#include <memory>

#include "core/api/arg_parsers.h"
#include "core/api/cli_result.h"

// A handler gets the whole argument vector: argv[1] is the keyword.
using CliHandler = int (*)(int argc, char** argv);

struct CliCommand {
  const char* keyword;  // null: no keyword selects the slot
  CliHandler handler;   // null: the command is not part of this build
  // The command changes an enclosure (sends a control request or writes) when
  // it has at least this many arguments (argc); kReads: never.
  int writesFrom;
};
constexpr int kReads = 0;
constexpr int kWrites = 1;

constexpr const char* kCliVersion = "0.98";
constexpr int kCliCommandSlots = 44;
extern const CliCommand g_cmd_table[kCliCommandSlots];

int cliMain(int argc, char** argv);
// Cuts a trailing ".exe" off programPath in place.
void printUsage(char* programPath);
void cliAtExit();

// --- Steps the handlers share ---------------------------------------------------

// Runs discovery (initSES at `level`). A command that changes an enclosure
// is refused (CLI_NUMBERING_UNSURE, the message on standard error) when a
// JBOD number it names may name another enclosure than the user saw
// (refusedForNumbering); a command goes on otherwise (CLI_OK), after a
// warning there while discovery could not identify a device.
[[nodiscard]] int discoverEnclosures(int level = 0);
// The rule where no listing shown holds the number: true (refused, the
// message printed) while discovery could not identify a device that could
// be an enclosure's SIM.
bool refusedWhileNumberingUnsure();
// The warning of the commands that only read, when it applies.
void warnWhileNumberingUnsure();

// The status of a command over several FRUs (a list, a range of disks):
// every FRU is tried and reported, and the first that failed gives the
// status; no later FRU, done or failed, changes it. CLI_OK while none failed.
class FirstFailure {
 public:
  void note(int code) {
    if (status_ == CLI_OK) status_ = code;
  }
  int status() const { return status_; }

 private:
  int status_ = CLI_OK;
};

struct FruListFree {
  void operator()(FruSpec* list) const { freeFruSpecList(list); }
};
struct JbodListFree {
  void operator()(JbodList* list) const { freeJbodList(list); }
};
using FruListPtr = std::unique_ptr<FruSpec, FruListFree>;
using JbodListPtr = std::unique_ptr<JbodList, JbodListFree>;

// A JBOD without a SIM to read it through (getSimMask 0) in a listing: as
// noUsableSim, but a number past the list is reported and passed over:
// "No such JBOD - JBOD<n>" and CLI_OK.
int jbodWithoutSim(int jbod);
// A disk slot that no SIM read in this pass reaches, while `sim`, which the
// enclosure reports installed and which may reach it, could not be read
// (unreadPathSim): says so, as a listing's "[Disk<n>]" block or in the row
// of a disk command, and gives CLI_READ_FAILED.
enum class DiskLine { Listing, Row };
int diskBehindUnreadSim(int disk, int sim, DiskLine form);
// unreadPathSim for the listings that show a value of normal disks only: -1
// also when the SIM the JBOD is read through reports the slot's disk other
// than normal (nothing is shown for it then, read or not).
int unreadNormalDiskSim(int jbod, int mask, int disk);
// Prints "No such FRU - JBOD<n> <name>." with the model's name of the FRU and
// gives CLI_NO_FRU.
int noSuchFru(int jbod, int type, int index);
// Whether the model of that JBOD has FRU type and index (disk indexes are
// limited by the model's disk count, not by the parser's 60).
bool fruExists(int jbod, int type, int index);

// One SIM ("jbodN.simS"): true with jbod and sim set.
bool parseOneSim(const char* text, int& jbod, int& sim);
// The JBOD must have SIMs and the named one among them: CLI_OK, or the
// message and result.
int checkNamedSim(int jbod, int sim);

// A SIM clock's six BCD bytes (year - 2000 first) as "YYYY/MM/DD hh:mm:ss" and a line end.
void printClock(const u8 bcd[6]);

// The public key file of the SSH commands, read whole: null with the message
// printed and the result set when it cannot be read or is empty.
std::unique_ptr<u8[]> loadPublicKey(const char* path, int& size, int& result);
// Writes the SSH server settings with that key to a SIM: the transport result.
int sendPublicKey(int jbod, int sim, const u8* key, int size);

// --- Status output ---------------------------------------------------------------

// One FRU with its data items, read through the given SIM: CLI_READ_FAILED
// when a value reads "NA" because its read failed, else CLI_OK.
int showFru(int jbod, int sim, int type, int index);
// How one data item of a FRU is shown: the SIM it is read through and a
// label put before its value.
struct FruItemView {
  int sim;
  const char* label;
};
using FruItemViewer = FruItemView (*)(int sim, int type, int index, int displayPosition);
// The supported data items of a FRU, one "\t<name>: <label><value>" line
// each, in display order; without a viewer read through `sim`, unlabelled.
// CLI_READ_FAILED when a value printed reads "NA" because its read in the
// last pass failed or came cut short, else CLI_OK.
int printFruItems(int jbod, int sim, int type, int index, FruItemViewer viewer = nullptr);
// Device text made fit for the terminal: control and non-ASCII bytes become blanks.
void printableText(char* text);
// Every JBOD with all its FRUs. A JBOD whose status no SIM gave is named
// and said to be unreadable, and the walk goes on: CLI_READ_FAILED then, or
// when discovery could not identify a device (an enclosure may be missing),
// else CLI_OK.
int showAll();
// The end of a listing of every JBOD: CLI_OK, or, when discovery could not
// identify a device that could be an enclosure's SIM, a line saying an
// enclosure may be missing and CLI_READ_FAILED.
int listingComplete();
// The result of a listing (show, getdiskinfo, getdisklinkspeed, finddisk,
// getInterposerInfo) that printed what discovery recorded: CLI_READ_FAILED
// when the pass left devices out, for want of table room or because two
// enclosures reported one serial (it warned of them on standard error),
// else `result`.
int listingResult(int result);
// The disk information blocks of one JBOD, or of every JBOD of an enclosure
// number: CLI_READ_FAILED for a JBOD whose status no SIM gave (jbodWithoutSim),
// for a normal disk behind a SIM that could not be read (diskBehindUnreadSim),
// or when a disk's value reads "NA" because the last pass did not read it
// whole, else CLI_OK.
int showDiskInfo(int jbod);
int showDiskInfoByEnclosure(int enclosureNumber);
// The link speed of every disk slot, or with check "0" when every slot holds a
// normal disk at that speed code, else "1". CLI_READ_FAILED for a JBOD whose
// status no SIM gave, and for a normal disk behind a SIM that could not be
// read (diskBehindUnreadSim; with check only when the slots read leave the
// answer open, which is then not printed), else CLI_OK.
int showDiskLinkSpeed(int jbod, int check, int speed);

// --- Handlers ----------------------------------------------------------------------

int main_debug(int argc, char** argv);
int main_system_rescan(int argc, char** argv);
int main_show(int argc, char** argv);
int main_show_serial_no(int argc, char** argv);
int main_show_part_no(int argc, char** argv);
int main_get_disk_info(int argc, char** argv);
int main_find_disk(int argc, char** argv);
int main_get_disk_link_speed(int argc, char** argv);
int main_syslog(int argc, char** argv);
int main_clear_syslog(int argc, char** argv);
int main_dump_syslog(int argc, char** argv);
int main_phy_err_cnt(int argc, char** argv);
int main_clear_phy_err_cnt(int argc, char** argv);
int main_indicator_on(int argc, char** argv);
int main_indicator_off(int argc, char** argv);
int main_enable(int argc, char** argv);
int main_disable(int argc, char** argv);
int main_remove(int argc, char** argv);
int main_date(int argc, char** argv);
int main_nickname(int argc, char** argv);
int main_set_sas_address(int argc, char** argv);
int main_set_serial_no(int argc, char** argv);
int main_set_mirq_system_sn(int argc, char** argv);
int main_set_mirq_system_pn(int argc, char** argv);
int main_set_fru_revision(int argc, char** argv);
int main_dump_fru_data(int argc, char** argv);
int main_check_fru_data(int argc, char** argv);
// Reads every listed page of every SIM, pass after pass; argv[2] the delay in ms.
int main_test_ses(int argc, char** argv);

int main_fw_update(int argc, char** argv);
int main_fw_update_dev(int argc, char** argv);
int main_set_ssh_public_key(int argc, char** argv);
int main_clr_ssh_public_key(int argc, char** argv);

// The interposer version texts of every disk slot of a JBOD: CLI_OK, or
// CLI_READ_FAILED when a disk's card could not be read.
int showInterposerInfo(int jbod);
// mode 0 downloads firmware and resets the cards; mode 1 the bootloader.
int upgradeInterposerImage(int argc, char** argv, int mode);
int main_get_interposer_info(int argc, char** argv);
int main_upgrade_interposer(int argc, char** argv);
int main_upgrade_interposer_bootloader(int argc, char** argv);
int main_get_sas_disk_err_cnt(int argc, char** argv);
int main_get_interposer_err_cnt_sata(int argc, char** argv);
int main_clr_interposer_err_cnt_sata(int argc, char** argv);
int main_get_interposer_phy_setting(int argc, char** argv);
int main_set_interposer_phy_setting(int argc, char** argv);
int main_get_interposer_phy_setting_sata(int argc, char** argv);
int main_set_interposer_phy_setting_sata(int argc, char** argv);
