/*
 * Checks the interposer operations against a scripted device handle: detection through the version
 * log page, firmware and bootloader downloads, the reset flag, SAS port and SATA link counters,
 * and PHY settings. Each test queues answers on dev, which are used in order, calls an operation
 * on rec, and checks the return value, the record's fields, the traced output, and dev->log's CDBs
 * and outgoing data. SetUp gives rec the fixture's handle and marks a card present, because most
 * operations refuse a record without one.
 */
#include "core/ops/interposer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/discovery/discovery.h"
#include "capture_stdout.h"
#include "platform/bytes.h"
#include "scripted_handle.h"

namespace {

using Bytes = std::vector<u8>;

// --- Pages as the card answers them ------------------------------------------------

// LOG SENSE of cumulative values of a page, with its allocation length.
Bytes logSenseCdb(u8 page, u16 alloc) {
  // Byte 2 holds 0x40 ORed with the page code, and the allocation length sits big-endian in bytes
  // 7-8; for example, page 0x35 with 162 gives byte 2 = 0x75 and bytes 7-8 = 0x00, 0xA2.
  Bytes cdb = {0x4D, 0, static_cast<u8>(0x40 | page), 0, 0, 0, 0, 0, 0, 0};
  kiv::putBe16(&cdb[7], alloc);
  return cdb;
}

Bytes supportedPages(const Bytes& codes) {
  // Byte 3 is the code count, so this form holds at most 255 codes.
  Bytes p = {0x00, 0x00, 0x00, static_cast<u8>(codes.size())};
  p.insert(p.end(), codes.begin(), codes.end());
  return p;
}

void putText(Bytes& page, size_t at, const std::string& text) {
  // The caller must keep at + text.size() within the page.
  std::memcpy(&page[at], text.data(), text.size());
}

// A version page of total length L with each text at its place for that L.
Bytes versionPage(u32 total, const std::string& chip = "2520") {
  Bytes p(total, 0);
  p[0] = 0x35;
  // Bytes 2-3 hold total - 4; for example, 158 gives 154, so a reader adding the 4 header bytes
  // gets back the total.
  kiv::putBe16(&p[2], total - 4);
  putText(p, 8, chip);
  p[12] = 'B';
  p[13] = '0';
  p[14] = 0x01;  // not printable: becomes a blank
  // Also not printable; ChipRevision is expected as "B0  " with two blanks.
  p[15] = 0xC8;
  // Each text names the form it belongs to, so a test can tell which offset was read; a 162-byte
  // page gets the same texts as a 158-byte one.
  if (total == 118) putText(p, 106, "FW-118-ABCDE");
  if (total == 142) putText(p, 118, "FW-142-ABCDE");
  if (total >= 158) {
    putText(p, 126, "FW-158-ABCDE");
    putText(p, 138, "BL-12345678X");
    putText(p, 150, "CFG-0007");
  }
  return p;
}

// Mode page 0x32 behind the MODE SENSE(6) header and one block descriptor.
Bytes firmwareControlPage(u8 byte17 = 0x41, u8 byte19 = 0x04) {
  // 4 header bytes plus an 8-byte block descriptor put the page at byte 12; d[0] is the mode data
  // length, 23, which excludes itself.
  Bytes d(24, 0);
  d[0] = static_cast<u8>(d.size() - 1);
  d[3] = 8;
  d[12] = 0x32;
  d[13] = 10;
  d[17] = byte17;
  d[19] = byte19;
  // A marker past byte 19 that a write must send back unchanged.
  d[20] = 0x5A;
  return d;
}

// One SAS port parameter with one phy descriptor (SPL layout), counters set.
Bytes sasPortParameter(u8 port, u32 base) {
  // A 4-byte parameter header plus the 52 bytes in p[3]; the four counters sit big-endian at bytes
  // 40-55 as base, base+1, base+2, base+3.
  Bytes p(56, 0);
  kiv::putBe16(&p[0], port);
  p[2] = 0x03;
  p[3] = 52;
  p[4] = 0x06;  // SAS
  p[7] = 1;     // one phy
  p[11] = 44;   // descriptor length
  for (u32 i = 0; i < 4; ++i) kiv::putBe32(&p[40 + 4 * i], base + i);
  return p;
}

Bytes sasPortPage(const std::vector<Bytes>& params) {
  Bytes p = {0x18, 0, 0, 0};
  for (const Bytes& q : params) p.insert(p.end(), q.begin(), q.end());
  // The page length is filled in last and covers every parameter added; for two ports it is 2 × 56
  // = 112.
  kiv::putBe16(&p[2], static_cast<u32>(p.size() - 4));
  return p;
}

Bytes sataLinkPage(u32 total = 36) {
  Bytes p(total, 0);
  p[0] = 0x30;
  kiv::putBe16(&p[2], total - 4);
  // Six 16-bit counters and one 32-bit counter at offset 16; the guards drop fields that do not
  // fit, so short totals still build a page.
  const u32 at16[] = {10, 14, 22, 26, 30, 34};
  const u32 values[] = {0x0101, 0x0202, 0x0404, 0x0505, 0x0606, 0x0707};
  for (int i = 0; i < 6; ++i)
    if (at16[i] + 2 <= total) kiv::putBe16(&p[at16[i]], values[i]);
  if (total >= 20) kiv::putBe32(&p[16], 0x03030303);
  return p;
}

// Mode page 0x39 behind the 8-byte MODE SENSE(10) header.
Bytes phyControlPage(int subpage) {
  // The first 8 bytes are the MODE SENSE(10) header, and the page follows at byte 8.
  Bytes d(8, 0);
  d[0] = 0x77;  // header bytes the write must zero
  d[1] = 0x66;
  Bytes page;
  if (subpage == 0) {
    // The filler 0xA0 lets a write test see which bits outside the fields are kept.
    page.assign(36, 0xA0);
    page[0] = 0x39;
    page[1] = 34;
    page[5] = 0xA7;  // phy 0 amplitude 7
    page[7] = 0xF5;  // phy 0 post-emphasis 5
    page[8] = 0xE5;  // phy 0 pre-emphasis 2
    page[21] = 0x3C;
    page[23] = 0x0A;
    page[24] = 0x10;
  } else {
    page.assign(22, 0);
    // Page code 0x39 with bit 0x40 set, subpage 1 in byte 1, and a 16-bit length of 18 at bytes
    // 2-3, giving 22 bytes in all.
    page[0] = 0x79;
    page[1] = 0x01;
    kiv::putBe16(&page[2], 18);
    page[6] = 0x9B;   // 6G amplitude 0xB
    page[7] = 0x5C;   // 3G amplitude 5, 1.5G amplitude 0xC
    page[8] = 0xF6;   // 6G post-emphasis 6
    page[9] = 0x83;   // 3G post-emphasis 0, 1.5G 3
    page[10] = 0xDF;  // pre-emphasis 1
    page[21] = 0x42;
  }
  d.insert(d.end(), page.begin(), page.end());
  return d;
}

class Interposer : public ScriptedHandleTest {
 protected:
  void SetUp() override {
    ScriptedHandleTest::SetUp();
    // Type 1 means a card is present, so operations that refuse a disk without one go ahead.
    rec.devHandle = dh;
    rec.interposer.interposerType = 1;
  }
  // Queues an answer of which only the first `arrived` bytes reach the host.
  void answerCut(Bytes data, u32 arrived) {
    kiv::platform::ScriptedAnswer a;
    // Cuts the data to what arrived; a larger `arrived` would pad with zero bytes.
    data.resize(arrived);
    a.data = std::move(data);
    dev->answers.push_back(std::move(a));
  }
  // Detection on a record that held a card, with the answers `queue` gives.
  int detectWith(const std::function<void()>& queue) {
    // Clearing both keeps leftovers from an earlier case out of this run, so log size counts only
    // this detection's commands.
    dev->log.clear();
    dev->answers.clear();
    // Starting from 1 shows that a result of 0 is detection clearing the type, not a leftover.
    rec.interposer.interposerType = 1;
    queue();
    return detectInterposer(&rec);
  }
  std::string stdoutOf(const std::function<void()>& f, int level = 0) {
    // `level` is the trace level f runs under; level 0 prints nothing in InfoTraceAtLevel3.
    return captured(level, f);
  }
  DiskRecord rec{};
};

// --- Detection -------------------------------------------------------------------------

TEST_F(Interposer, VersionPageFormsFillTheirTexts) {
  struct Case {
    u32 total;
    const char* firmware;
    const char* bootloader;
    const char* configData;
  } cases[] = {
      {118, "FW-118-ABCDE", "", ""},
      {142, "FW-142-ABCDE", "", ""},
      {158, "FW-158-ABCDE", "BL-12345678X", "CFG-0007"},
      {162, "FW-158-ABCDE", "BL-12345678X", "CFG-0007"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    dev->log.clear();
    // Clears texts from the previous form so an empty expectation really checks a field left
    // empty.
    rec.interposer = InterposerInfo{};
    answer(supportedPages({0x00, 0x0D, 0x18, 0x30, 0x35}));
    answer(versionPage(c.total));
    EXPECT_EQ(detectInterposer(&rec), 1);
    EXPECT_EQ(rec.interposer.interposerType, 1u);
    EXPECT_STREQ(rec.interposer.ChipIdentifier, "2520");
    EXPECT_STREQ(rec.interposer.ChipRevision, "B0  ");
    EXPECT_STREQ(rec.interposer.FirmwareRevision, c.firmware);
    EXPECT_STREQ(rec.interposer.BootloaderVersion, c.bootloader);
    EXPECT_STREQ(rec.interposer.ConfigDataVersion, c.configData);
    ASSERT_EQ(dev->log.size(), 2u);
    EXPECT_EQ(dev->log[0].cdb, logSenseCdb(0x00, 32));
    // The version page is always asked for with 162, the longest form, whatever length then
    // arrives.
    EXPECT_EQ(dev->log[1].cdb, logSenseCdb(0x35, 162));
  }
}

TEST_F(Interposer, PagesThatAreNotAnSs2530LeaveTheInfoCleared) {
  struct Case {
    const char* name;
    Bytes version;
    u32 arrived;
  } cases[] = {
      {"unsupported length 124", versionPage(124), 124},
      {"chip 2530", versionPage(158, "2530"), 158},
      {"chip 2530 cut short", versionPage(158, "2530"), 150},
      {"a page of 12 bytes, whole", Bytes{0x35, 0, 0, 8, 0, 0, 0, 0, '2', '5', '2', '0'}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stale text and readFailed flag, both set before detection, show that a refusal clears
    // them.
    std::strcpy(rec.interposer.FirmwareRevision, "stale");
    rec.interposer.interposerType = 1;
    answer(supportedPages({0x35}));
    answerCut(c.version, c.arrived);
    rec.interposer.readFailed = true;
    EXPECT_EQ(detectInterposer(&rec), 0);
    EXPECT_EQ(rec.interposer.interposerType, 0u);
    EXPECT_STREQ(rec.interposer.FirmwareRevision, "");
    EXPECT_FALSE(interposerReadFailed(&rec));
  }
}

// Each case ends after the first LOG SENSE: a refused command or a list without 0x35 stops
// detection before any version-page request.
TEST_F(Interposer, NoVersionPageNoSecondCommand) {
  struct Case {
    const char* name;
    std::function<void()> queue;
  } cases[] = {
      {"no LOG SENSE (ILLEGAL REQUEST)", [&] { checkCondition({0x70, 0, 5, 0, 0, 0, 0, 10}); }},
      {"no such page (ILLEGAL REQUEST, descriptor sense)", [&] { checkCondition({0x72, 5, 0x24, 0}); }},
      {"page 0x35 not listed", [&] { answer(supportedPages({0x00, 0x0D, 0x18})); }},
      {"empty list", [&] { answer(supportedPages({})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectWith(c.queue), 0);
    EXPECT_EQ(dev->log.size(), 1u);
  }
}

// A LOG SENSE that fails otherwise than with ILLEGAL REQUEST, to the end of
// the send's retries, or a version page cut short before it could be told,
// leaves it unknown whether a card is there: no card, and the read failed.
TEST_F(Interposer, AReadThatFailsIsNoAnswer) {
  // Status 0x08 with no data; three of them use up the retries, so three commands are logged.
  auto busy = [&] {
    kiv::platform::ScriptedAnswer a;
    a.status = 0x08;
    dev->answers.push_back(a);
  };
  const Bytes notReady = {0x70, 0, 2, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04, 0x01};
  // Cut lists count as failures, not as "not listed". For example, 6 of 7 bytes keep codes 0x18
  // and 0x30 but lose 0x35, and 5 bytes carry one of four listed codes.
  struct Case {
    const char* name;
    std::function<void()> queue;
    size_t commands;
  } cases[] = {
      {"supported pages: transport failure", [&] { ioctlFailure(); }, 1},
      {"supported pages: BUSY at all three sends", [&] { busy(); busy(); busy(); }, 3},
      {"supported pages: NOT READY", [&] { checkCondition(notReady); }, 1},
      {"supported pages: MEDIUM ERROR, descriptor sense", [&] { checkCondition({0x72, 3, 0x11, 0}); }, 1},
      {"supported pages: list cut short, the version page among the bytes lost", [&] { answerCut(supportedPages({0x18, 0x30, 0x35}), 6); }, 1},
      {"supported pages: one byte of four codes", [&] { answerCut(supportedPages({0x00, 0x18, 0x30, 0x35}), 5); }, 1},
      {"supported pages: header cut", [&] { answerCut(supportedPages({0x35}), 3); }, 1},
      {"supported pages: nothing arrived", [&] { answerCut(supportedPages({0x35}), 0); }, 1},
      {"version page: transport failure", [&] { answer(supportedPages({0x35})); ioctlFailure(); }, 2},
      {"version page: NOT READY", [&] { answer(supportedPages({0x35})); checkCondition(notReady); }, 2},
      {"version page of 158 bytes cut at 150", [&] { answer(supportedPages({0x35})); answerCut(versionPage(158), 150); }, 2},
      {"version page cut before the chip fields", [&] { answer(supportedPages({0x35})); answerCut(versionPage(158), 12); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectWith(c.queue), INTERPOSER_READ_FAILED);
    EXPECT_EQ(rec.interposer.interposerType, 0u);
    EXPECT_TRUE(interposerReadFailed(&rec));
    EXPECT_EQ(dev->log.size(), c.commands);
    // Every operation but the SAS port counters takes it as no card.
    u32 out[8] = {};
    EXPECT_EQ(getInterposerErrorCounters(&rec, out, 8, INTERPOSER_SIDE_SATA), -1);
    EXPECT_EQ(dev->log.size(), c.commands);
  }
  // Read again, the card is there and the failure forgotten.
  answer(supportedPages({0x35}));
  answer(versionPage(158));
  EXPECT_EQ(detectInterposer(&rec), 1);
  EXPECT_FALSE(interposerReadFailed(&rec));
  // A listed version page the disk then says it does not have: no card.
  EXPECT_EQ(detectWith([&] { answer(supportedPages({0x35})); checkCondition({0x70, 0, 5, 0, 0, 0, 0, 10}); }), 0);
  EXPECT_FALSE(interposerReadFailed(&rec));
}

// A list of supported pages longer than the first allocation (32 bytes) is
// asked for again with the length its header gives: the version page may
// be among the codes that did not fit.
TEST_F(Interposer, ALongListIsAskedForAgainWhole) {
  // Forty codes make a 44-byte list, whose first 32 bytes hold only 28 codes, so 0x35 at the end
  // is seen only on the second request.
  auto codes = [](bool withVersionPage) {
    Bytes c;
    for (u8 code = 1; code <= 39; ++code) c.push_back(code);
    c.push_back(withVersionPage ? 0x35 : 0x28);
    return c;
  };
  struct Case {
    const char* name;
    std::function<void()> queue;
    int result;
    size_t commands;
  } cases[] = {
      {"version page past the first allocation", [&] { answer(supportedPages(codes(true))); answer(supportedPages(codes(true))); answer(versionPage(158)); }, 1, 3},
      {"no version page in the whole list", [&] { answer(supportedPages(codes(false))); answer(supportedPages(codes(false))); }, 0, 2},
      {"the whole list cut short", [&] { answer(supportedPages(codes(true))); answerCut(supportedPages(codes(true)), 40); }, INTERPOSER_READ_FAILED, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectWith(c.queue), c.result);
    ASSERT_EQ(dev->log.size(), c.commands);
    EXPECT_EQ(dev->log[0].cdb, logSenseCdb(0x00, 32));
    // The second request's allocation is 4 + 40 = 44, taken from the first answer's header.
    EXPECT_EQ(dev->log[1].cdb, logSenseCdb(0x00, 44));
  }
}

// ILLEGAL REQUEST answers the command that got it only in the sense forms
// of a current error (fixed 0x70, descriptor 0x72): the disk has no such
// page, so no card. A deferred error (0x71, 0x73) with the same key reports
// an earlier command's failure: the read failed, and nothing follows it.
TEST_F(Interposer, OnlyACurrentIllegalRequestSaysThePageIsNotThere) {
  auto illegalRequest = [](u8 code) {
    // Invalid field in CDB; fixed format keeps the key in byte 2, descriptor format in byte 1.
    return code >= 0x72 ? Bytes{code, 5, 0x24, 0, 0, 0, 0, 0}
                        : Bytes{code, 0, 5, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
  };
  Bytes longList = supportedPages([] {
    Bytes c;
    for (u8 code = 1; code <= 39; ++code) c.push_back(code);
    c.push_back(0x35);
    return c;
  }());
  struct Path {
    const char* name;
    std::function<void(const Bytes& sense)> queue;
    size_t commands;  // up to and with the one refused
  } paths[] = {
      {"supported pages", [&](const Bytes& sense) { checkCondition(sense); }, 1},
      {"the whole list, asked again", [&](const Bytes& sense) { answer(longList); checkCondition(sense); }, 2},
      {"version page", [&](const Bytes& sense) { answer(supportedPages({0x35})); checkCondition(sense); }, 2},
  };
  struct Form {
    u8 code;
    int result;
  } forms[] = {{0x70, 0}, {0x71, INTERPOSER_READ_FAILED}, {0x72, 0}, {0x73, INTERPOSER_READ_FAILED}};
  for (const Path& p : paths) {
    for (const Form& f : forms) {
      SCOPED_TRACE(std::string(p.name) + ", response code " + std::to_string(f.code));
      EXPECT_EQ(detectWith([&] { p.queue(illegalRequest(f.code)); }), f.result);
      EXPECT_EQ(interposerReadFailed(&rec), f.result == INTERPOSER_READ_FAILED);
      // Nothing is sent after the refused command.
      EXPECT_EQ(dev->log.size(), p.commands);
    }
  }
}

TEST_F(Interposer, ParserMarksAnUnknownFormAndRefusesAMissingHeader) {
  InterposerInfo info{};
  Bytes page = versionPage(124);
  // A length with no known form still parses: the chip is filled and the firmware reads "UNKNOWN".
  EXPECT_EQ(parseInterposerVersionPage(page.data(), u32(page.size()), &info), 1);
  EXPECT_STREQ(info.FirmwareRevision, "UNKNOWN");
  EXPECT_STREQ(info.ChipIdentifier, "2520");

  page = versionPage(158);
  info = InterposerInfo{};
  // One byte short of the 158 the header claims, the page is treated as an unknown form, so the
  // 158 form's texts, such as the bootloader, stay empty.
  EXPECT_EQ(parseInterposerVersionPage(page.data(), 157, &info), 1);
  EXPECT_STREQ(info.FirmwareRevision, "UNKNOWN");
  EXPECT_STREQ(info.BootloaderVersion, "");

  info = InterposerInfo{};
  // Fifteen bytes end before the chip fields at 8-15 are complete, so the parser returns 0 and
  // leaves the type 0.
  EXPECT_EQ(parseInterposerVersionPage(page.data(), 15, &info), 0);
  EXPECT_EQ(info.interposerType, 0u);
}

TEST_F(Interposer, InfoTraceAtLevel3) {
  // Each detection uses two answers, so both runs queue their own pair.
  answer(supportedPages({0x35}));
  answer(versionPage(158));
  std::string out = stdoutOf([&] { detectInterposer(&rec); }, 3);
  EXPECT_NE(out.find("Information of LSI SS2530 interposer card:\nChipIdentifier: 2520\n"
                     "ChipRevision: B0  \nBootloaderVersion: BL-12345678X\n"
                     "FirmwareRevision: FW-158-ABCDE\nConfigDataVersion: CFG-0007\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Interposer Type of handle"), std::string::npos);
  answer(supportedPages({0x35}));
  answer(versionPage(158));
  // At level 0 the same detection prints nothing at all.
  EXPECT_EQ(stdoutOf([&] { detectInterposer(&rec); }, 0), "");
}

// --- A disk without a card -------------------------------------------------------------

TEST_F(Interposer, DiskWithoutCardGetsNoCommand) {
  // With type 0, every operation, both counter sides included, returns -1 and sends no command.
  rec.interposer.interposerType = 0;
  const u8 image[16] = {1, 2, 3};
  u32 out[16] = {};
  const u32 in[7] = {};
  const std::pair<const char*, std::function<int()>> ops[] = {
      {"firmware", [&] { return interposerDownloadFirmware(&rec, image, sizeof image); }},
      {"bootloader", [&] { return interposerDownloadBootloader(&rec, image, sizeof image); }},
      {"reset", [&] { return resetInterposer(&rec); }},
      {"clear SATA counters", [&] { return clearInterposerSataErrorCount(&rec); }},
      {"SAS side", [&] { return getInterposerErrorCounters(&rec, out, 16, 0); }},
      {"SATA side", [&] { return getInterposerErrorCounters(&rec, out, 16, 1); }},
      {"PHY read 0", [&] { return getInterposerPhySetting(&rec, out, 16, 0); }},
      {"PHY read 1", [&] { return getInterposerPhySetting(&rec, out, 16, 1); }},
      {"PHY write 0", [&] { return setInterposerPhySetting(&rec, in, 7, 0); }},
      {"PHY write 1", [&] { return setInterposerPhySetting(&rec, in, 7, 1); }},
  };
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    EXPECT_EQ(op(), -1);
  }
  EXPECT_TRUE(dev->log.empty());
}

// --- Downloads ------------------------------------------------------------------------------

class InterposerDownload : public Interposer {
 protected:
  Bytes image(u32 len) {
    Bytes b(len);
    // Byte i is (i × 13 + 5) mod 256, so each piece's data shows which offset it came from.
    for (u32 i = 0; i < len; ++i) b[i] = u8(i * 13 + 5);
    return b;
  }
};

// Pieces are at most 4096 bytes. A length that is a whole multiple of 4096 ends with an empty
// command, so 8192 gives 4096, 4096, 0. Otherwise the last piece is the remainder, so 5000 gives
// 4096, 904. Progress starts at "00%" and each update backs over three characters, so 4096 of 5000
// prints 81%.
TEST_F(InterposerDownload, FirmwarePiecesByImageLength) {
  struct Case {
    u32 len;
    std::vector<u32> pieces;
    const char* progress;
  } cases[] = {
      {8192, {4096, 4096, 0}, "00%\b\b\b50%\b\b\b100%\b\b\b100%"},
      {5000, {4096, 904}, "00%\b\b\b81%\b\b\b100%"},
      {100, {100}, "00%\b\b\b100%"},
      {4096, {4096, 0}, "00%\b\b\b100%\b\b\b100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.len);
    dev->log.clear();
    Bytes img = image(c.len);
    int r = 0;
    EXPECT_EQ(stdoutOf([&] { r = interposerDownloadFirmware(&rec, img.data(), c.len); }),
              c.progress);
    EXPECT_EQ(r, 0);
    ASSERT_EQ(dev->log.size(), c.pieces.size());
    u32 offset = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      const auto& req = dev->log[i];
      Bytes cdb(10, 0);
      // WRITE BUFFER, mode 7, buffer 1, with a 24-bit offset at bytes 3-5 and a 24-bit length at
      // bytes 6-8.
      cdb[0] = 0x3B;
      cdb[1] = 7;
      cdb[2] = 1;
      kiv::putBe24(&cdb[3], offset);
      kiv::putBe24(&cdb[6], c.pieces[i]);
      EXPECT_EQ(req.cdb, cdb) << i;
      EXPECT_EQ(req.dataOut, Bytes(img.begin() + offset, img.begin() + offset + c.pieces[i])) << i;
      offset += c.pieces[i];
    }
  }
}

TEST_F(InterposerDownload, FailedPieceStopsTheFirmware) {
  Bytes img = image(10000);
  // The first piece succeeds and the second fails, so only two commands go out.
  answer({});
  ioctlFailure();
  std::string out = stdoutOf([&] { EXPECT_EQ(interposerDownloadFirmware(&rec, img.data(), 10000), -1); }, 1);
  EXPECT_EQ(dev->log.size(), 2u);
  // The offset of the failed second piece, 4096, appears in the message exactly as written here.
  EXPECT_NE(out.find("Send Write Buffer command error at offset 0x00004096"), std::string::npos) << out;
}

TEST_F(InterposerDownload, BootloaderGoesWholeToBufferEF) {
  Bytes img = image(20000);
  EXPECT_EQ(interposerDownloadBootloader(&rec, img.data(), 20000), 0);
  ASSERT_EQ(dev->log.size(), 1u);
  // One command for the whole image to buffer 0xEF at offset 0; 20000 is 0x004E20 in bytes 6-8.
  EXPECT_EQ(dev->log[0].cdb, (Bytes{0x3B, 7, 0xEF, 0, 0, 0, 0x00, 0x4E, 0x20, 0}));
  EXPECT_EQ(dev->log[0].dataOut, img);

  ioctlFailure();
  std::string out = stdoutOf([&] { EXPECT_EQ(interposerDownloadBootloader(&rec, img.data(), 20000), -1); }, 1);
  EXPECT_NE(out.find("Send Write Buffer command to upgrade bootloader fail\n"), std::string::npos);
}

// A zero length or null image is refused before any progress text or command.
TEST_F(InterposerDownload, EmptyImagesAreRefusedBeforeAnything) {
  const u8 byte = 0;
  std::string out = stdoutOf([&] {
    EXPECT_EQ(interposerDownloadFirmware(&rec, &byte, 0), -1);
    EXPECT_EQ(interposerDownloadBootloader(&rec, &byte, 0), -1);
    EXPECT_EQ(interposerDownloadFirmware(&rec, nullptr, 10), -1);
  });
  EXPECT_EQ(out, "");  // not even the progress start
  EXPECT_TRUE(dev->log.empty());
}

TEST_F(InterposerDownload, ImagesBeyondTheOffsetFieldAreRefusedBeforeAnything) {
  // 0x1000000 needs 25 bits, one more than the 24-bit offset and length fields hold.
  Bytes img(0x1000000);
  std::string out = stdoutOf([&] {
    EXPECT_EQ(interposerDownloadFirmware(&rec, img.data(), u32(img.size())), -1);
    EXPECT_EQ(interposerDownloadBootloader(&rec, img.data(), u32(img.size())), -1);
  });
  EXPECT_EQ(out, "");
  EXPECT_TRUE(dev->log.empty());
  // An image of whole pieces inside the field still goes, ending with its
  // empty command at offset = its length.
  img.resize(0xFFF000);
  stdoutOf([&] { EXPECT_EQ(interposerDownloadFirmware(&rec, img.data(), u32(img.size())), 0); });
  ASSERT_EQ(dev->log.size(), 0xFFFu + 1);
  EXPECT_EQ(dev->log.back().cdb, (Bytes{0x3B, 7, 1, 0xFF, 0xF0, 0x00, 0, 0, 0, 0}));
}

// --- Reset flag ---------------------------------------------------------------------------

TEST_F(Interposer, ResetSetsTheFlagAndSendsThePageBack) {
  // Both operations read page 0x32 with MODE SENSE(6), allocation 128, and write it back with MODE
  // SELECT(6), 0x10 in byte 1, length 24.
  const std::pair<const char*, int (*)(DiskRecord*)> ops[] = {
      {"reset", resetInterposer}, {"clear SATA counters", clearInterposerSataErrorCount}};
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    dev->log.clear();
    Bytes page = firmwareControlPage();
    answer(page);
    std::string out = stdoutOf([&] { EXPECT_EQ(op(&rec), 0); }, 3);
    EXPECT_NE(out.find("Default Reboot Option: 2\n"), std::string::npos) << out;
    ASSERT_EQ(dev->log.size(), 2u);
    EXPECT_EQ(dev->log[0].cdb, (Bytes{0x1A, 0, 0x32, 0, 128, 0}));
    EXPECT_EQ(dev->log[1].cdb, (Bytes{0x15, 0x10, 0, 0, 24, 0}));
    // Only bit 0x08 of byte 17 changes: 0x41 becomes 0x49.
    page[17] |= 0x08;
    EXPECT_EQ(dev->log[1].dataOut, page);
  }
}

TEST_F(Interposer, ResetSendsNoMoreThanArrived) {
  Bytes page = firmwareControlPage();
  // The write length follows the 24 bytes that arrived, not the claimed 101.
  page[0] = 100;  // claims more than the 24 bytes sent
  answer(page);
  EXPECT_EQ(resetInterposer(&rec), 0);
  ASSERT_EQ(dev->log.size(), 2u);
  EXPECT_EQ(dev->log[1].cdb[4], 24);
  EXPECT_EQ(dev->log[1].dataOut.size(), 24u);
}

// With 17 bytes, byte 17 never arrived. A mode data length of 16 covers only bytes 0-16. Both
// refuse without a write, and only the second prints its trace.
TEST_F(Interposer, ResetRefusesAPageWithoutTheFlagByte) {
  struct Case {
    const char* name;
    u32 arrived;
    u8 modeDataLength;
    bool traced;
  } cases[] = {
      {"17 bytes arrived", 17, 23, false},
      {"mode data length 16", 24, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev->log.clear();
    Bytes page = firmwareControlPage();
    page[0] = c.modeDataLength;
    answerCut(page, c.arrived);
    std::string out = stdoutOf([&] { EXPECT_EQ(resetInterposer(&rec), -1); }, 3);
    EXPECT_EQ(dev->log.size(), 1u);
    EXPECT_EQ(out.find("Default Reboot Option") != std::string::npos, c.traced) << out;
  }
}

TEST_F(Interposer, ResetWithByte19MissingStillSetsTheFlag) {
  Bytes page = firmwareControlPage();
  // 17 + 1 = 18 bytes: byte 17 is there but byte 19 is not, so the flag is set, nothing is traced,
  // and 18 bytes go back.
  page[0] = 17;
  answerCut(page, 18);
  std::string out = stdoutOf([&] { EXPECT_EQ(resetInterposer(&rec), 0); }, 3);
  EXPECT_EQ(out.find("Default Reboot Option"), std::string::npos);
  ASSERT_EQ(dev->log.size(), 2u);
  EXPECT_EQ(dev->log[1].dataOut.size(), 18u);
  EXPECT_EQ(dev->log[1].dataOut[17], 0x49);
}

TEST_F(Interposer, ResetFailures) {
  std::string out = stdoutOf([&] {
    ioctlFailure();
    EXPECT_EQ(resetInterposer(&rec), -1);
    answer(firmwareControlPage());
    ioctlFailure();
    EXPECT_EQ(resetInterposer(&rec), -1);
  }, 1);
  // The first reset fails on the read (one command); the second reads, then fails on the write
  // (two more).
  EXPECT_EQ(dev->log.size(), 3u);
  EXPECT_NE(out.find("Get alta Firmware Parameter Control page fail\n"), std::string::npos);
  EXPECT_NE(out.find("Send alta Firmware Parameter Control page fail\n"), std::string::npos);
}

// --- SAS port counters -----------------------------------------------------------------------

TEST_F(Interposer, SasPortCountersFourPerPort) {
  rec.interposer.interposerType = 0;  // plain SAS disks answer this page too
  answer(sasPortPage({sasPortParameter(1, 0x100), sasPortParameter(2, 0x200)}));
  u32 out[12] = {};
  // Two ports with four counters each give 8, read with LOG SENSE of page 0x18, allocation 512.
  ASSERT_EQ(getSasPortErrorCounters(&rec, out, 12), 8);
  const u32 expected[8] = {0x100, 0x101, 0x102, 0x103, 0x200, 0x201, 0x202, 0x203};
  EXPECT_TRUE(std::equal(expected, expected + 8, out));
  EXPECT_EQ(dev->log[0].cdb, logSenseCdb(0x18, 512));
}

TEST_F(Interposer, SasPortCountersStopBeforeAPortThatDoesNotFit) {
  answer(sasPortPage({sasPortParameter(1, 0x10), sasPortParameter(2, 0x20), sasPortParameter(3, 0x30)}));
  u32 out[11] = {};
  // A capacity of 11 holds two ports (8) but not a third (12); out[8] stays untouched.
  EXPECT_EQ(getInterposerErrorCounters(&rec, out, 11, 0), 8);
  EXPECT_EQ(out[8], 0u);
  answer(sasPortPage({sasPortParameter(1, 0x10)}));
  // With capacity 7, the call returns -1 even for a single port.
  EXPECT_EQ(getInterposerErrorCounters(&rec, out, 7, 0), -1);
}

TEST_F(Interposer, HostileSasPortPages) {
  const Bytes good = sasPortParameter(1, 0x100);
  struct Case {
    const char* name;
    Bytes page;
    u32 arrived;  // 0: all
    int result;
  } cases[] = {
      {"page length beyond what arrived", [&] {
         Bytes p = sasPortPage({good, good});
         kiv::putBe16(&p[2], 2000);
         return p;
       }(), 0, 8},
      {"second parameter cut by the transfer", sasPortPage({good, good}), 4 + 56 + 30, 4},
      {"second parameter beyond the page length", [&] {
         Bytes p = sasPortPage({good, good});
         kiv::putBe16(&p[2], 56 + 20);
         return p;
       }(), 0, 4},
      {"parameter shorter than its counters", [&] {
         Bytes q = good;
         q[3] = 8;
         q[11] = 0;  // descriptor length matches the parameter (8 + 4 = 0 + 12)
         return sasPortPage({q});
       }(), 0, -1},
      {"zero-length parameter", [&] {
         Bytes q(4, 0);
         return sasPortPage({q, good});
       }(), 0, -1},
      {"two phys in one port", [&] {
         Bytes q = good;
         q.resize(56 + 48);
         q[3] = 100;
         return sasPortPage({q});
       }(), 0, -1},
      {"only the page header", sasPortPage({}), 0, 0},
      {"header cut", sasPortPage({good}), 3, 0},
      {"trailing bytes after the page", [&] {
         Bytes p = sasPortPage({good});
         p.resize(p.size() + 10, 0xFF);
         return p;
       }(), 0, 4},
  };
  // The cases show that parsing is bounded by whichever ends first, the bytes that arrived or the
  // page length. A claimed 2000 still yields both ports, and 90 arrived bytes or a length of 76
  // yield one. Malformed parameters give -1 with a message; an empty or cut header gives 0; bytes
  // past the page are ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes page = c.page;
    // An `arrived` of 0 keeps the whole page.
    if (c.arrived != 0) page.resize(c.arrived);
    answer(page);
    u32 out[32] = {};
    std::string text = stdoutOf([&] { EXPECT_EQ(getSasPortErrorCounters(&rec, out, 32), c.result); });
    if (c.result > 0) {
      EXPECT_EQ(out[0], 0x100u);
    }
    if (c.result < 0) {
      EXPECT_NE(text.find("sas port"), std::string::npos) << text;
    }
  }
}

TEST_F(Interposer, SasPortPageFailurePrinted) {
  ioctlFailure();
  u32 out[8];
  std::string text = stdoutOf([&] { EXPECT_EQ(getSasPortErrorCounters(&rec, out, 8), -1); });
  // The failure message is the only output.
  EXPECT_EQ(text, "Get Protocol Specific Port Log Page fail.\n");
}

// --- SATA link counters ---------------------------------------------------------------------

TEST_F(Interposer, SataLinkCounters) {
  answer(sataLinkPage());
  u32 out[7] = {};
  // The 32-bit counter at offset 16 lands third, between the 16-bit ones at 14 and 22; the request
  // is LOG SENSE of page 0x30 with allocation 256.
  ASSERT_EQ(getInterposerErrorCounters(&rec, out, 7, 1), 7);
  const u32 expected[7] = {0x0101, 0x0202, 0x03030303, 0x0404, 0x0505, 0x0606, 0x0707};
  EXPECT_TRUE(std::equal(expected, expected + 7, out));
  EXPECT_EQ(dev->log[0].cdb, logSenseCdb(0x30, 256));
}

TEST_F(Interposer, SataLinkPageRefusals) {
  struct Case {
    const char* name;
    Bytes page;
    u32 capacity;
    int result;
  } cases[] = {
      {"length 28 (L = 32)", sataLinkPage(32), 7, -2},
      {"length 40", sataLinkPage(40), 7, -2},
      {"L = 36 but 30 bytes arrived", [] {
         Bytes p = sataLinkPage();
         p.resize(30);
         return p;
       }(), 7, -2},
      {"capacity 6", sataLinkPage(), 6, -1},
  };
  // Only a page length of 32 (L = 36) with all 36 bytes arrived is accepted (-2 otherwise), and a
  // capacity under 7 gives -1; out stays untouched either way.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.page);
    u32 out[7] = {};
    EXPECT_EQ(getInterposerErrorCounters(&rec, out, c.capacity, 1), c.result);
    EXPECT_EQ(out[0], 0u);
  }
  ioctlFailure();
  u32 out[7];
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(getInterposerErrorCounters(&rec, out, 7, 1), -1); }),
            "Get SATA LINK ERRORS Log Page fail.\n");
  // A side other than 0 or 1 is refused.
  EXPECT_EQ(getInterposerErrorCounters(&rec, out, 7, 2), -1);
}

// --- PHY settings --------------------------------------------------------------------------------

TEST_F(Interposer, PhySettingsRead) {
  struct Case {
    int kind;
    std::vector<u32> values;
  } cases[] = {
      {0, {7, 5, 2, 0xC, 2, 1}},
      {1, {0xC, 5, 0xB, 3, 0, 6, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    dev->log.clear();
    answer(phyControlPage(c.kind));
    u32 out[8] = {};
    ASSERT_EQ(getInterposerPhySetting(&rec, out, 8, c.kind), int(c.values.size()));
    EXPECT_EQ(std::vector<u32>(out, out + c.values.size()), c.values);
    // MODE SENSE(10) with 0x08 in byte 1, page 0x39, the subpage in byte 3 and allocation 128.
    EXPECT_EQ(dev->log[0].cdb, (Bytes{0x5A, 0x08, 0x39, u8(c.kind), 0, 0, 0, 0, 128, 0}));
  }
}

TEST_F(Interposer, PhySettingsRefusals) {
  struct Case {
    const char* name;
    int kind;
    Bytes data;
    u32 capacity;
    int result;
  } cases[] = {
      {"subpage 0 of length 30", 0, [] {
         Bytes d = phyControlPage(0);
         d[9] = 28;
         return d;
       }(), 6, -2},
      {"subpage 1 of length 26", 1, [] {
         Bytes d = phyControlPage(1);
         d[11] = 22;
         return d;
       }(), 7, -2},
      {"subpage 1 cut short", 1, [] {
         Bytes d = phyControlPage(1);
         d.resize(25);
         return d;
       }(), 7, -2},
      {"capacity 5", 0, phyControlPage(0), 5, -1},
      {"capacity 6 for subpage 1", 1, phyControlPage(1), 6, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads and writes refuse alike, after the one MODE SENSE, and leave values untouched.
    for (bool write : {false, true}) {
      dev->log.clear();
      answer(c.data);
      u32 values[8] = {};
      int r = write ? setInterposerPhySetting(&rec, values, c.capacity, c.kind)
                    : getInterposerPhySetting(&rec, values, c.capacity, c.kind);
      EXPECT_EQ(r, c.result) << write;
      EXPECT_EQ(dev->log.size(), 1u) << write;
      EXPECT_EQ(values[0], 0u);
    }
  }
}

TEST_F(Interposer, PhySettingsUnknownKindOrFailedRead) {
  u32 values[8] = {};
  std::string out = stdoutOf([&] {
    EXPECT_EQ(getInterposerPhySetting(&rec, values, 8, 2), -1);
    EXPECT_EQ(setInterposerPhySetting(&rec, values, 8, -1), -1);
  }, 1);
  // The unknown kind is refused before any command.
  EXPECT_NE(out.find("Unknown Interposer Phy setting type 2!\n"), std::string::npos);
  EXPECT_TRUE(dev->log.empty());
  out = stdoutOf([&] {
    ioctlFailure();
    EXPECT_EQ(getInterposerPhySetting(&rec, values, 8, 1), -1);
    ioctlFailure();
    EXPECT_EQ(setInterposerPhySetting(&rec, values, 8, 1), -1);
  }, 1);
  EXPECT_NE(out.find("PHY_CONTROL_PAGE page fail. (subpage 0x01)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PHY_CONTROL_PAGE_SP1 page fail\n"), std::string::npos) << out;
}

TEST_F(Interposer, PhySettingsWriteSubpage1KeepsUncoveredBits) {
  Bytes data = phyControlPage(1);
  answer(data);
  // The inputs follow the read order. Values wider than their field are cut to it: 0x1F to 0xF,
  // 0xF to 7, and 9 to 1.
  const u32 in[7] = {0x1F, 0x3, 0x0, 0xF, 0x7, 0x9, 0x2};
  EXPECT_EQ(setInterposerPhySetting(&rec, in, 7, 1), SEND_OK);
  ASSERT_EQ(dev->log.size(), 2u);
  // MODE SELECT(10) with 0x11 in byte 1 and length 30, the 8 header bytes plus the 22-byte
  // subpage.
  EXPECT_EQ(dev->log[1].cdb, (Bytes{0x55, 0x11, 0, 0, 0, 0, 0, 0, 30, 0}));
  Bytes expected = data;
  std::fill(expected.begin(), expected.begin() + 8, 0);
  u8* page = &expected[8];
  page[7] = 0x3F;                        // 1.5G amplitude 0xF, 3G 3
  page[6] = 0x90;                        // 6G amplitude 0, high nibble kept
  page[9] = 0xF7;                        // 1.5G post 7 (from 0xF), 3G post 7, bit 7 kept
  page[8] = 0xF1;                        // 6G post 1 (from 9), bits 3-7 kept
  page[10] = 0xEF;                       // pre 2, bits 0-3 and 6-7 kept
  EXPECT_EQ(dev->log[1].dataOut, expected);
}

TEST_F(Interposer, PhySettingsWriteSubpage0) {
  Bytes data = phyControlPage(0);
  answer(data);
  const u32 in[6] = {1, 2, 3, 4, 5, 0};
  EXPECT_EQ(setInterposerPhySetting(&rec, in, 6, 0), SEND_OK);
  ASSERT_EQ(dev->log.size(), 2u);
  // The length is 44: the 8 header bytes plus the 36-byte page.
  EXPECT_EQ(dev->log[1].cdb, (Bytes{0x55, 0x11, 0, 0, 0, 0, 0, 0, 44, 0}));
  Bytes expected = data;
  std::fill(expected.begin(), expected.begin() + 8, 0);
  u8* page = &expected[8];
  // Byte 5 keeps its high nibble 0xA and takes amplitude 1.
  page[5] = 0xA1;
  page[7] = 0xF2;
  page[8] = 0xF5;
  page[21] = 0x34;
  page[23] = 0x0D;
  page[24] = 0x00;
  EXPECT_EQ(dev->log[1].dataOut, expected);

  // A good read followed by a failed write gives SEND_FAILED.
  answer(data);
  ioctlFailure();
  EXPECT_EQ(setInterposerPhySetting(&rec, in, 6, 0), SEND_FAILED);
}

}  // namespace
