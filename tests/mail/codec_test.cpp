// MD5, base64 and the SASL response builders against their RFC examples and
// against OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <sstream>

#include "mail/base64.h"
#include "mail/csmtp.h"
#include "error_of.h"
#include "mail/md5.h"
#include "mail/smtp_auth.h"

namespace {

// Renders each byte as two lowercase hex digits, the form md5Hex and hex_digest return, so that
// OpenSSL digests can be compared as plain strings. For example, bytes 0x0a 0xff give "0aff". The
// three-char buffer holds the two digits plus the terminator snprintf writes.
std::string toHex(const unsigned char* bytes, unsigned int len) {
  char hex[3];
  std::string text;
  for (unsigned int i = 0; i < len; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

// This is the reference MD5 from OpenSSL's one-shot EVP_Digest. The call sets len to the real
// digest size, so only those bytes of the EVP_MAX_MD_SIZE buffer become hex.
std::string opensslMd5Hex(const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr);
  return toHex(out, len);
}

// This is the reference HMAC-MD5, keyed by the password, which a CRAM-MD5 response carries after
// the user name. Keys of any length go in whole, so OpenSSL's own handling of long keys is what
// the client is checked against.
std::string opensslHmacMd5Hex(const std::string& key, const std::string& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return toHex(out, len);
}

TEST(Md5, Rfc1321TestSuite) {
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The input is echoed in quotes, so a failure on the empty input shows as "".
  for (const auto& [input, digest] : suite) EXPECT_EQ(md5Hex(input), digest) << '"' << input << '"';
}

TEST(Md5, PaddingBoundariesMatchOpenSsl) {
  // These lengths straddle MD5 padding in 64-byte blocks. At 55 bytes, the 0x80 marker and the
  // 8-byte length still fit in one block; at 56 they need a second block. 63, 64 and 65 sit around
  // one full block, and 1000 spans many.
  for (std::size_t len : {55u, 56u, 63u, 64u, 65u, 1000u}) {
    std::string data;
    // The bytes vary with position, so a misplaced byte changes the digest. The & 0xFF wraps at
    // 256: i = 40 gives 283 & 0xFF = 27.
    for (std::size_t i = 0; i < len; ++i) data += static_cast<char>((i * 7 + 3) & 0xFF);
    EXPECT_EQ(md5Hex(data), opensslMd5Hex(data)) << len;
    // The same bytes fed in uneven pieces give the same digest.
    MD5 pieces;
    // Piece sizes grow as 1, 3, 7, 15, 31 (step*2+1), so pieces both fall inside and cross block
    // edges. substr clips the last piece: for len 55 the pieces are [0,1), [1,4), [4,11), [11,26)
    // and [26,55).
    for (std::size_t at = 0, step = 1; at < len; at += step, step = step * 2 + 1)
      pieces.update(std::string_view(data).substr(at, step));
    // finalize has to come before hex_digest; the misuse test shows that an earlier read gives an
    // empty digest.
    pieces.finalize();
    EXPECT_EQ(pieces.hex_digest(), opensslMd5Hex(data)) << len;
  }
}

TEST(Md5, StreamsHashTheirWholeContent) {
  std::string data(3000, 'x');
  data[1500] = 'y';
  std::istringstream stream(data);
  // Built from a stream, the digest is readable without update or finalize, and it must cover all
  // 3000 bytes. The single 'y' at 1500 makes a digest of only part of the data, or of repeated
  // blocks, come out different.
  EXPECT_EQ(MD5(stream).hex_digest(), opensslMd5Hex(data));

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(data.data(), 1, data.size(), file);
  // fwrite left the position at the end, so without the rewind the constructor would hash no input
  // at all.
  std::rewind(file);
  MD5 fromFile(file);  // closes the file
  EXPECT_EQ(fromFile.hex_digest(), opensslMd5Hex(data));
  std::ostringstream shown;
  // operator<< prints the same lowercase hex as hex_digest.
  shown << fromFile;
  EXPECT_EQ(shown.str(), opensslMd5Hex(data));
}

TEST(Md5, MisuseLeavesTheDigestAlone) {
  MD5 md5;
  // Misuse is reported on stderr, not thrown, so the output is captured and its messages are
  // searched below.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(md5.raw_digest().empty());
  EXPECT_EQ(md5.hex_digest(), "");
  md5.update("abc");
  md5.finalize();
  // Neither the second finalize nor the later update may change the digest of "abc", as the check
  // after the capture shows.
  md5.finalize();
  md5.update("more");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(md5.hex_digest(), "900150983cd24fb0d6963f7d28e17f72");
  // The messages are matched verbatim, including the double space after each colon.
  EXPECT_NE(err.find("MD5::raw_digest:  Can't get digest if you haven't finalized the digest!"),
            std::string::npos);
  EXPECT_NE(err.find("MD5::finalize:  Already finalized this digest!"), std::string::npos);
  EXPECT_NE(err.find("MD5::update:  Can't update a finalized digest!"), std::string::npos);
}

TEST(Base64, Rfc4648Vectors) {
  // The lengths cover every padding case: input length mod 3 of 0, 1 and 2 gives no, two and one
  // '=' respectively.
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(encodeBase64(plain), encoded);
    EXPECT_EQ(decodeBase64(encoded), plain);
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string all;
  // The string holds each byte value once, including NUL and the high bytes that are negative as
  // char.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  // The step of 37 gives lengths 0, 37, ..., 222, whose remainders mod 3 run 0, 1, 2, 0, 1, 2, 0,
  // so each padding case is hit more than once.
  for (std::size_t len = 0; len <= all.size(); len += 37)
    EXPECT_EQ(decodeBase64(encodeBase64(all.substr(0, len))), all.substr(0, len)) << len;
}

TEST(Base64, DecodingStopsAtTheEndOfTheText) {
  // Decoding ends at the first CR LF: the second line is never read, so only "foobar" comes back.
  EXPECT_EQ(decodeBase64("Zm9vYmFy\r\nZm9v"), "foobar");
  EXPECT_EQ(decodeBase64("Zm8=\r\n"), "fo");
  EXPECT_EQ(decodeBase64("Zm9vY"), "foo");  // a single leftover character gives nothing
  // '=' is padding, not a letter of the alphabet; '-' belongs only to the URL-safe alphabet, which
  // this decoder does not accept.
  EXPECT_FALSE(isBase64Char('='));
  EXPECT_FALSE(isBase64Char('-'));
  EXPECT_TRUE(isBase64Char('+'));
  EXPECT_TRUE(isBase64Char('/'));
}

TEST(CramMd5, Rfc2195Example) {
  std::string challenge = decodeBase64("PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+");
  EXPECT_EQ(challenge, "<1896.697170952@postoffice.reston.mci.net>");
  // The response is the user name, one space, then the lowercase hex HMAC-MD5 of the decoded
  // challenge, keyed by the password.
  std::string response = cramMd5Response("tim", "tanstaaftanstaaf", challenge);
  EXPECT_EQ(response, "tim b913a602c7eda7a495b4e6e7334d3890");
  EXPECT_EQ(encodeBase64(response), "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
}

TEST(CramMd5, KeysAroundTheBlockSizeMatchHmacMd5) {
  const std::string challenge = "<42.1234@server>";
  // HMAC zero-pads keys of up to 64 bytes and hashes longer keys first, so 63, 64, 65 and 100
  // exercise both paths against OpenSSL.
  for (std::size_t len : {1u, 63u, 64u, 65u, 100u}) {
    std::string password(len, 'p');
    // The differing first byte keeps the key from being one repeated byte.
    password[0] = 'q';
    EXPECT_EQ(cramMd5Response("u", password, challenge),
              "u " + opensslHmacMd5Hex(password, challenge))
        << len;
  }
}

TEST(DigestMd5, Rfc2831Example) {
  const std::string challenge =
      "realm=\"elwood.innosoft.com\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\","
      "algorithm=md5-sess,charset=utf-8";
  // The cnonce and digest-uri are passed in, so the response text is fixed and can be matched byte
  // for byte.
  std::string text = digestMd5Response("chris", "secret", challenge, "OA6MHXh6VqTrRk",
                                       "imap/elwood.innosoft.com");
  EXPECT_EQ(text,
            "charset=utf-8,username=\"chris\",realm=\"elwood.innosoft.com\","
            "nonce=\"OA6MG9tEQGm2hh\",nc=00000001,cnonce=\"OA6MHXh6VqTrRk\","
            "digest-uri=\"imap/elwood.innosoft.com\","
            "response=d388dad90d4bbd760a152321f2143af7,qop=auth");
}

TEST(DigestMd5, ChallengeWithoutRealmLeavesTheRealmOut) {
  std::string text = digestMd5Response("u", "pw", "nonce=\"N1\",qop=\"auth\"", "C1", "smtp/1.2.3.4");
  EXPECT_EQ(text.find("realm"), std::string::npos);
  // A1 is built over "u::pw".
  std::vector<u8> ha1 = md5Raw("u::pw");
  // H(A1) in md5-sess form hashes the raw 16-byte digest of user:realm:password, not its hex,
  // followed by ":nonce:cnonce".
  std::string a1 = md5Hex(std::string(ha1.begin(), ha1.end()) + ":N1:C1");
  // With qop auth, A2 is "AUTHENTICATE:" followed by the digest-uri.
  std::string a2 = md5Hex("AUTHENTICATE:smtp/1.2.3.4");
  // The response is the hex MD5 of hex A1, nonce, nc, cnonce, qop and hex A2, joined by colons,
  // with nc at 00000001.
  std::string response = md5Hex(a1 + ":N1:00000001:C1:auth:" + a2);
  EXPECT_NE(text.find(",response=" + response + ","), std::string::npos) << text;
}

// The challenge is read as name=value directives: a directive whose name
// or quoted value merely contains "nonce" or "realm" is not taken for it.
TEST(DigestMd5, DirectivesAreReadByNameNotBySubstring) {
  // Each tricky challenge is compared with a plain one that names the same values, so the test
  // need not know the expected hash.
  struct Case {
    const char* challenge;
    const char* same;  // the plain challenge with the values that must be used
  };
  // In the third case, nonce= hides inside a quoted realm with escaped quotes. The fourth has
  // spaces around '=' and commas, an empty list item and an upper-case NONCE, which must still be
  // found.
  const Case cases[] = {
      {"cnonce=\"zz\",nonce=\"N1\"", "nonce=\"N1\""},
      {"qop=\"auth\",xrealm=\"bad\",nonce=\"N1\",realm=\"R\"", "realm=\"R\",nonce=\"N1\""},
      {"realm=\"a nonce=\\\"N0\\\" b\",nonce=\"N1\"", "nonce=\"N1\",realm=\"a nonce=\\\"N0\\\" b\""},
      {"algorithm=md5-sess , realm = \"R\" ,, NONCE=\"N1\" ,charset=utf-8", "realm=\"R\",nonce=\"N1\""},
      {"realm=\"R\",realm=\"S\",nonce=\"N1\"", "realm=\"R\",nonce=\"N1\""},  // first realm
  };
  for (const Case& c : cases) {
    EXPECT_EQ(digestMd5Response("u", "pw", c.challenge, "C1", "smtp/1.2.3.4"),
              digestMd5Response("u", "pw", c.same, "C1", "smtp/1.2.3.4"))
        << c.challenge;
  }
  // The response text starts from the nonce as the challenge means it.
  std::string text = digestMd5Response("u", "pw", "cnonce=\"zz\",nonce=\"N1\"", "C1", "smtp/x");
  EXPECT_NE(text.find(",nonce=\"N1\","), std::string::npos) << text;
}

TEST(DigestMd5, QuotedValuesKeepTheirEscapes) {
  std::vector<DigestDirective> d = parseDigestChallenge("realm=\"a\\\"b\\\\c\",maxbuf=65536");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].name, "realm");
  EXPECT_EQ(d[0].value, "a\"b\\c");
  EXPECT_TRUE(d[0].quoted);
  EXPECT_EQ(d[1].value, "65536");
  EXPECT_FALSE(d[1].quoted);
  // Written back as quoted strings, the response parses to the same values.
  std::string text = digestMd5Response("u\"1", "pw", "realm=\"a\\\"b\",nonce=\"N\\\\1\"", "C1", "smtp/x");
  std::vector<DigestDirective> back = parseDigestChallenge(text);
  std::vector<std::string> quoted;
  for (const auto& b : back)
    if (b.quoted) quoted.push_back(b.name + "=" + b.value);
  EXPECT_EQ(quoted, (std::vector<std::string>{"username=u\"1", "realm=a\"b", "nonce=N\\1",
                                              "cnonce=C1", "digest-uri=smtp/x"}));
}

TEST(DigestMd5, BrokenChallengesAreRefused) {
  const char* broken[] = {
      "realm=\"r\",qop=\"auth\"",        // no nonce
      "nonce=\"abc,qop=auth",            // nonce without its closing quote
      "nonce=\"abc\",realm=\"r",         // realm without its closing quote
      "nonce=abc",                       // unquoted nonce
      "nonce",                           // nothing after the word
      "nonce=\"a\",nonce=\"b\"",          // two nonces
      "realm=r,nonce=\"a\"",              // unquoted realm
      "nonce=\"a\" x",                     // no comma between directives
      "=\"a\",nonce=\"b\"",                // a value without a name
      "nonce=\"a\\",                      // an escape at the end
  };
  // errorOf yields SMTP_OK when nothing is thrown, so a broken challenge that is accepted fails
  // this check just as a wrong error code does.
  for (const char* c : broken)
    EXPECT_EQ(errorOf([&] { digestMd5Response("u", "p", c, "c", "smtp/x"); }),
              SMTP_E_BAD_DIGEST_CHALLENGE)
        << c;
}

}  // namespace
