// What a mail server sends, over any bytes: the first byte picks the parser.
//   0  reply assembly (is the reply complete, and its code)
//   1  EHLO keyword search
//   2  DIGEST-MD5 challenge (decoded text): its directives, and a response
//   3  a base64 challenge decoded, then answered by CRAM-MD5 and DIGEST-MD5
// A challenge that cannot be answered must be refused with an ECSmtp, never
// another exception or a memory fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base64.h"
#include "csmtp.h"
#include "smtp_auth.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// A challenge that parses, written back as directives, parses to the same.
void checkDirectives(const std::string& challenge) {
  std::vector<DigestDirective> first;
  try {
    first = parseDigestChallenge(challenge);
  } catch (const ECSmtp& e) {
    require(e.GetErrorNum() == SMTP_E_BAD_DIGEST_CHALLENGE);
    return;
  }
  std::string again;
  for (const DigestDirective& d : first) {
    again += (again.empty() ? "" : ",") + d.name + "=";
    if (!d.quoted) {
      again += d.value;
      continue;
    }
    again += '"';
    for (char c : d.value) again += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    again += '"';
  }
  std::vector<DigestDirective> second = parseDigestChallenge(again);
  require(second.size() == first.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    require(second[i].name == first[i].name && second[i].value == first[i].value &&
            second[i].quoted == first[i].quoted);
}

void answerDigest(const std::string& challenge) {
  try {
    std::string response = digestMd5Response("user", "secret", challenge, "0123", "smtp/host");
    require(response.find("nonce=\"") != std::string::npos);
  } catch (const ECSmtp& e) {
    require(e.GetErrorNum() == SMTP_E_BAD_DIGEST_CHALLENGE);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: {
      int code = -1;
      if (CSmtp::ReplyComplete(text, code)) require(code >= 0 && code <= 999);
      break;
    }
    case 1: {
      const std::string reply = text.c_str();  // the keyword search reads C text
      for (const char* k : {"AUTH", "STARTTLS", "LOGIN", "DIGEST-MD5", "8BITMIME"})
        CSmtp::ReplyHasKeyword(reply.c_str(), k);
      break;
    }
    case 2:
      checkDirectives(text);
      answerDigest(text);
      break;
    default: {
      std::string challenge = decodeBase64(text);
      cramMd5Response("user", "secret", challenge);
      answerDigest(challenge);
      break;
    }
  }
  return 0;
}
