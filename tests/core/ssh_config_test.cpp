/*
 * Tests the SSH configuration page: its golden bytes, its size rule of 52 bytes plus the key
 * rounded up to a multiple of four, the 8-bit checksum in byte 1, and the refusal of oversized
 * users, keys and output buffers. sendSshConfig puts an 8-byte header before the page and writes
 * both with one WRITE BUFFER to buffer 0xE3; a page that cannot be built sends nothing.
 */
#include "core/ops/ssh_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytes.h"
#include "scripted_handle.h"

namespace {

using Bytes = std::vector<u8>;

Bytes buildPage(const std::string& user, const Bytes& key, u32 port = 22, u8 value = 3) {
  // 16 spare bytes prefilled with 0xEE lie past the page, so a write beyond the returned size is
  // caught below.
  Bytes out(sshConfigPageSize(u32(key.size())) + 16, 0xEE);
  int s = buildSshConfigPage(port, value, reinterpret_cast<const u8*>(user.data()), u32(user.size()),
                             key.data(), u32(key.size()), out.data(), u32(out.size()));
  // A refused page comes back empty.
  if (s < 0) return {};
  EXPECT_EQ(out[s], 0xEE) << "wrote past the page";
  out.resize(s);
  return out;
}

TEST(SshConfigPage, GoldenBytesForUserAbcOnPort22) {
  Bytes page = buildPage("abc", {});
  ASSERT_EQ(page.size(), 52u);
  // The length at byte 4 is little-endian 0x30 (52 minus 4), port 22 is at 8, key length 0 at 12,
  // the value 3 at 16, and the user at 20, padded with spaces to 32 bytes; byte 1 is the checksum.
  Bytes head{0xF9, 0xC4, 0xFF, 0xFF, 0x30, 0x00, 0x0B, 0xAA, 0x16, 0x00, 0x00, 0x00,
             0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63, 0x20};
  EXPECT_EQ(Bytes(page.begin(), page.begin() + 24), head);
  EXPECT_EQ(Bytes(page.begin() + 24, page.end()), Bytes(28, ' '));
}

TEST(SshConfigPage, SizeRoundsKeyPlus52UpToFour) {
  struct {
    u32 keyLength;
    u32 size;
  } cases[] = {{0, 52}, {1, 56}, {3, 56}, {4, 56}, {5, 60}, {381, 436}, {384, 436}, {385, 440},
               {kSshKeyMax - 1, kSshPageMax}, {kSshKeyMax, kSshPageMax}};
  // Traced: key 5 gives 57, rounded to 60; key 381 gives 433, rounded to 436; key 384 gives
  // exactly 436.
  for (auto c : cases) {
    SCOPED_TRACE(c.keyLength);
    Bytes key(c.keyLength);
    for (u32 i = 0; i < c.keyLength; ++i) key[i] = u8(0x41 + i % 26);
    Bytes page = buildPage("zolsmile", key);
    ASSERT_EQ(page.size(), c.size);
    EXPECT_EQ(kiv::getLe16(page.data() + 4), c.size - 4);
    EXPECT_EQ(kiv::getLe32(page.data() + 12), c.keyLength);
    EXPECT_EQ(Bytes(page.begin() + 52, page.begin() + 52 + c.keyLength), key);
    // The rounding bytes after the key are zeros, unlike the space-padded user field.
    EXPECT_EQ(Bytes(page.begin() + 52 + c.keyLength, page.end()), Bytes(c.size - 52 - c.keyLength, 0));
    // The checksum covers every byte after the first four.
    EXPECT_EQ(page[1], checksum8(page.data() + 4, c.size - 4));
  }
}

TEST(SshConfigPage, KeyTooLongForThePageLengthIsRefused) {
  EXPECT_EQ(sshConfigPageSize(kSshKeyMax + 1), 0u);
  // A length near the top of u32 would wrap once 52 is added, and it is also refused with 0.
  EXPECT_EQ(sshConfigPageSize(0xFFFFFFFFu), 0u);
  Bytes key(kSshKeyMax + 1, 'k');
  Bytes out(kSshPageMax + 8);
  EXPECT_EQ(buildSshConfigPage(22, 3, nullptr, 0, key.data(), u32(key.size()), out.data(),
                               u32(out.size())), -1);
}

TEST(SshConfigPage, UserNameOf32FillsTheFieldAnd33IsRefused) {
  std::string user32(32, 'u');
  Bytes page = buildPage(user32, {});
  ASSERT_EQ(page.size(), 52u);
  // 32 characters fill bytes 20 to 51 and leave no padding.
  EXPECT_EQ(Bytes(page.begin() + 20, page.end()), Bytes(32, 'u'));
  EXPECT_TRUE(buildPage(std::string(33, 'u'), {}).empty());
}

TEST(SshConfigPage, OutputSmallerThanThePageIsRefused) {
  Bytes out(55, 0xEE);
  const u8 key[1] = {'k'};
  // A 1-byte key makes a 56-byte page, so 55 bytes is one too few and the buffer stays untouched.
  EXPECT_EQ(buildSshConfigPage(22, 3, reinterpret_cast<const u8*>("a"), 1, key, 1, out.data(), 55), -1);
  EXPECT_EQ(out, Bytes(55, 0xEE));
  Bytes fits(56);
  EXPECT_EQ(buildSshConfigPage(22, 3, reinterpret_cast<const u8*>("a"), 1, key, 1, fits.data(), 56), 56);
}

TEST(Checksum8, SumsModulo256) {
  const u8 data[] = {0xFF, 0x02, 0x80, 0x80};
  EXPECT_EQ(checksum8(data, 0), 0);
  // 0xFF plus 0x02 is 0x101, kept as 0x01; adding 0x80 twice adds 0x100, so the sum stays 0x01.
  EXPECT_EQ(checksum8(data, 2), 0x01);
  EXPECT_EQ(checksum8(data, 4), 0x01);
}

class SshConfigSend : public ScriptedHandleTest {};

TEST_F(SshConfigSend, WritesHeaderAndPageToBufferE3) {
  const Bytes key{'s', 's', 'h', '-', 'r', 's', 'a'};
  EXPECT_EQ(sendSshConfig(&dh, 22, "zolsmile", 3, key.data(), u32(key.size())), SEND_OK);
  ASSERT_EQ(dev->log.size(), 1u);
  const auto& r = last();
  // 7 key bytes: S = 60, 68 bytes with the header.
  EXPECT_EQ(r.cdb, (Bytes{0x3B, 0x02, 0xE3, 0, 0, 0, 0, 0, 68, 0}));
  ASSERT_EQ(r.dataOut.size(), 68u);
  // The first 8 bytes are the header and the rest is the page exactly as buildPage makes it.
  EXPECT_EQ(Bytes(r.dataOut.begin(), r.dataOut.begin() + 8),
            (Bytes{0xF9, 0x04, 0x10, 0x08, 0xFF, 0xFF, 0x00, 0x01}));
  EXPECT_EQ(Bytes(r.dataOut.begin() + 8, r.dataOut.end()), buildPage("zolsmile", key));
}

TEST_F(SshConfigSend, EmptyKeyBufferIs60Bytes) {
  // The 52-byte page plus the 8-byte header.
  EXPECT_EQ(sendSshConfig(&dh, 22, "abc", 3, nullptr, 0), SEND_OK);
  ASSERT_EQ(last().dataOut.size(), 60u);
  EXPECT_EQ(last().dataOut[8], 0xF9);
  EXPECT_EQ(last().dataOut[9], 0xC4);
}

TEST_F(SshConfigSend, UnbuildablePagesSendNothing) {
  Bytes longKey(kSshKeyMax + 1, 'k');
  EXPECT_EQ(sendSshConfig(&dh, 22, std::string(33, 'u').c_str(), 3, nullptr, 0), -1);
  EXPECT_EQ(sendSshConfig(&dh, 22, "zolsmile", 3, longKey.data(), u32(longKey.size())), -1);
  // 0xFFFFFFF0 would wrap past u32 once the page bytes are added; it is still refused unsent.
  EXPECT_EQ(sendSshConfig(&dh, 22, "zolsmile", 3, longKey.data(), 0xFFFFFFF0u), -1);
  EXPECT_TRUE(dev->log.empty());
}

TEST_F(SshConfigSend, LargestKeyFitsTheTransferLength) {
  Bytes key(kSshKeyMax, 'k');
  EXPECT_EQ(sendSshConfig(&dh, 22, "zolsmile", 3, key.data(), u32(key.size())), SEND_OK);
  ASSERT_EQ(dev->log.size(), 1u);
  // The largest page plus its header must still fit the 24-bit transfer length in CDB bytes 6 to
  // 8.
  const u32 total = kSshPageMax + 8;
  EXPECT_EQ(kiv::getBe24(last().cdb.data() + 6), total);
  EXPECT_EQ(last().dataOut.size(), total);
}

TEST_F(SshConfigSend, FailedWriteReturnsTheTransportResult) {
  // Scripts a CHECK CONDITION with fixed-format sense data; sendSshConfig passes the transport's
  // status straight through.
  checkCondition({0x70, 0, 0x05, 0, 0, 0, 0, 10});
  EXPECT_EQ(sendSshConfig(&dh, 22, "abc", 3, nullptr, 0), SEND_CHECK_CONDITION);
}

TEST_F(SshConfigSend, ClearWritesFourFFBytesAtOffset0) {
  EXPECT_EQ(clearSshConfig(&dh), SEND_OK);
  // Clearing writes four 0xFF bytes at offset 0 of buffer 0xE3; clearSshBuffer does the same to
  // the buffer id it is given.
  EXPECT_EQ(last().cdb, (Bytes{0x3B, 0x02, 0xE3, 0, 0, 0, 0, 0, 4, 0}));
  EXPECT_EQ(last().dataOut, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(clearSshBuffer(&dh, 0xE4), SEND_OK);
  EXPECT_EQ(last().cdb[2], 0xE4);
}

}  // namespace
