// AUTH for the SMTP session: the choice of method and the LOGIN, PLAIN,
// CRAM-MD5 and DIGEST-MD5 exchanges.
#include "smtp_auth.h"

#include <openssl/rand.h>

#include <cstring>

#include "base64.h"
#include "csmtp.h"
#include "md5.h"

using namespace kiv::platform;

namespace {

// The value of a quoted directive (name="value") of a DIGEST-MD5 challenge.
// Absent gives false; present without its closing quote throws 207.
bool quotedDirective(std::string_view challenge, std::string_view name, std::string& value) {
  std::size_t at = challenge.find(name);
  if (at == std::string_view::npos) return false;
  std::size_t start = at + name.size();
  if (start + 2 > challenge.size() || challenge[start] != '=' || challenge[start + 1] != '"')
    throw ECSmtp(SMTP_E_BAD_DIGEST_CHALLENGE);
  start += 2;
  std::size_t end = challenge.find('"', start);
  if (end == std::string_view::npos) throw ECSmtp(SMTP_E_BAD_DIGEST_CHALLENGE);
  value = std::string(challenge.substr(start, end - start));
  return true;
}

// A fresh client nonce: 16 random bytes in hexadecimal.
std::string randomCnonce() {
  unsigned char bytes[16];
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
  return reply.size() > 4 ? decodeBase64(std::string_view(reply).substr(4)) : std::string();
}

}  // namespace

std::string cramMd5Response(const std::string& login, const std::string& password,
                            std::string_view challenge) {
  std::string key = password;
  if (key.size() > 64) {
    std::vector<u8> digest = md5Raw(key);
    key.assign(digest.begin(), digest.end());
  }
  u8 inner[64] = {};
  u8 outer[64] = {};
  std::memcpy(inner, key.data(), key.size());
  std::memcpy(outer, key.data(), key.size());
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
  std::memset(inner, 0, sizeof inner);
  std::memset(outer, 0, sizeof outer);
  return login + " " + outerMd5.hex_digest();
}

std::string digestMd5Response(const std::string& login, const std::string& password,
                              std::string_view challenge, const std::string& cnonce,
                              const std::string& digestUri) {
  std::string nonce;
  if (!quotedDirective(challenge, "nonce", nonce)) throw ECSmtp(SMTP_E_BAD_DIGEST_CHALLENGE);
  std::string realm;
  quotedDirective(challenge, "realm", realm);
  const std::string nc = "00000001";
  const std::string qop = "auth";

  std::vector<u8> ha1 = md5Raw(login + ":" + realm + ":" + password);
  std::string a1 = md5Hex(std::string(ha1.begin(), ha1.end()) + ":" + nonce + ":" + cnonce);
  std::string a2 = md5Hex("AUTHENTICATE:" + digestUri);
  std::string response =
      md5Hex(a1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + a2);

  std::string text = "charset=utf-8,username=\"" + login + "\"";
  if (!realm.empty()) text += ",realm=\"" + realm + "\"";
  text += ",nonce=\"" + nonce + "\",nc=" + nc + ",cnonce=\"" + cnonce + "\",digest-uri=\"" +
          digestUri + "\",response=" + response + ",qop=" + qop;
  return text;
}

void CSmtp::Authenticate(const char* login, const char* password) {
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
  sendBuf_ = encodeBase64(cramMd5Response(login_, password_, challengeOf(recvBuf_))) + "\r\n";
  command(STEP_LOGIN_PASSWORD);
}

void CSmtp::AuthDigestMd5() {
  sendBuf_ = "AUTH DIGEST-MD5\r\n";
  command(STEP_AUTH_DIGEST_MD5);
  std::string peer;
  if (!netPeerAddress(socket_, peer)) throw ECSmtp(SMTP_E_NO_DIGEST_URI);
  std::string response =
      digestMd5Response(login_, password_, challengeOf(recvBuf_), randomCnonce(), "smtp/" + peer);
  sendBuf_ = encodeBase64(response) + "\r\n";
  command(STEP_DIGEST_RESPONSE);
  sendBuf_ = "\r\n";
  command(STEP_LOGIN_PASSWORD);
}
