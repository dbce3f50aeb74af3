/*
 * Tests the SES diagnostic page builders, each of which sends one SEND DIAGNOSTIC whose data is
 * the page, by comparing the pages with golden bytes. sendExtCtrlPage first reads the revision
 * through getMIRQRevision, a standard INQUIRY, then uses the 10-byte header below revision 110 and
 * the 12-byte one from 110 on; without a revision it stops after the INQUIRY. The remaining tests
 * check each page's length limits and that refused pages send nothing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/send/scsi_commands.h"
#include "scripted_handle.h"

namespace {

using Bytes = std::vector<u8>;

// Standard INQUIRY data of `size` bytes with `tag` at 36..39 and the platform
// revision at 42..43.
Bytes inquiryData(u16 revision, const char* tag = "MIRQ", size_t size = 64) {
  // Fields are written only when the buffer reaches them, so short answers carry no tag or no
  // revision.
  Bytes d(size);
  d[0] = 0x0D;
  if (size >= 40) std::memcpy(d.data() + 36, tag, 4);
  if (size >= 44) {
    // The revision is stored big-endian: 0x0123 gives 01 23.
    d[42] = u8(revision >> 8);
    d[43] = u8(revision);
  }
  return d;
}

class SesPages : public ScriptedHandleTest {
 protected:
  // The one SEND DIAGNOSTIC a page builder sent: its CDB announces the page.
  const Bytes& sentPage() {
    // Every page builder sends SEND DIAGNOSTIC with byte 1 as passed (0x10 in these tests), and
    // its parameter list length in bytes 3 and 4 must equal the page size.
    const auto& r = last();
    EXPECT_EQ(r.cdb[0], 0x1D);
    EXPECT_EQ(r.cdb[1], 0x10);
    EXPECT_EQ(u32((r.cdb[3] << 8) | r.cdb[4]), r.dataOut.size());
    return r.dataOut;
  }
};

TEST_F(SesPages, MirqRevisionComesFromTheStandardInquiry) {
  answer(inquiryData(0x0123));
  EXPECT_EQ(getMIRQRevision(&dh), 0x0123);
  // 64 bytes are requested, enough to reach bytes 42 and 43.
  EXPECT_EQ(last().cdb, (Bytes{0x12, 0x00, 0x00, 0x00, 0x40, 0x00}));
}

TEST_F(SesPages, MirqRevisionUnavailable) {
  struct {
    const char* name;
    std::function<void(SesPages*)> script;
  } cases[] = {
      {"other letters", [](SesPages* t) { t->answer(inquiryData(120, "ABCD")); }},
      {"43 bytes received", [](SesPages* t) { t->answer(inquiryData(120, "MIRQ", 43)); }},
      {"36 bytes received", [](SesPages* t) { t->answer(inquiryData(120, "MIRQ", 36)); }},
      {"command failed", [](SesPages* t) { t->ioctlFailure(); }},
  };
  // Each case scripts the next answer, and every one must yield -1: the tag must read MIRQ and at
  // least 44 bytes must arrive.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.script(this);
    EXPECT_EQ(getMIRQRevision(&dh), -1);
  }
}

TEST_F(SesPages, ExtCtrlPageBelowRevision110HasTheTenByteHeader) {
  answer(inquiryData(109));
  const u8 addr[8] = {0x50, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(sendExtCtrlPage(&dh, 0x10, 1, 39, 0x8000, addr, 8), SEND_OK);
  ASSERT_EQ(dev->log.size(), 2u);
  // Page 0x1B with length 0x0E, which is 18 bytes minus the 4-byte page header; the 39 and the
  // data length take one byte each, and 0x8000 is big-endian.
  EXPECT_EQ(sentPage(), (Bytes{0x1B, 0x00, 0x00, 0x0E, 0x00, 0x01, 39, 0x80, 0x00, 0x08,
                               0x50, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SesPages, ExtCtrlPageFromRevision110HasTheTwelveByteHeader) {
  answer(inquiryData(110));
  const u8 addr[8] = {0x50, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(sendExtCtrlPage(&dh, 0x10, 1, 39, 0x8000, addr, 8), SEND_OK);
  ASSERT_EQ(dev->log.size(), 2u);
  // From 110 on, the 39 and the data length widen to two bytes each, so the length becomes 0x10,
  // which is 20 minus 4.
  EXPECT_EQ(sentPage(), (Bytes{0x1B, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00, 39, 0x80, 0x00,
                               0x00, 0x08, 0x50, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(SesPages, ExtCtrlPageWithoutRevisionSendsNothingMore) {
  answer(inquiryData(120, "XIRQ"));
  // The XIRQ tag gives no revision, so -1 comes back and only the INQUIRY was sent.
  EXPECT_EQ(sendExtCtrlPage(&dh, 0x10, 1, 38, 0x8004, nullptr, 0), -1);
  ASSERT_EQ(dev->log.size(), 1u);
  EXPECT_EQ(last().cdb[0], 0x12);
}

TEST_F(SesPages, ExtCtrlPage110WithoutData) {
  // Calls the 12-byte form directly, so no INQUIRY is sent; with no data the length is 8.
  EXPECT_EQ(sendExtCtrlPage110(&dh, 0x10, 1, 38, 0x8005, nullptr, 0), SEND_OK);
  EXPECT_EQ(sentPage(), (Bytes{0x1B, 0, 0x00, 0x08, 0x00, 0x01, 0x00, 38, 0x80, 0x05, 0x00, 0x00}));
}

TEST_F(SesPages, ExtCtrlPageDataBeyondItsLengthByteIsRefused) {
  answer(inquiryData(100));
  Bytes data(256, 0x41);
  // Below revision 110 the data length is a single byte, so 256 cannot be encoded.
  EXPECT_EQ(sendExtCtrlPage(&dh, 0x10, 1, 38, 0x8001, data.data(), 256), -1);
  EXPECT_EQ(dev->log.size(), 1u);  // the INQUIRY only
}

TEST_F(SesPages, StringOutPageIsAlways25Bytes) {
  EXPECT_EQ(sendStringOutCommand(&dh, 0x10, 3, nullptr, 0), SEND_OK);
  Bytes expect(25);
  expect[0] = 0x04;
  // Page 0x04 is 25 bytes whatever the data: length 21, byte 4 the third argument, data from byte
  // 5, zeros after it.
  expect[3] = 21;
  expect[4] = 3;
  EXPECT_EQ(sentPage(), expect);

  const u8 time[6] = {0x26, 0x12, 0x14, 0x05, 0x45, 0x00};
  EXPECT_EQ(sendStringOutCommand(&dh, 0x10, 39, time, 6), SEND_OK);
  std::memcpy(expect.data() + 5, time, 6);
  expect[4] = 39;
  EXPECT_EQ(sentPage(), expect);
}

TEST_F(SesPages, StringOutDataBeyond20BytesIsRefused) {
  u8 data[21] = {};
  // 20 bytes fill bytes 5 to 24 exactly; 21 are refused and not sent.
  EXPECT_EQ(sendStringOutCommand(&dh, 0x10, 4, data, 20), SEND_OK);
  EXPECT_EQ(sendStringOutCommand(&dh, 0x10, 4, data, 21), -1);
  EXPECT_EQ(dev->log.size(), 1u);
}

TEST_F(SesPages, NicknamePageCarriesAtMost32Characters) {
  std::string name(40, 'n');
  for (int i = 0; i < 40; ++i) name[i] = char('A' + i % 26);
  // Forty characters are cut to the 32-byte field at bytes 8 to 39; byte 1 takes the last
  // argument, and the length is 0x24, which is 40 minus 4.
  EXPECT_EQ(sendNicknamePage(&dh, 0x10, name.c_str(), 40, 2), SEND_OK);
  Bytes expect(40);
  expect[0] = 0x0F;
  expect[1] = 2;
  expect[3] = 0x24;
  std::memcpy(expect.data() + 8, name.data(), 32);
  EXPECT_EQ(sentPage(), expect);

  // A short name is zero-padded, and the page keeps its 40 bytes.
  EXPECT_EQ(sendNicknamePage(&dh, 0x10, "rack-7", 6, 0), SEND_OK);
  Bytes shortName(40);
  shortName[0] = 0x0F;
  shortName[3] = 0x24;
  std::memcpy(shortName.data() + 8, "rack-7", 6);
  EXPECT_EQ(sentPage(), shortName);

  // A negative length is refused, leaving only the two earlier sends in the log.
  EXPECT_EQ(sendNicknamePage(&dh, 0x10, "x", -1, 0), -1);
  EXPECT_EQ(dev->log.size(), 2u);
}

TEST_F(SesPages, DownloadMicrocodePage) {
  const u8 piece[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(sendDownloadMicrocodePage(&dh, 0x10, 0x07, 0x02, piece, 4, 0x1000, 0x23456), SEND_OK);
  // Length 0x18 is 28 minus 4; offset 0x1000 and total 0x23456 are big-endian 32-bit values,
  // followed by the data length 4 and then the data.
  EXPECT_EQ(sentPage(), (Bytes{0x0E, 0x00, 0x00, 0x18, 0, 0, 0, 0,             // header
                               0x07, 0x00, 0x00, 0x02,                         // mode, buffer id
                               0x00, 0x00, 0x10, 0x00, 0x00, 0x02, 0x34, 0x56,  // offset, total
                               0x00, 0x00, 0x00, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST_F(SesPages, PagesBeyondTheDiagnosticLengthAreRefusedUnsent) {
  Bytes big(0x10000);
  // The microcode page adds 24 bytes and the 12-byte control page adds 12, so these data lengths
  // make 0x10000 bytes, one past the 16-bit length.
  EXPECT_EQ(sendDownloadMicrocodePage(&dh, 0x10, 7, 0, big.data(), 0xFFFF - 23, 0, 0x10000), -1);
  EXPECT_EQ(sendExtCtrlPage110(&dh, 0x10, 1, 38, 0x8001, big.data(), 0xFFFF - 11), -1);
  EXPECT_TRUE(dev->log.empty());
  // One byte less, a 0xFFFF-byte page, is sent.
  EXPECT_EQ(sendDownloadMicrocodePage(&dh, 0x10, 7, 0, big.data(), 0xFFFF - 24, 0, 0x10000), SEND_OK);
  EXPECT_EQ(last().dataOut.size(), 0xFFFFu);
}

}  // namespace
