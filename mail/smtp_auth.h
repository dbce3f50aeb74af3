// The pure parts of the SASL exchanges, apart from the connection so that
// they can be checked against the RFC examples.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// CRAM-MD5 (RFC 2195): the login, a blank and the hexadecimal HMAC-MD5 of
// the decoded challenge keyed with the password (before base64).
std::string cramMd5Response(const std::string& login, const std::string& password,
                            std::string_view challenge);

// One name=value directive of a DIGEST-MD5 challenge; a quoted value is
// kept without its quotes and with its escapes resolved.
struct DigestDirective {
  std::string name;
  std::string value;
  bool quoted = false;
};

// The directives of a decoded DIGEST-MD5 challenge (RFC 2831): a list of
// name=value separated by commas, each value a token or a quoted string.
// Throws ECSmtp 207 when the text is not such a list (a quoted string
// without its closing quote among them).
std::vector<DigestDirective> parseDigestChallenge(std::string_view text);

// DIGEST-MD5 (RFC 2831): the response text to a decoded challenge (before
// base64). Throws ECSmtp 207 for a challenge that does not parse, without
// exactly one quoted nonce, or with an unquoted realm. Of several realms the
// first is taken.
std::string digestMd5Response(const std::string& login, const std::string& password,
                              std::string_view challenge, const std::string& cnonce,
                              const std::string& digestUri);
