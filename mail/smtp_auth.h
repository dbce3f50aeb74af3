// The pure parts of the SASL exchanges, apart from the connection so that
// they can be checked against the RFC examples.
#pragma once
#include <string>
#include <string_view>

// CRAM-MD5 (RFC 2195): the login, a blank and the hexadecimal HMAC-MD5 of
// the decoded challenge keyed with the password (before base64).
std::string cramMd5Response(const std::string& login, const std::string& password,
                            std::string_view challenge);

// DIGEST-MD5 (RFC 2831): the response text to a decoded challenge (before
// base64). Throws ECSmtp 207 for a challenge without a readable nonce or
// with a realm that lacks its closing quote.
std::string digestMd5Response(const std::string& login, const std::string& password,
                              std::string_view challenge, const std::string& cnonce,
                              const std::string& digestUri);
