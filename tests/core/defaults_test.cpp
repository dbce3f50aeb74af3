// The default slot operations: statuses and summaries, names and
// decorations, command buttons, nickname, supported pages and time.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/send/scsi_commands.h"
#include "core/tables/syslog.h"
#include "defaults_fixture.h"

using namespace defaultstest;

namespace {
// Both helpers return the table's own pointer. The EXPECT_EQ checks that use them compare
// addresses, so the function under test must return the table entry itself.
const char* decorationAt(int entry) { return g_status_decoration[entry]; }
const char* nameAt(int id) { return g_name_table[id]; }
}  // namespace

// --- FRU statuses ---------------------------------------------------------------

TEST_F(DefaultsTest, FruStatusComesFromTheStatusBitsOfEachRecordKind) {
  struct Case {
    int type, index, status;
  };
  // Each record kind appears at least once. Supply 0 is checked against its 0xE3 neighbour bits,
  // and supply 1 is checked without them.
  const Case cases[] = {{FRU_SES, 0, STATUS_CRITICAL}, {FRU_SIM, 1, STATUS_WARNING},
                        {FRU_DISK, 3, STATUS_FAILED},  {FRU_FAN, 1, STATUS_ACCESS_DENIED},
                        {FRU_PS, 0, STATUS_WARNING},   {FRU_PS, 1, STATUS_NORMAL}};
  for (const Case& c : cases) {
    // Neighbouring bits must not leak into the status.
    block(0).disks[3].flags = 0xF1;
    block(0).supplies[0].flags = 0xE3;
    block(0).fans[1].statusAndSpeed = 0xFFFFFFF8u;
    setStatus(0, c.type, c.index, c.status);
    EXPECT_EQ(getFruStatusDefault(jbod, 0, c.type, c.index), c.status)
        << "type " << c.type << " index " << c.index;
  }
}

TEST_F(DefaultsTest, FruStatusIsUninstalledWithoutARecordOrAReadableSim) {
  setStatus(0, FRU_DISK, 0, STATUS_NORMAL);
  // Index kDisks makes recordAt return null, type 5 reaches no getter, and SIM 2 is past the two
  // SIMs; all three give uninstalled.
  EXPECT_EQ(getFruStatusDefault(jbod, 0, FRU_DISK, kDisks), STATUS_UNINSTALLED) << "index beyond the slots";
  EXPECT_EQ(getFruStatusDefault(jbod, 0, 5, 0), STATUS_UNINSTALLED) << "no such type";
  EXPECT_EQ(getFruStatusDefault(jbod, 2, FRU_DISK, 0), STATUS_UNINSTALLED) << "no such SIM";

  // While a SIM rescans, its previous state decides the result: a SIM that was present still shows
  // its old block, and one that was absent shows uninstalled.
  jbod->sim[0].state = SIM_SCANNING;
  jbod->sim[0].prevState = SIM_PRESENT;
  EXPECT_EQ(getFruStatusDefault(jbod, 0, FRU_DISK, 0), STATUS_NORMAL) << "old block still shown";
  jbod->sim[0].prevState = SIM_ABSENT;
  EXPECT_EQ(getFruStatusDefault(jbod, 0, FRU_DISK, 0), STATUS_UNINSTALLED) << "coming back";
  jbod->sim[0].state = SIM_ABSENT;
  EXPECT_EQ(getFruStatusDefault(jbod, 0, FRU_DISK, 0), STATUS_UNINSTALLED);
  jbod->sim[0].state = SIM_PRESENT;
  // A present SIM with a null status block also gives uninstalled.
  jbod->sim[0].status = nullptr;
  EXPECT_EQ(getFruStatusDefault(jbod, 0, FRU_DISK, 0), STATUS_UNINSTALLED) << "no block";
}

TEST_F(DefaultsTest, JbodStatusIsUninstalledWhenLostWhateverItsWordHolds) {
  // JBOD decorations sit at 71 plus the status, so warning gives 73 here and uninstalled gives 72
  // once the JBOD is marked lost.
  jbod->status = STATUS_WARNING;
  EXPECT_EQ(getJbodStatusDefault(jbod), STATUS_WARNING);
  EXPECT_EQ(getJbodImageIconFilenameDefault(jbod), decorationAt(73));
  // SCAN_LOST overrides the stored warning both in the status and in the decoration.
  jbod->scanMark = SCAN_LOST;
  EXPECT_EQ(getJbodStatusDefault(jbod), STATUS_UNINSTALLED);
  EXPECT_EQ(getJbodImageIconFilenameDefault(jbod), decorationAt(72));
}

TEST_F(DefaultsTest, TypeSummaryReadsItsColumnOfTheSummaryWord) {
  // Columns: SES and SIM bits 0-2, disks 3-5, fans 6-8, supplies 9-11.
  block(0).summary = (STATUS_CRITICAL << 0) | (STATUS_WARNING << 3) | (STATUS_FAILED << 6) |
                     (STATUS_UNINSTALLED << 9);
  // SES and SIM both read column 0, so both expect critical. Types past 4 give uninstalled.
  const int expected[] = {STATUS_CRITICAL, STATUS_CRITICAL, STATUS_WARNING, STATUS_FAILED,
                          STATUS_UNINSTALLED};
  for (int type = 0; type < 5; ++type)
    EXPECT_EQ(getFruTypeStatusDefault(jbod, 0, type), expected[type]) << "type " << type;
  EXPECT_EQ(getFruTypeStatusDefault(jbod, 0, 5), STATUS_UNINSTALLED);

  // Disk column in warning: unselected 7 + 16 + 1, selected 11 + 16 + 1.
  EXPECT_EQ(getFruTypeImageIconFileNameDefault(jbod, 0, FRU_DISK), decorationAt(24));
  // The type icon and the unselected icon are the same entry; the selected row starts 4 entries
  // later.
  EXPECT_EQ(getFruUnSelectedImageIconFileNameDefault(jbod, 0, FRU_DISK), decorationAt(24));
  EXPECT_EQ(getFruSelectedImageIconFileNameDefault(jbod, 0, FRU_DISK), decorationAt(28));

  // The disk column still holds warning, yet the enclosure's own uninstalled status wins for every
  // summary.
  setStatus(0, FRU_SES, 0, STATUS_UNINSTALLED);
  EXPECT_EQ(getFruTypeStatusDefault(jbod, 0, FRU_DISK), STATUS_UNINSTALLED)
      << "an uninstalled enclosure hides every summary";
}

// Summaries and JBODs have no access-denied entry: they show the failed one
// (whose picture single FRUs use for access denied too), not uninstalled.
TEST_F(DefaultsTest, AccessDeniedSummaryAndJbodTakeTheFailedDecoration) {
  jbod->status = STATUS_ACCESS_DENIED;
  EXPECT_EQ(getJbodImageIconFilenameDefault(jbod), decorationAt(71 + STATUS_FAILED));
  block(0).summary = STATUS_ACCESS_DENIED << 6;  // the fans: failed is 7 + 8 x 3 + column 2
  EXPECT_EQ(getFruTypeImageIconFileNameDefault(jbod, 0, FRU_FAN), decorationAt(7 + 24 + 2));
  EXPECT_EQ(getFruSelectedImageIconFileNameDefault(jbod, 0, FRU_FAN), decorationAt(11 + 24 + 2));
  // Status 6 has no JBOD entry, so it falls back to the uninstalled one, 72.
  jbod->status = 6;  // a status no table has
  EXPECT_EQ(getJbodImageIconFilenameDefault(jbod), decorationAt(71 + STATUS_UNINSTALLED));
}

TEST_F(DefaultsTest, FruDecorationHasOneRowOfSixStatusesPerKind) {
  struct Case {
    int type, index, status, entry;
  };
  // The expected entries fit rows of six starting at 47 (enclosure and SIM share this row), 53 for
  // disks, 59 for fans and 65 for supplies, plus the status. For example, a supply with access
  // denied is 65 + 5 = 70.
  const Case cases[] = {{FRU_SES, 0, STATUS_NORMAL, 47},     {FRU_SIM, 1, STATUS_ACCESS_DENIED, 52},
                        {FRU_DISK, 2, STATUS_FAILED, 56},    {FRU_FAN, 0, STATUS_WARNING, 61},
                        {FRU_PS, 1, STATUS_ACCESS_DENIED, 70}};
  for (const Case& c : cases) {
    setStatus(0, c.type, c.index, c.status);
    EXPECT_EQ(getFruImageIconFileNameDefault(jbod, 0, c.type, c.index), decorationAt(c.entry))
        << "type " << c.type;
  }
  // The failed-disk entry, 56, is the literal "(Disabled)".
  EXPECT_STREQ(getFruImageIconFileNameDefault(jbod, 0, FRU_DISK, 2), "(Disabled)");
  // A supply status past its row takes that row's uninstalled entry, 66.
  setStatus(0, FRU_PS, 0, 7);  // a status no table row has
  EXPECT_EQ(getFruImageIconFileNameDefault(jbod, 0, FRU_PS, 0), decorationAt(66));
}

// --- Names --------------------------------------------------------------------

TEST_F(DefaultsTest, NamesOfTheJbodAndItsFrus) {
  char out[kNameKeySize];
  getJbodNameKeyDefault(jbod, out);
  // The key is "JBOD_" plus the serial given in SetUp.
  EXPECT_STREQ(out, "JBOD_TESTSERIAL0001");

  const char* types[] = {"SES", "SIM", "Disk", "Fan", "Ps"};
  for (int t = 0; t < 5; ++t) EXPECT_STREQ(getFruTypeNameKeyDefault(t), types[t]);
  // A negative type gives the blank table entry itself, not a copy of it.
  EXPECT_EQ(getFruTypeNameKeyDefault(-1), nameAt(NAME_ID_BLANK));

  formatFruName(jbod, FRU_DISK, 12, out, sizeof out);
  EXPECT_STREQ(out, "Disk 12");
  formatFruName(jbod, FRU_PS, 1, out, sizeof out);
  EXPECT_STREQ(out, "Ps 1");
  // A 5-byte buffer holds "Disk" and the terminator, so the number is dropped and the result stays
  // terminated.
  char small[5];
  formatFruName(jbod, FRU_DISK, 12, small, sizeof small);
  EXPECT_STREQ(small, "Disk");

  // With product row 1, the enclosure and every SIM are named "ISIM" followed by isimNumber,
  // whatever their index. Disks keep the usual type-and-index form.
  jbod->productIndex = 1;  // the ISIM model's row
  jbod->isimNumber = '2';
  formatFruName(jbod, FRU_SES, 0, out, sizeof out);
  EXPECT_STREQ(out, "ISIM 2");
  formatFruName(jbod, FRU_SIM, 1, out, sizeof out);
  EXPECT_STREQ(out, "ISIM 2");
  formatFruName(jbod, FRU_DISK, 3, out, sizeof out);
  EXPECT_STREQ(out, "Disk 3");
}

TEST_F(DefaultsTest, FullSerialFitsTheNameBuffer) {
  // The serial fills its whole field with no terminator, and the key must still carry all
  // kSerialLength characters after "JBOD_".
  std::memset(jbod->serialNo, 'S', kSerialLength);
  char out[kNameKeySize];
  getJbodNameKeyDefault(jbod, out);
  EXPECT_EQ(std::string(out), "JBOD_" + std::string(kSerialLength, 'S'));
}

// --- Buttons ------------------------------------------------------------------

// Button positions of the test model, per type.
int buttonOf(int type, int kind) {
  // operator[] inserts an empty list for a type the model lacks, so an unknown type gives -1 just
  // as an unlisted kind does.
  const std::vector<int>& kinds = model.buttons[type];
  for (size_t i = 0; i < kinds.size(); ++i)
    if (kinds[i] == kind) return static_cast<int>(i);
  return -1;
}

TEST_F(DefaultsTest, ButtonStateByTypeKindAndStatus) {
  struct Case {
    int type, kind, status;
    bool reporting, diskHandle;
    int state;
  };
  // Kind 6 is listed for SIM and disk but matches no named kind, so it is never applicable. An
  // uninstalled FRU disables even buttons that would otherwise be enabled.
  const Case cases[] = {
      // SIM: IDENT and ENABLE always, the transfer buttons on the reporting SIM.
      {FRU_SIM, BUTTON_IDENT, STATUS_FAILED, false, true, BUTTON_ENABLED},
      {FRU_SIM, BUTTON_ENABLE, STATUS_NORMAL, false, true, BUTTON_ENABLED},
      {FRU_SIM, BUTTON_FW_DOWNLOAD, STATUS_NORMAL, true, true, BUTTON_ENABLED},
      {FRU_SIM, BUTTON_FW_DOWNLOAD, STATUS_NORMAL, false, true, BUTTON_DISABLED},
      {FRU_SIM, BUTTON_FW_UPLOAD, STATUS_WARNING, false, true, BUTTON_DISABLED},
      {FRU_SIM, BUTTON_DATE_TIME, STATUS_NORMAL, true, true, BUTTON_ENABLED},
      {FRU_SIM, BUTTON_SSHD_CONFIG, STATUS_NORMAL, false, true, BUTTON_DISABLED},
      {FRU_SIM, 6, STATUS_NORMAL, true, true, BUTTON_NOT_APPLICABLE},
      {FRU_SIM, BUTTON_IDENT, STATUS_UNINSTALLED, true, true, BUTTON_DISABLED},
      // Disk: a failed disk locks IDENT, REMOVE and the firmware button.
      {FRU_DISK, BUTTON_IDENT, STATUS_FAILED, true, true, BUTTON_DISABLED},
      {FRU_DISK, BUTTON_REMOVE, STATUS_FAILED, true, true, BUTTON_DISABLED},
      {FRU_DISK, BUTTON_ENABLE, STATUS_FAILED, true, true, BUTTON_ENABLED},
      {FRU_DISK, BUTTON_IDENT, STATUS_WARNING, true, true, BUTTON_ENABLED},
      {FRU_DISK, BUTTON_REMOVE, STATUS_NORMAL, true, true, BUTTON_ENABLED},
      {FRU_DISK, BUTTON_FW_DOWNLOAD, STATUS_FAILED, true, false, BUTTON_DISABLED},
      {FRU_DISK, BUTTON_FW_DOWNLOAD, STATUS_NORMAL, true, true, BUTTON_ENABLED},
      {FRU_DISK, BUTTON_FW_DOWNLOAD, STATUS_NORMAL, true, false, BUTTON_NOT_APPLICABLE},
      {FRU_DISK, 6, STATUS_NORMAL, true, true, BUTTON_NOT_APPLICABLE},
      {FRU_DISK, BUTTON_ENABLE, STATUS_UNINSTALLED, true, true, BUTTON_DISABLED},
      // Enclosure: IDENT only; fans and supplies: none.
      {FRU_SES, BUTTON_IDENT, STATUS_CRITICAL, true, true, BUTTON_ENABLED},
      {FRU_SES, BUTTON_ENABLE, STATUS_NORMAL, true, true, BUTTON_NOT_APPLICABLE},
      {FRU_FAN, BUTTON_IDENT, STATUS_NORMAL, true, true, BUTTON_NOT_APPLICABLE},
      {FRU_PS, BUTTON_IDENT, STATUS_NORMAL, true, true, BUTTON_NOT_APPLICABLE},
      {FRU_PS, BUTTON_IDENT, STATUS_UNINSTALLED, true, true, BUTTON_DISABLED},
  };
  for (const Case& c : cases) {
    // The enclosure has a single record, so it uses index 0; every other kind uses index 1, which
    // exists for each of them.
    const int index = c.type == FRU_SES ? 0 : 1;
    setStatus(0, c.type, index, c.status);
    // reporting and diskHandle change what the model's slots answer. Firmware download on a normal
    // disk is enabled only while a disk handle exists and is not applicable otherwise.
    model.reporting = c.reporting;
    model.diskHandle = c.diskHandle;
    int button = buttonOf(c.type, c.kind);
    ASSERT_GE(button, 0);
    EXPECT_EQ(getFruCmdButtonStatusDefault(jbod, 0, c.type, index, button), c.state)
        << "type " << c.type << " kind " << c.kind << " status " << c.status;
  }
}

TEST_F(DefaultsTest, ButtonBeyondTheModelsListIsNotApplicableBlankAndDoesNothing) {
  const int count = static_cast<int>(model.buttons[FRU_DISK].size());
  // Positions equal to the count, past it and negative are all checked. None of them may read
  // model.buttons[FRU_DISK].at(), which would throw.
  for (int button : {count, count + 5, -1}) {
    EXPECT_EQ(getFruCmdButtonStatusDefault(jbod, 0, FRU_DISK, 0, button), BUTTON_NOT_APPLICABLE);
    EXPECT_EQ(getFruCmdButtonNameKeyDefault(jbod, 0, FRU_DISK, 0, button), nameAt(NAME_ID_BLANK));
    EXPECT_EQ(doButtonCommandDefault(jbod, 0, FRU_DISK, 0, button), BUTTON_ACTION_NONE);
  }
  // None of the out-of-range presses reached a toggle.
  EXPECT_EQ(model.toggles[0] + model.toggles[1] + model.toggles[2], 0);
}

TEST_F(DefaultsTest, ButtonLabelNamesTheActionTheButtonWillTake) {
  struct Case {
    int type, kind, indicator, enable;
    const char* label;
  };
  const Case cases[] = {
      {FRU_SES, BUTTON_IDENT, 1, 0, "JBOD LED Off"},  {FRU_SES, BUTTON_IDENT, 0, 0, "JBOD LED On"},
      {FRU_DISK, BUTTON_IDENT, 1, 0, "Locator LED Off"},
      {FRU_SIM, BUTTON_IDENT, 0, 0, "Locator LED On"},
      {FRU_SIM, BUTTON_ENABLE, 0, 1, "Shutdown"},      {FRU_DISK, BUTTON_ENABLE, 0, 1, "Disable"},
      {FRU_DISK, BUTTON_ENABLE, 0, 0, "Enable"},       {FRU_SIM, BUTTON_FW_DOWNLOAD, 0, 0, "Firmware Update"},
      {FRU_DISK, BUTTON_FW_DOWNLOAD, 0, 0, "Firmware Update"},
      {FRU_SIM, BUTTON_FW_UPLOAD, 0, 0, "Firmware Download"},
      {FRU_SIM, BUTTON_DATE_TIME, 0, 0, "Date"},      {FRU_DISK, BUTTON_REMOVE, 0, 0, "Remove"},
      {FRU_SIM, BUTTON_SSHD_CONFIG, 0, 0, "Configure SSH Server"},
      {FRU_SIM, 6, 1, 1, " "},                         {FRU_DISK, 6, 0, 0, " "},
  };
  // A label names the action a press will take. A lit indicator gives an "Off" label, and an
  // enabled FRU gives "Shutdown" for a SIM or "Disable" for a disk.
  for (const Case& c : cases) {
    model.indicator = c.indicator;
    model.enable = c.enable;
    EXPECT_STREQ(getFruCmdButtonNameKeyDefault(jbod, 0, c.type, 0, buttonOf(c.type, c.kind)), c.label)
        << "type " << c.type << " kind " << c.kind;
  }
}

TEST_F(DefaultsTest, FailedDiskShowsEnableWhileItsOtherButtonsAreLocked) {
  setStatus(0, FRU_DISK, 2, STATUS_FAILED);
  model.enable = 0;
  // The raw values 1 and 0 must equal the BUTTON_DISABLED and BUTTON_ENABLED that the table test
  // expects for these same failed-disk buttons.
  EXPECT_EQ(getFruCmdButtonStatusDefault(jbod, 0, FRU_DISK, 2, buttonOf(FRU_DISK, BUTTON_IDENT)), 1);
  EXPECT_EQ(getFruCmdButtonStatusDefault(jbod, 0, FRU_DISK, 2, buttonOf(FRU_DISK, BUTTON_REMOVE)), 1);
  EXPECT_EQ(getFruCmdButtonStatusDefault(jbod, 0, FRU_DISK, 2, buttonOf(FRU_DISK, BUTTON_ENABLE)), 0);
  EXPECT_STREQ(getFruCmdButtonNameKeyDefault(jbod, 0, FRU_DISK, 2, buttonOf(FRU_DISK, BUTTON_ENABLE)),
               "Enable");
}

TEST_F(DefaultsTest, ButtonActionRunsTheTogglesHereAndNamesTheDialogOtherwise) {
  struct Case {
    int type, kind;
    u8 diskFlags;
    // This comment covers the Case fields. A diskFlags value of DISK_SATA marks a SATA disk, and
    // interposer 1 sets an interposer type on the disk's record. The toggle column indexes
    // model.toggles in the order indicator, enable, remove.
    u32 interposer;  // 2: the card could not be read
    int action;
    int toggle;  // which toggle ran, -1 none
  };
  const Case cases[] = {
      {FRU_DISK, BUTTON_IDENT, 0, 0, BUTTON_ACTION_NONE, 0},
      {FRU_SIM, BUTTON_ENABLE, 0, 0, BUTTON_ACTION_NONE, 1},
      {FRU_DISK, BUTTON_REMOVE, 0, 0, BUTTON_ACTION_NONE, 2},
      {FRU_SIM, BUTTON_FW_DOWNLOAD, 0, 0, BUTTON_ACTION_SIM_FW_UPDATE, -1},
      {FRU_DISK, BUTTON_FW_DOWNLOAD, 0, 0, BUTTON_ACTION_DISK_FW_UPDATE, -1},
      {FRU_DISK, BUTTON_FW_DOWNLOAD, DISK_SATA, 0, BUTTON_ACTION_SATA_FW_UPDATE, -1},
      {FRU_DISK, BUTTON_FW_DOWNLOAD, 0, 1, BUTTON_ACTION_SATA_FW_UPDATE, -1},
      // How the image would go is unknown: no dialog, as for a disk without a record.
      {FRU_DISK, BUTTON_FW_DOWNLOAD, 0, 2, BUTTON_ACTION_NONE, -1},
      {FRU_DISK, BUTTON_FW_DOWNLOAD, DISK_SATA, 2, BUTTON_ACTION_NONE, -1},
      {FRU_SIM, BUTTON_FW_UPLOAD, 0, 0, BUTTON_ACTION_FW_UPLOAD, -1},
      {FRU_SIM, BUTTON_DATE_TIME, 0, 0, BUTTON_ACTION_DATE_TIME, -1},
      {FRU_SIM, BUTTON_SSHD_CONFIG, 0, 0, BUTTON_ACTION_SSHD_CONFIG, -1},
      {FRU_SIM, 6, 0, 0, BUTTON_ACTION_NONE, -1},
  };
  for (const Case& c : cases) {
    // Aggregate initialisation keeps only the first member, the button lists. Toggle counts,
    // toggleResult and the state answers all return to their defaults for each case.
    model = ModelState{model.buttons};
    block(0).disks[1].flags = c.diskFlags;
    // Either the SATA flag or an interposer type leads to the SATA update dialog. A failed
    // interposer read gives no dialog, even on a SATA disk.
    block(0).disks[1].interposer.interposerType = c.interposer == 1 ? 1 : 0;
    block(0).disks[1].interposer.readFailed = c.interposer == 2;
    EXPECT_EQ(doButtonCommandDefault(jbod, 0, c.type, 1, buttonOf(c.type, c.kind)), c.action)
        << "type " << c.type << " kind " << c.kind;
    for (int t = 0; t < 3; ++t) EXPECT_EQ(model.toggles[t], t == c.toggle ? 1 : 0) << "kind " << c.kind;
  }
  // A firmware button on a disk slot the model has no record for opens nothing.
  model.buttons[FRU_FAN] = {BUTTON_FW_DOWNLOAD};
  // Index kDisks is past the disk records, so recordAt gives null and no dialog is named.
  EXPECT_EQ(doButtonCommandDefault(jbod, 0, FRU_DISK, kDisks, buttonOf(FRU_DISK, BUTTON_FW_DOWNLOAD)),
            BUTTON_ACTION_NONE);
  EXPECT_EQ(doButtonCommandDefault(jbod, 0, FRU_FAN, 0, 0), BUTTON_ACTION_NONE);
}

// A toggle the enclosure did not take (a transport result), one the model
// has no request for and a refused shutdown all give the failure value; a
// dialog button opens its dialog whatever a toggle would answer.
TEST_F(DefaultsTest, ButtonActionOfARequestNotTakenIsTheFailureValue) {
  // Only TOGGLE_DONE leads to no action. The model's own refusals and both transport results map
  // to the refusal value.
  const std::pair<int, int> results[] = {{TOGGLE_DONE, BUTTON_ACTION_NONE},
                                         {TOGGLE_NO_REQUEST, BUTTON_ACTION_REFUSED},
                                         {TOGGLE_LAST_SIM, BUTTON_ACTION_REFUSED},
                                         {SEND_FAILED, BUTTON_ACTION_REFUSED},
                                         {SEND_CHECK_CONDITION, BUTTON_ACTION_REFUSED}};
  EXPECT_EQ(BUTTON_ACTION_REFUSED, -1);
  for (const auto& [toggle, action] : results) {
    model = ModelState{model.buttons};
    model.toggleResult = toggle;
    // The same toggleResult is checked through all three toggles: indicator, enable and remove.
    for (const auto& [type, kind] : {std::pair{FRU_DISK, BUTTON_IDENT}, std::pair{FRU_SIM, BUTTON_ENABLE},
                                     std::pair{FRU_DISK, BUTTON_REMOVE}})
      EXPECT_EQ(doButtonCommandDefault(jbod, 0, type, 1, buttonOf(type, kind)), action)
          << "toggle " << toggle << " kind " << kind;
    // The date button runs no toggle, so its dialog opens whatever toggleResult holds.
    EXPECT_EQ(doButtonCommandDefault(jbod, 0, FRU_SIM, 1, buttonOf(FRU_SIM, BUTTON_DATE_TIME)),
              BUTTON_ACTION_DATE_TIME);
  }
  // A model without the toggle sends nothing: not taken either.
  productRow(jbod)->toggleRemove = nullptr;
  EXPECT_EQ(doButtonCommandDefault(jbod, 0, FRU_DISK, 1, buttonOf(FRU_DISK, BUTTON_REMOVE)), BUTTON_ACTION_REFUSED);
}

// --- Nickname -----------------------------------------------------------------

TEST_F(DefaultsTest, NicknameCopyIsTerminatedAfterThe32Bytes) {
  // The nickname field is full, with no terminator inside it.
  std::memset(jbod->nickname, 'N', 32);
  char out[kNicknameBufferSize];
  // The output is prefilled with 'x', so a missing terminator would show as extra characters in
  // the comparison.
  std::memset(out, 'x', sizeof out);
  getJbodNickNameDefault(jbod, out);
  EXPECT_EQ(std::string(out), std::string(32, 'N'));
}

TEST_F(DefaultsTest, NicknameGoesToSimZeroFirstAndToSimOneOnlyWhenRefused) {
  // SIM 0 takes it: SIM 1 never sees it.
  EXPECT_EQ(setJbodNickNameDefault(jbod, "RACK7", 5), 0);
  // A single command reaches SIM 0. It is SEND DIAGNOSTIC (0x1D) with cdb byte 1 set to 0x10 and a
  // page of kNicknamePageLength bytes: page code 0x0F, byte 1 the subenclosure id and the text
  // from byte 8.
  ASSERT_EQ(dev[0]->log.size(), 1u);
  EXPECT_EQ(dev[1]->log.size(), 0u);
  const auto& sent = dev[0]->log.back();
  EXPECT_EQ(sent.cdb[0], 0x1D);
  EXPECT_EQ(sent.cdb[1], 0x10);
  ASSERT_EQ(sent.dataOut.size(), kNicknamePageLength);
  EXPECT_EQ(sent.dataOut[0], 0x0F);
  EXPECT_EQ(sent.dataOut[1], 0) << "SIM 0's subenclosure";
  EXPECT_EQ(std::string(sent.dataOut.begin() + 8, sent.dataOut.begin() + 13), "RACK7");

  // SIM 0 refuses: SIM 1 gets it with its own subenclosure id.
  fail(0);
  EXPECT_EQ(setJbodNickNameDefault(jbod, "RACK7", 5), 0);
  ASSERT_EQ(dev[1]->log.size(), 1u);
  EXPECT_EQ(dev[1]->log.back().dataOut[1], 1);

  // Both refuse: the last refusal.
  fail(0);
  fail(1);
  EXPECT_EQ(setJbodNickNameDefault(jbod, "RACK7", 5), SEND_FAILED);
  EXPECT_EQ(dev[1]->log.size(), 2u);
}

TEST_F(DefaultsTest, NicknameWithNoSimInstalledFailsWithoutSending) {
  // An uninstalled enclosure status in SIM 0's block counts as no SIM 0. With SIM 1 absent too,
  // the call returns -1 and neither device is sent anything.
  setStatus(0, FRU_SES, 0, STATUS_UNINSTALLED);
  jbod->sim[1].state = SIM_ABSENT;
  EXPECT_EQ(setJbodNickNameDefault(jbod, "RACK7", 5), -1);
  EXPECT_TRUE(dev[0]->log.empty());
  EXPECT_TRUE(dev[1]->log.empty());

  // An uninstalled SIM 0 is skipped for SIM 1.
  jbod->sim[1].state = SIM_PRESENT;
  EXPECT_EQ(setJbodNickNameDefault(jbod, "RACK7", 5), 0);
  EXPECT_TRUE(dev[0]->log.empty());
  EXPECT_EQ(dev[1]->log.size(), 1u);
}

// --- System log, counters, topology --------------------------------------------

TEST_F(DefaultsTest, SystemLogLookupsForwardWithTheSimAsSigned16Bits) {
  // Message lookups forward the code to the syslog tables. A negative code gives the blank name
  // entry.
  EXPECT_EQ(getMessageKeyDefault(jbod, 9), getSyslogText(9));
  EXPECT_EQ(getMessageActionKeyDefault(jbod, 3), getSyslogAdvice(3));
  EXPECT_EQ(getMessageTypeDefault(jbod, 240), getSyslogType(240));
  EXPECT_EQ(getMessageKeyDefault(jbod, -5), nameAt(NAME_ID_BLANK));

  for (int code : {9, 10, 235, 239, 3}) {
    char expected[kMessageSourceSize] = {};
    char out[kMessageSourceSize] = {};
    // The SIM argument 0xFFFF must format the same as -1, and SIM 1 the same as 1.
    formatSyslogSource(-1, code, 2, expected, sizeof expected);
    getMessageSourceDefault(jbod, 0xFFFF, code, 2, out);
    EXPECT_STREQ(out, expected) << "code " << code;
    formatSyslogSource(1, code, 2, expected, sizeof expected);
    getMessageSourceDefault(jbod, 1, code, 2, out);
    EXPECT_STREQ(out, expected) << "code " << code;
  }
}

TEST_F(DefaultsTest, CounterNamesAndChildCount) {
  const char* names[] = {"INV DWORD ", "DISPARITY ", "LOSS SYNC ", "RESET FAIL"};
  for (int i = 0; i < 4; ++i) {
    // Every counter name is padded to ten characters. Indexes 4 and -1 give the blank entry.
    EXPECT_STREQ(getErrCntNameDefault(i), names[i]);
    EXPECT_EQ(std::strlen(getErrCntNameDefault(i)), 10u);
  }
  EXPECT_EQ(getErrCntNameDefault(4), nameAt(NAME_ID_BLANK));
  EXPECT_EQ(getErrCntNameDefault(-1), nameAt(NAME_ID_BLANK));
  EXPECT_EQ(getChildCountDefault(jbod, 0), 2);
}

// --- Supported pages --------------------------------------------------------------

std::vector<u8> supportedPagesAnswer(const std::vector<u8>& codes, u32 announced) {
  // Bytes 2 and 3 hold the announced length, big-endian, which may differ from the number of codes
  // that actually follow.
  std::vector<u8> page = {0x00, 0, static_cast<u8>(announced >> 8), static_cast<u8>(announced)};
  page.insert(page.end(), codes.begin(), codes.end());
  return page;
}

TEST_F(DefaultsTest, SupportedPagesSetOnlyTheCodesThatArrivedUpToTwenty) {
  std::vector<u8> codes;
  for (u8 c = 0; c < 25; ++c) codes.push_back(static_cast<u8>(0x40 + c));
  answer(0, supportedPagesAnswer(codes, 25));
  EXPECT_EQ(updateSupportedPagesDefault(jbod, 0), 0);
  // The request is RECEIVE DIAGNOSTIC RESULTS (0x1C) for page 0 with an allocation length of 24: a
  // 4-byte header plus 20 codes. That is why only the first 20 of the 25 codes count.
  const auto& cdb = dev[0]->log.back().cdb;
  EXPECT_EQ(cdb[0], 0x1C);
  EXPECT_EQ(cdb[2], 0x00);
  EXPECT_EQ((cdb[3] << 8) | cdb[4], 24);
  for (int c = 0x40; c < 0x40 + 20; ++c) EXPECT_EQ(isPageSupported(jbod, 0, c), 1) << c;
  for (int c = 0x40 + 20; c < 0x40 + 25; ++c) EXPECT_EQ(isPageSupported(jbod, 0, c), 0) << c;
  EXPECT_EQ(isPageSupported(jbod, 1, 0x40), 0) << "the other SIM keeps its own bitmap";

  // An answer shorter than its length field: only what arrived counts.
  answer(1, supportedPagesAnswer({0x02, 0x0E}, 10));
  EXPECT_EQ(updateSupportedPagesDefault(jbod, 1), 0);
  EXPECT_EQ(isPageSupported(jbod, 1, 0x02), 1);
  EXPECT_EQ(isPageSupported(jbod, 1, 0x0E), 1);
  EXPECT_EQ(isPageSupported(jbod, 1, 0x00), 0) << "zero bytes that never arrived set nothing";
}

TEST_F(DefaultsTest, FailedSupportedPageReadLeavesTheBitmap) {
  // Bit 0x13 is set beforehand, so the check after the failed read shows that the bitmap was
  // neither cleared nor rewritten.
  setPageSupported(jbod, 0, 0x13);
  fail(0);
  // The failure returns -3 and prints its message at level 1, where captured() catches it.
  std::string out = captured(1, [&] { EXPECT_EQ(updateSupportedPagesDefault(jbod, 0), -3); });
  EXPECT_NE(out.find("IOCTL_SCSI_PASS_THROUGH_DIRECT failed"), std::string::npos);
  EXPECT_EQ(isPageSupported(jbod, 0, 0x13), 1);
}

TEST_F(DefaultsTest, PageBitsMapOntoWordAndBit) {
  // Page p maps to word p >> 4 and bit p & 15. So 0xFF is bit 15 of word 15 (0x8000), and 0x1B =
  // 27 is bit 11 of word 1. Set and clear return 1.
  EXPECT_EQ(setPageSupported(jbod, 0, 0xFF), 1);
  EXPECT_EQ(jbod->sim[0].supportedPages[15], 0x8000);
  setPageSupported(jbod, 0, 0x1B);
  EXPECT_EQ(jbod->sim[0].supportedPages[1], 1 << 11);
  EXPECT_EQ(clearPageSupported(jbod, 0, 0xFF), 1);
  EXPECT_EQ(isPageSupported(jbod, 0, 0xFF), 0);
  EXPECT_EQ(isPageSupported(jbod, 0, 0x1B), 1);
}

// --- Time ---------------------------------------------------------------------

TEST_F(DefaultsTest, TimeIsReadFromTheConfigurationPage) {
  std::vector<u8> page(64, 0);
  // The clock is six BCD bytes (year, month, day, hour, minute, second) at offsets 48 to 53 of
  // page 0x01, the page requested in cdb byte 2.
  page[0] = 0x01;
  const u8 time[6] = {0x13, 0x10, 0x15, 0x12, 0x34, 0x56};
  std::memcpy(&page[48], time, 6);
  answer(0, page);
  u8 out[6] = {};
  EXPECT_EQ(getTimeDefault(jbod, 0, out), 0);
  EXPECT_EQ(std::memcmp(out, time, 6), 0);
  EXPECT_EQ(dev[0]->log.back().cdb[2], 0x01);

  fail(0);
  EXPECT_EQ(getTimeDefault(jbod, 0, out), SEND_FAILED);
  // A 50-byte answer stops two bytes into the clock, so the read fails and leaves the caller's
  // buffer untouched.
  answer(0, std::vector<u8>(50, 0));  // ends inside the time
  u8 untouched[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_NE(getTimeDefault(jbod, 0, untouched), 0);
  EXPECT_EQ(untouched[0], 1);
}

// Six clock bytes that are no date and time fail the read, and the caller's
// buffer keeps what it held: a nibble above 9 (also where the two nibbles
// would make a number in range), or a field outside its range.
TEST_F(DefaultsTest, ClockBytesThatAreNoDateAndTimeFailTheRead) {
  struct Row {
    std::vector<u8> bytes;
    bool date;
    const char* what;
  };
  const Row rows[] = {
      {{0x00, 0x01, 0x01, 0x00, 0x00, 0x00}, true, "2000/01/01 00:00:00"},
      {{0x99, 0x12, 0x31, 0x23, 0x59, 0x59}, true, "2099/12/31 23:59:59"},
      {{0x26, 0x02, 0x31, 0x09, 0x10, 0x00}, true, "31 February: the day alone is checked"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, "all zero"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, "all ones"},
      {{0x26, 0x00, 0x02, 0x09, 0x10, 0x00}, false, "month 0"},
      {{0x26, 0x13, 0x02, 0x09, 0x10, 0x00}, false, "month 13"},
      {{0x26, 0x03, 0x00, 0x09, 0x10, 0x00}, false, "day 0"},
      {{0x26, 0x03, 0x32, 0x09, 0x10, 0x00}, false, "day 32"},
      {{0x26, 0x03, 0x02, 0x24, 0x10, 0x00}, false, "hour 24"},
      {{0x26, 0x03, 0x02, 0x09, 0x60, 0x00}, false, "minute 60"},
      {{0x26, 0x03, 0x02, 0x09, 0x10, 0x60}, false, "second 60"},
      {{0xA6, 0x03, 0x02, 0x09, 0x10, 0x00}, false, "year's high nibble"},
      {{0x2A, 0x03, 0x02, 0x09, 0x10, 0x00}, false, "year's low nibble"},
      {{0x26, 0x0A, 0x02, 0x09, 0x10, 0x00}, false, "month 0x0A (10 as a number)"},
      {{0x26, 0x03, 0x1F, 0x09, 0x10, 0x00}, false, "day 0x1F (25 as a number)"},
      {{0x26, 0x03, 0x02, 0x0C, 0x10, 0x00}, false, "hour 0x0C"},
      {{0x26, 0x03, 0x02, 0x09, 0x3B, 0x00}, false, "minute 0x3B"},
      {{0x26, 0x03, 0x02, 0x09, 0x10, 0x2F}, false, "second 0x2F"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<u8> page(64, 0);
    page[0] = 0x01;
    std::copy(r.bytes.begin(), r.bytes.end(), page.begin() + 48);
    answer(0, page);
    // The buffer is prefilled with 0xEE, so any write on a refused read shows up in the comparison
    // below.
    u8 out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(getTimeDefault(jbod, 0, out), r.date ? 0 : TIME_NOT_A_DATE);
    EXPECT_EQ(std::vector<u8>(out, out + 6), r.date ? r.bytes : std::vector<u8>(6, 0xEE));
  }
}

// Every field is range-checked before it becomes BCD; the int extremes
// (which a Java caller can pass) are refused without overflowing.
TEST(TimeToBcd, RefusesEveryFieldOutsideItsRange) {
  struct Row {
    int y, mo, d, h, mi, s;
  };
  // Years are bounded to 2000 through 2099 because the year goes out as two BCD digits; 2013
  // becomes 0x13.
  const Row bad[] = {{1999, 1, 1, 0, 0, 0},    {2100, 1, 1, 0, 0, 0},    {INT_MIN, 1, 1, 0, 0, 0},
                     {INT_MAX, 1, 1, 0, 0, 0}, {2013, 0, 1, 0, 0, 0},    {2013, 13, 1, 0, 0, 0},
                     {2013, 1, 0, 0, 0, 0},    {2013, 1, 32, 0, 0, 0},   {2013, 1, 1, -1, 0, 0},
                     {2013, 1, 1, 24, 0, 0},   {2013, 1, 1, 0, 60, 0},   {2013, 1, 1, 0, 0, 60},
                     {2013, 1, 1, 0, 0, INT_MIN}};
  for (const Row& r : bad) {
    u8 out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_FALSE(timeToBcd(r.y, r.mo, r.d, r.h, r.mi, r.s, out)) << r.y << "/" << r.mo << "/" << r.d;
    EXPECT_EQ(out[0], 0xAA) << "nothing written";
  }
  u8 out[6] = {};
  ASSERT_TRUE(timeToBcd(2099, 12, 31, 23, 59, 59, out));
  EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{0x99, 0x12, 0x31, 0x23, 0x59, 0x59}));
  ASSERT_TRUE(timeToBcd(2000, 1, 1, 0, 0, 0, out));
  EXPECT_EQ(std::vector<u8>(out, out + 6), (std::vector<u8>{0x00, 0x01, 0x01, 0x00, 0x00, 0x00}));
}

TEST_F(DefaultsTest, TimeIsSetAsBcdThroughStringOut) {
  // Success returns 1. The command goes to SIM 1 as SEND DIAGNOSTIC with a page of
  // kStringOutPageLength bytes: page code 0x04, byte 4 set to 0x27 and the BCD clock from byte 5.
  EXPECT_EQ(setTimeDefault(jbod, 1, 2013, 10, 15, 9, 5, 59), 1);
  ASSERT_EQ(dev[1]->log.size(), 1u);
  const auto& sent = dev[1]->log.back();
  EXPECT_EQ(sent.cdb[1], 0x10);
  ASSERT_EQ(sent.dataOut.size(), kStringOutPageLength);
  EXPECT_EQ(sent.dataOut[0], 0x04);
  EXPECT_EQ(sent.dataOut[4], 0x27);
  const std::vector<u8> bcd = {0x13, 0x10, 0x15, 0x09, 0x05, 0x59};
  EXPECT_EQ(std::vector<u8>(sent.dataOut.begin() + 5, sent.dataOut.begin() + 11), bcd);

  fail(1);
  // A failed send and a year out of range both return 0.
  EXPECT_EQ(setTimeDefault(jbod, 1, 2013, 10, 15, 9, 5, 59), 0);
  EXPECT_EQ(setTimeDefault(jbod, 1, 2100, 1, 1, 0, 0, 0), 0) << "a year BCD cannot carry";
  // The log holds the sent command and the failed one. The 2100 call was refused before anything
  // was sent.
  EXPECT_EQ(dev[1]->log.size(), 2u);
}
