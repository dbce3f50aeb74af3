// The rules of the SIM detail, date, Content and System Log windows that
// need no window: FRU item words and images, the button matrix, the BCD
// clock and its tick, the time the lists give, the nickname check and a log
// file read for showing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "core/fru/fru_types.h"
#include "gui/con_stream.h"
#include "gui/content_rules.h"
#include "gui/fru_view.h"
#include "gui/sim_clock.h"

namespace kiv::gui {
namespace {

// The cases fit a word of three bytes, JBOD high, index in the middle and type low: JBOD 1, index
// 59 (0x3b) and a disk give 0x013b02, and JBOD 63, index 255 and a power supply give 0x3fff04.
// Each case is also split back into its three parts.
TEST(FruWord, PacksJbodIndexAndType) {
  const struct {
    int jbod, index, type;
    uint32_t word;
  } cases[] = {{0, 0, FRU_SIM, 0x000001}, {1, 59, FRU_DISK, 0x013b02}, {63, 255, FRU_PS, 0x3fff04}};
  for (const auto& c : cases) {
    EXPECT_EQ(fruWord(c.jbod, c.index, c.type), c.word);
    EXPECT_EQ(fruWordJbod(c.word), c.jbod);
    EXPECT_EQ(fruWordIndex(c.word), c.index);
    EXPECT_EQ(fruWordType(c.word), c.type);
  }
}

// For every FRU type, a status from normal to critical is its own picture. Any other status, such
// as access denied or -1, falls to failed for disks and to warning for the other types.
TEST(FruImage, StatusWithinRangeElseFailedDiskOrWarning) {
  for (int type : {FRU_SIM, FRU_DISK, FRU_FAN, FRU_PS})
    for (int status = STATUS_NORMAL; status <= STATUS_CRITICAL; ++status) EXPECT_EQ(fruImage(type, status), status);
  EXPECT_EQ(fruImage(FRU_DISK, STATUS_ACCESS_DENIED), STATUS_FAILED);
  EXPECT_EQ(fruImage(FRU_DISK, -1), STATUS_FAILED);
  for (int type : {FRU_SIM, FRU_FAN, FRU_PS}) {
    EXPECT_EQ(fruImage(type, STATUS_ACCESS_DENIED), STATUS_WARNING) << type;
    // 9 lies past every status this test names, so it stands for any unknown code.
    EXPECT_EQ(fruImage(type, 9), STATUS_WARNING) << type;
  }
  // Access denied has no picture of its own, while critical does; this is why access denied is
  // mapped to failed or warning above.
  EXPECT_FALSE(isPictureStatus(STATUS_ACCESS_DENIED));
  EXPECT_TRUE(isPictureStatus(STATUS_CRITICAL));
}

// Shown/enabled of LED, Remove, DATE, Firmware Download, Firmware Update.
struct MatrixCase {
  // simEnclosure is the enclosure's status as the SIM reports it; it decides only the SIM rows.
  int type, status, simEnclosure;
  const char* expected;  // per button: "-" hidden, "e" enabled, "d" disabled
};

// Five characters in a fixed order: LED, Remove, DATE, Firmware Download, Firmware Update. A
// hidden button reads '-' whatever its enabled flag says.
std::string matrixOf(const FruButtons& b) {
  std::string out;
  for (const ButtonState& s : {b.led, b.remove, b.date, b.fwDownload, b.fwUpdate})
    out += !s.shown ? '-' : s.enabled ? 'e' : 'd';
  return out;
}

TEST(FruButtonsMatrix, TypeStatusAndTheSimsEnclosureStatus) {
  const MatrixCase cases[] = {
      // SIMs: LED, DATE and both firmware transfers; no Remove.
      {FRU_SIM, STATUS_NORMAL, STATUS_NORMAL, "e-eee"},
      {FRU_SIM, STATUS_WARNING, STATUS_NORMAL, "e-eee"},
      {FRU_SIM, STATUS_CRITICAL, STATUS_NORMAL, "e-eee"},
      {FRU_SIM, STATUS_UNINSTALLED, STATUS_NORMAL, "d-ddd"},
      {FRU_SIM, STATUS_FAILED, STATUS_NORMAL, "d-ddd"},
      {FRU_SIM, STATUS_ACCESS_DENIED, STATUS_NORMAL, "d-ddd"},
      // A SIM that does not see its enclosure as normal keeps only its LED.
      {FRU_SIM, STATUS_NORMAL, STATUS_CRITICAL, "e-ddd"},
      {FRU_SIM, STATUS_FAILED, STATUS_WARNING, "e-ddd"},
      {FRU_SIM, STATUS_UNINSTALLED, STATUS_UNINSTALLED, "d-ddd"},
      // Disks: LED and Remove.
      {FRU_DISK, STATUS_NORMAL, STATUS_NORMAL, "ee---"},
      {FRU_DISK, STATUS_CRITICAL, STATUS_NORMAL, "ee---"},
      {FRU_DISK, STATUS_WARNING, STATUS_NORMAL, "ee---"},
      {FRU_DISK, STATUS_UNINSTALLED, STATUS_NORMAL, "dd---"},
      {FRU_DISK, STATUS_FAILED, STATUS_NORMAL, "dd---"},
      {FRU_DISK, STATUS_ACCESS_DENIED, STATUS_NORMAL, "dd---"},
      // Fans and power supplies: nothing.
      {FRU_FAN, STATUS_NORMAL, STATUS_NORMAL, "-----"},
      {FRU_FAN, STATUS_FAILED, STATUS_NORMAL, "-----"},
      {FRU_PS, STATUS_CRITICAL, STATUS_NORMAL, "-----"},
      {FRU_PS, STATUS_UNINSTALLED, STATUS_NORMAL, "-----"},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " status " << c.status << " via " << c.simEnclosure);
    // The last argument is the LED state. 0 is passed everywhere so that only type and status
    // vary; the caption test below shows its effect.
    EXPECT_EQ(matrixOf(fruButtons(c.type, c.status, c.simEnclosure, 0)), c.expected);
  }
}

TEST(FruButtonsMatrix, LedCaptionNamesTheAction) {
  // The caption offers the opposite of the LED's current state. 1 (lit) offers OFF, while 0 and -1
  // both offer ON. Both captions are 15 characters long.
  EXPECT_EQ(fruButtons(FRU_DISK, STATUS_NORMAL, STATUS_NORMAL, 1).ledCaption, "Locator LED OFF");
  EXPECT_EQ(fruButtons(FRU_DISK, STATUS_NORMAL, STATUS_NORMAL, 0).ledCaption, "Locator  LED ON");
  EXPECT_EQ(fruButtons(FRU_SIM, STATUS_NORMAL, STATUS_NORMAL, -1).ledCaption, "Locator  LED ON");
}

TEST(SimDetailTexts, CaptionGoneBoxAndNumbers) {
  EXPECT_EQ(simWindowCaption("rack1-top", "SES 0"), "rack1-top / SES 0 ");
  EXPECT_EQ(simGoneText("SES 1", "SIM 1"), "Error: SES 1 / SIM 1  is Invalid. \nPlease close the windows.");
  EXPECT_EQ(fruNumbersText(1, 0, 2, 7, -1),
            "jbod_id: 1,ses_id: 0,fru_type_id:2,fru_id:7 (cli_getFruStatus(jbod_id, fru_id, FRU_SES, fru_id) :-1");
}

// A refused request is named as its button: by the LED's state before the click.
TEST(SimDetailTexts, RefusedRequestNamesIt) {
  // As with the caption, -1 counts as an unlit LED, so its failure names the On request.
  EXPECT_EQ(locatorFailedText(0), "\nLocator LED On failed!!!\n");
  EXPECT_EQ(locatorFailedText(1), "\nLocator LED Off failed!!!\n");
  EXPECT_EQ(locatorFailedText(-1), "\nLocator LED On failed!!!\n");
  EXPECT_EQ(removeFailedText(), "\nRemove failed!!!\n");
}

TEST(SimClock, ReadAndWriteFailuresNameTheSim) {
  // The JBOD and SIM numbers go into the text as given, e.g. 63 and 0 give jbod63.sim0.
  EXPECT_EQ(timeReadErrorText(0, 1), "Get jbod0.sim1 time error.\n");
  EXPECT_EQ(timeWriteFailedText(63, 0), "Set jbod63.sim0 time failed.\n");
}

TEST(SimClock, BcdBytes) {
  // Each nibble is one decimal digit, so 0x59 gives 5*10+9 = 59. A nibble above 9, low (0x5a) or
  // high (0xa0), gives no value.
  EXPECT_EQ(bcdValue(0x00), 0);
  EXPECT_EQ(bcdValue(0x59), 59);
  EXPECT_EQ(bcdValue(0x99), 99);
  EXPECT_EQ(bcdValue(0x5a), std::nullopt);
  EXPECT_EQ(bcdValue(0xa0), std::nullopt);
}

TEST(SimClock, DecodesAndLeavesOutWhatNoListHolds) {
  // The bytes are year within 2000, month, day, hour, minute and second, so 0x13 means 2013. The
  // list indexes below start each list at its first entry: year 2013 is index 13, month 10 is
  // index 9, day 15 is index 14, and the time fields are their own index.
  const uint8_t good[6] = {0x13, 0x10, 0x15, 0x23, 0x59, 0x58};
  ReadTime read = decodeSimTime(good);
  EXPECT_EQ(read.clock(), (ClockTime{2013, 10, 15, 23, 59, 58}));
  EXPECT_EQ(clockText(read.clock()), "2013/10/15 23:59:58\n");
  const int indexes[6] = {13, 9, 14, 23, 59, 58};
  for (int f = 0; f < kClockFields; ++f) EXPECT_EQ(clockListIndex(f, read.fields[f]), indexes[f]) << f;

  // Not BCD, or BCD outside the field's range: no list entry, 0 on the clock.
  const uint8_t bad[6] = {0xff, 0x00, 0x32, 0x24, 0x6a, 0x60};
  // Each byte fails in its own way: 0xff and 0x6a are not BCD, month 0x00, day 0x32, hour 0x24 and
  // second 0x60 lie outside their ranges. A field without a value prints as the lowest value of
  // its list, giving 2000/01/01.
  ReadTime broken = decodeSimTime(bad);
  for (int f = 0; f < kClockFields; ++f) {
    EXPECT_EQ(broken.fields[f], std::nullopt) << f;
    EXPECT_EQ(clockListIndex(f, broken.fields[f]), -1) << f;
  }
  EXPECT_EQ(clockText(broken.clock()), "2000/01/01 00:00:00\n");
}

TEST(SimClock, ListEntries) {
  const struct {
    size_t count;
    const char *first, *last;
  } lists[kClockFields] = {{100, "2000", "2099"}, {12, "1", "12"}, {31, "1", "31"},
                           {24, "0", "23"},       {60, "0", "59"}, {60, "0", "59"}};
  // The lists give the ranges the decoder accepts: years 2000 to 2099, months 1 to 12, days 1 to
  // 31, hours 0 to 23, minutes and seconds 0 to 59.
  for (int f = 0; f < kClockFields; ++f) {
    std::vector<std::string> entries = clockListEntries(f);
    ASSERT_EQ(entries.size(), lists[f].count) << f;
    EXPECT_EQ(entries.front(), lists[f].first);
    EXPECT_EQ(entries.back(), lists[f].last);
  }
}

TEST(SimClock, TickRollsTheDateOver) {
  const struct {
    ClockTime from, to;
  } cases[] = {
      {{2013, 10, 15, 23, 59, 58}, {2013, 10, 15, 23, 59, 59}},
      {{2013, 10, 15, 23, 59, 59}, {2013, 10, 16, 0, 0, 0}},
      {{2013, 10, 15, 12, 59, 59}, {2013, 10, 15, 13, 0, 0}},
      {{2013, 10, 15, 12, 30, 59}, {2013, 10, 15, 12, 31, 0}},
      {{2013, 10, 31, 23, 59, 59}, {2013, 11, 1, 0, 0, 0}},
      {{2013, 4, 30, 23, 59, 59}, {2013, 5, 1, 0, 0, 0}},
      {{2024, 2, 28, 23, 59, 59}, {2024, 2, 29, 0, 0, 0}},
      {{2023, 2, 28, 23, 59, 59}, {2023, 3, 1, 0, 0, 0}},
      {{2000, 2, 29, 23, 59, 59}, {2000, 3, 1, 0, 0, 0}},
      {{2013, 12, 31, 23, 59, 59}, {2014, 1, 1, 0, 0, 0}},
  };
  // The cases cover month lengths of 30 and 31 days and the year end. They also cover February in
  // a leap year (2024), in a common year (2023) and in 2000, which has a 29th because it divides
  // by 400.
  for (const auto& c : cases) EXPECT_EQ(tick(c.from), c.to) << clockText(c.from);
  // 2100 divides by 100 but not by 400, so its February has 28 days.
  EXPECT_EQ(daysInMonth(2100, 2), 28);
}

TEST(SimClock, ChosenTimeFromSelectionsElseTheTimeRead) {
  const uint8_t bytes[6] = {0x13, 0x10, 0x15, 0x23, 0x59, 0x58};
  ReadTime read = decodeSimTime(bytes);
  EXPECT_EQ(chosenTime({13, 9, 14, 23, 59, 58}, read), (ClockTime{2013, 10, 15, 23, 59, 58}));
  // The selections are list indexes, so month and day gain 1: {30,4,5,...} gives 2030, May 6.
  EXPECT_EQ(chosenTime({30, 4, 5, 7, 8, 9}, read), (ClockTime{2030, 5, 6, 7, 8, 9}));
  // No selection (typed text matching no entry): the value read, never year 1999 or month 0.
  EXPECT_EQ(chosenTime({-1, -1, -1, -1, -1, -1}, read), (ClockTime{2013, 10, 15, 23, 59, 58}));
  // -1 takes the month read, 10. Day index 30 is the 31st, which October has.
  EXPECT_EQ(chosenTime({99, -1, 30, 0, 0, 0}, read), (ClockTime{2099, 10, 31, 0, 0, 0}));
  // A day the month lacks, or a field with neither selection nor a readable value.
  EXPECT_EQ(chosenTime({13, 1, 30, 0, 0, 0}, read), std::nullopt);
  EXPECT_EQ(chosenTime({24, 1, 28, 0, 0, 0}, read), (ClockTime{2024, 2, 29, 0, 0, 0}));
  EXPECT_EQ(chosenTime({13, 1, 28, 0, 0, 0}, read), std::nullopt);  // 2013 is no leap year
  // 0x1f is not BCD, so the month has no value read. It fails with -1 and is filled only by a
  // selection, here index 0 for January.
  const uint8_t bad[6] = {0x13, 0x1f, 0x15, 0x23, 0x59, 0x58};
  EXPECT_EQ(chosenTime({13, -1, 14, 23, 59, 58}, decodeSimTime(bad)), std::nullopt);
  EXPECT_EQ(chosenTime({13, 0, 14, 23, 59, 58}, decodeSimTime(bad)), (ClockTime{2013, 1, 15, 23, 59, 58}));
}

// The limit is 32 bytes, not characters. The 17 two-byte characters give kTooLong, not
// kNotPrintable, so length is judged before printability for that input. Only kOk has no box text.
TEST(Nickname, CountsBytesAndTakesPrintableAsciiOnly) {
  const struct {
    std::string name;
    NicknameCheck check;
    const char* box;
  } cases[] = {
      {"", NicknameCheck::kEmpty, "ERROR. NULL Nick Name!"},
      {"a", NicknameCheck::kOk, nullptr},
      {std::string(32, 'x'), NicknameCheck::kOk, nullptr},
      {std::string(33, 'x'), NicknameCheck::kTooLong, "ERROR. Nick Name too long!"},
      {"rack 1 ~top!", NicknameCheck::kOk, nullptr},
      // 17 characters but 34 bytes.
      {[] { std::string s; for (int i = 0; i < 17; ++i) s += "\xc3\xa9"; return s; }(),
       NicknameCheck::kTooLong, "ERROR. Nick Name too long!"},
      {"caf\xc3\xa9", NicknameCheck::kNotPrintable, "Set Nick Name failed!"},
      {"tab\there", NicknameCheck::kNotPrintable, "Set Nick Name failed!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkNickname(c.name), c.check);
    const char* box = nicknameBoxText(c.check);
    EXPECT_EQ(box ? std::string(box) : "", c.box ? std::string(c.box) : "");
  }
}

class LogFileRead : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, which is why the template is a writable string whose
    // data is handed over; dir_ is set only after it succeeds.
    std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-logfile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Every case writes the same name, overwriting the previous contents.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::filesystem::path dir_;
};

// Lines are the count of '\n' plus one, and every line, the last one included, ends in "\r\n" even
// when empty. A "\r\n" already in the file is not doubled: "one\r\ntwo\r\n" gives 3 lines,
// "one\r\ntwo\r\n\r\n".
TEST_F(LogFileRead, EveryReadCountsAndTheLastMeetsTheEnd) {
  const struct {
    std::string bytes;
    int lines;
    std::string text;
  } cases[] = {
      {"", 1, "\r\n"},
      {"one", 1, "one\r\n"},
      {"one\n", 2, "one\r\n\r\n"},
      {"one\ntwo", 2, "one\r\ntwo\r\n"},
      {"one\r\ntwo\r\n", 3, "one\r\ntwo\r\n\r\n"},
      {"\n\n", 3, "\r\n\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::optional<LogFileText> file = readLogFile(write("log.txt", c.bytes));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->lines, c.lines);
    EXPECT_EQ(file->text, c.text);
  }
  EXPECT_EQ(systemLogCaption(3), "System Log - (3 recorded)");
}

TEST_F(LogFileRead, WhatCannotBeReadGivesNothing) {
  EXPECT_EQ(readLogFile((dir_ / "missing.txt").string()), std::nullopt);
  EXPECT_EQ(readLogFile(dir_.string()), std::nullopt);  // a folder
  // resize_file produces files of an exact size, so the bound is tested on both sides: one byte
  // over is refused and exactly kLogFileMaxBytes is read.
  std::filesystem::path big = dir_ / "big.txt";
  std::ofstream(big, std::ios::binary).close();
  std::filesystem::resize_file(big, kLogFileMaxBytes + 1);
  EXPECT_EQ(readLogFile(big.string()), std::nullopt);
  std::filesystem::resize_file(big, kLogFileMaxBytes);
  EXPECT_TRUE(readLogFile(big.string()));
  EXPECT_EQ(logFileErrorText("/x/y.txt"), "Error: /x/y.txt cannot be opened.");
}

// The stream opens with no arguments and stays good after text, numbers and a flush.
TEST(ConStreamTest, TakesWhateverIsWrittenAndKeepsNothing) {
  ConStream stream;
  ASSERT_TRUE(stream.is_open());
  stream << "debugging text " << 42 << std::endl;
  EXPECT_TRUE(stream.good());
}

}  // namespace
}  // namespace kiv::gui
