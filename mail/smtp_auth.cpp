// AUTH for the SMTP session: the choice of method and the LOGIN, PLAIN,
// CRAM-MD5 and DIGEST-MD5 exchanges.
#include "smtp_auth.h"

#include <openssl/rand.h>

#include <cctype>
#include <cstring>

#include "base64.h"
#include "csmtp.h"
#include "md5.h"

using namespace kiv::platform;

namespace {

bool isDigestSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A token character: printable ASCII other than the separators.
bool isTokenChar(char c) {
  // The c > 0x20 test also keeps c from being NUL, which strchr would otherwise match at the end
  // of the separator list.
  return c > 0x20 && c < 0x7F && std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

// Directive names match without regard to ASCII case, so "Nonce" and "NONCE" both find "nonce".
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The single value of a directive that must be quoted: absent gives false;
// unquoted, or given twice when `once`, throws 207.
bool quotedValue(const std::vector<DigestDirective>& directives, std::string_view name, bool once,
                 std::string& value) {
  bool found = false;
  for (const DigestDirective& d : directives) {
    if (!sameName(d.name, name)) continue;
    // Every occurrence must be quoted, even when `once` is false; only the first value is kept,
    // which is how the first realm wins.
    if (!d.quoted || (found && once)) throw ECSmtp(SMTP_E_BAD_DIGEST_CHALLENGE);
    if (!found) value = d.value;
    found = true;
  }
  return found;
}

// A value as a quoted-string: '"' and '\' escaped.
std::string quotedString(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A fresh client nonce: 16 random bytes in hexadecimal.
std::string randomCnonce() {
  unsigned char bytes[16];
  // A failing generator throws SMTP_E_SSL, so no nonce is ever returned from unfilled bytes.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw ECSmtp(SMTP_E_SSL);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

// The challenge of a 334 reply: the text after "334 ", decoded.
std::string challengeOf(const std::string& reply) {
  // A reply of four characters or fewer gives an empty challenge; otherwise the first four
  // characters ("334 ") are skipped before decoding.
  return reply.size() > 4 ? decodeBase64(std::string_view(reply).substr(4)) : std::string();
}

}  // namespace

std::string cramMd5Response(const std::string& login, const std::string& password,
                            std::string_view challenge) {
  // A key longer than the 64-byte MD5 block is replaced by its 16-byte digest, as HMAC requires; a
  // shorter key is zero-padded by the array initializers below.
  std::string key = password;
  if (key.size() > 64) {
    std::vector<u8> digest = md5Raw(key);
    key.assign(digest.begin(), digest.end());
  }
  u8 inner[64] = {};
  u8 outer[64] = {};
  std::memcpy(inner, key.data(), key.size());
  std::memcpy(outer, key.data(), key.size());
  // The HMAC inner and outer pads are XORed over all 64 bytes, the zero padding included.
  for (int i = 0; i < 64; ++i) {
    inner[i] ^= 0x36;
    outer[i] ^= 0x5c;
  }
  MD5 innerMd5;
  innerMd5.update(inner, sizeof inner);
  innerMd5.update(challenge);
  innerMd5.finalize();
  std::vector<u8> innerDigest = innerMd5.raw_digest();
  MD5 outerMd5;
  outerMd5.update(outer, sizeof outer);
  outerMd5.update(innerDigest.data(), innerDigest.size());
  outerMd5.finalize();
  // The pads hold key material and are wiped before returning.
  std::memset(inner, 0, sizeof inner);
  std::memset(outer, 0, sizeof outer);
  // E.g. login "tim" gives "tim " followed by 32 lower-case hexadecimal digits.
  return login + " " + outerMd5.hex_digest();
}

std::vector<DigestDirective> parseDigestChallenge(std::string_view text) {
  std::vector<DigestDirective> out;
  std::size_t i = 0;
  auto skipSpace = [&] {
    while (i < text.size() && isDigestSpace(text[i])) ++i;
  };
  auto fail = [] { throw ECSmtp(SMTP_E_BAD_DIGEST_CHALLENGE); };
  for (;;) {
    skipSpace();
    if (i == text.size()) return out;
    // Commas with nothing between them are skipped, so ",,a=b" yields one directive.
    if (text[i] == ',') {  // an empty element of the list
      ++i;
      continue;
    }
    DigestDirective d;
    while (i < text.size() && isTokenChar(text[i])) d.name += text[i++];
    skipSpace();
    // A name must be followed, after optional space, by '='; a bare token or a name at the end of
    // the text throws.
    if (d.name.empty() || i == text.size() || text[i] != '=') fail();
    ++i;
    skipSpace();
    if (i < text.size() && text[i] == '"') {
      d.quoted = true;
      for (++i;; ++i) {
        if (i == text.size()) fail();  // no closing quote
        if (text[i] == '"') break;
        // A backslash makes the next character literal; a backslash as the last character throws.
        if (text[i] == '\\' && ++i == text.size()) fail();
        d.value += text[i];
      }
      ++i;
    } else {
      while (i < text.size() && isTokenChar(text[i])) d.value += text[i++];
      // An unquoted value must have at least one token character, so "a=," throws.
      if (d.value.empty()) fail();
    }
    out.push_back(std::move(d));
    skipSpace();
    if (i == text.size()) return out;
    // After each directive only a comma or the end of the text may follow.
    if (text[i] != ',') fail();
    ++i;
  }
}

std::string digestMd5Response(const std::string& login, const std::string& password,
                              std::string_view challenge, const std::string& cnonce,
                              const std::string& digestUri) {
  const std::vector<DigestDirective> directives = parseDigestChallenge(challenge);
  std::string nonce;
  // The nonce must appear exactly once and be quoted; the realm is optional and stays empty when
  // absent.
  if (!quotedValue(directives, "nonce", true, nonce)) throw ECSmtp(SMTP_E_BAD_DIGEST_CHALLENGE);
  std::string realm;  // the server may offer several: the first is taken
  quotedValue(directives, "realm", false, realm);
  // The nonce count is always 00000001 and qop always auth.
  const std::string nc = "00000001";
  const std::string qop = "auth";

  // H(A1) uses the raw 16-byte digest of login:realm:password, not its hex form, joined with nonce
  // and cnonce; A2 is "AUTHENTICATE:" plus the digest-uri.
  std::vector<u8> ha1 = md5Raw(login + ":" + realm + ":" + password);
  std::string a1 = md5Hex(std::string(ha1.begin(), ha1.end()) + ":" + nonce + ":" + cnonce);
  std::string a2 = md5Hex("AUTHENTICATE:" + digestUri);
  std::string response =
      md5Hex(a1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + a2);

  std::string text = "charset=utf-8,username=" + quotedString(login);
  // An empty realm, whether absent or given as "", is left out of the response.
  if (!realm.empty()) text += ",realm=" + quotedString(realm);
  text += ",nonce=" + quotedString(nonce) + ",nc=" + nc + ",cnonce=" + quotedString(cnonce) +
          ",digest-uri=" + quotedString(digestUri) + ",response=" + response + ",qop=" + qop;
  return text;
}

void CSmtp::Authenticate(const char* login, const char* password) {
  // A null argument keeps the login or password stored earlier; if either ends up empty, an error
  // is thrown before anything is sent.
  if (login) login_ = login;
  if (login_.empty()) throw ECSmtp(SMTP_E_NO_LOGIN);
  if (password) password_ = password;
  if (password_.empty()) throw ECSmtp(SMTP_E_NO_PASSWORD);

  // The first method of this list that the server offers, whatever its order.
  struct Method {
    const char* keyword;
    void (CSmtp::*run)();
  };
  static const Method kMethods[] = {{"LOGIN", &CSmtp::AuthLogin},
                                    {"PLAIN", &CSmtp::AuthPlain},
                                    {"CRAM-MD5", &CSmtp::AuthCramMd5},
                                    {"DIGEST-MD5", &CSmtp::AuthDigestMd5}};
  // The EHLO reply is copied, because each method's command() overwrites recvBuf_ with the
  // server's replies.
  const std::string ehlo = recvBuf_;
  for (const Method& m : kMethods) {
    if (ReplyHasKeyword(ehlo.c_str(), m.keyword)) {
      (this->*m.run)();
      return;
    }
  }
  throw ECSmtp(SMTP_E_NO_AUTH_METHOD);
}

void CSmtp::AuthLogin() {
  sendBuf_ = "AUTH LOGIN\r\n";
  command(STEP_AUTH_LOGIN);
  sendBuf_ = encodeBase64(login_) + "\r\n";
  command(STEP_LOGIN_USER);
  sendBuf_ = encodeBase64(password_) + "\r\n";
  command(STEP_LOGIN_PASSWORD);
}

void CSmtp::AuthPlain() {
  std::string message;
  // Empty authorization identity, NUL, login, NUL, password, all sent with the AUTH command
  // itself.
  message += '\0';
  message += login_;
  message += '\0';
  message += password_;
  sendBuf_ = "AUTH PLAIN " + encodeBase64(message) + "\r\n";
  command(STEP_AUTH_PLAIN);
}

void CSmtp::AuthCramMd5() {
  sendBuf_ = "AUTH CRAM-MD5\r\n";
  command(STEP_AUTH_CRAM_MD5);
  // Once command returns, recvBuf_ holds the 334 reply; its decoded challenge is answered and
  // base64-encoded.
  sendBuf_ = encodeBase64(cramMd5Response(login_, password_, challengeOf(recvBuf_))) + "\r\n";
  command(STEP_LOGIN_PASSWORD);
}

void CSmtp::AuthDigestMd5() {
  sendBuf_ = "AUTH DIGEST-MD5\r\n";
  command(STEP_AUTH_DIGEST_MD5);
  std::string peer;
  // The digest-uri is "smtp/" plus the socket's peer address; when that is unavailable,
  // SMTP_E_NO_DIGEST_URI is thrown after AUTH was already sent.
  if (!netPeerAddress(socket_, peer)) throw ECSmtp(SMTP_E_NO_DIGEST_URI);
  std::string response =
      digestMd5Response(login_, password_, challengeOf(recvBuf_), randomCnonce(), "smtp/" + peer);
  sendBuf_ = encodeBase64(response) + "\r\n";
  command(STEP_DIGEST_RESPONSE);
  // The server's second challenge is answered with an empty line before its final reply.
  sendBuf_ = "\r\n";
  command(STEP_LOGIN_PASSWORD);
}
