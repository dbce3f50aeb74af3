// base64 of RFC 4648 (standard alphabet, '=' padding, no line breaks).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "kiv_types.h"

std::string encodeBase64(const u8* bytes, std::size_t length);
inline std::string encodeBase64(std::string_view bytes) {
  return encodeBase64(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
}
// Decodes from the start up to the end of the text, the first '=' or the
// first character outside the alphabet; a single leftover character gives
// nothing. The bytes come back in a std::string.
std::string decodeBase64(std::string_view text);
bool isBase64Char(char c);
