/*
 * Converts between bytes and base64 text. encodeBase64 packs each three bytes into a 24-bit group
 * and emits four 6-bit alphabet characters, padding a short tail with '='. decodeBase64 shifts six
 * bits per accepted character into a group, flushes three bytes per four characters, and stops at
 * the first character isBase64Char rejects.
 */
#include "base64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int alphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  // '+' gives 62; the only other alphabet character left, '/', gives 63.
  return c == '+' ? 62 : 63;  // only called for alphabet characters
}
}  // namespace

bool isBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

std::string encodeBase64(const u8* bytes, std::size_t length) {
  std::string out;
  // Four characters per started group of three bytes: 5 bytes reserve 8.
  out.reserve((length + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    u32 group = (u32{bytes[i]} << 16) | (u32{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3F];
  }
  std::size_t rest = length - i;
  if (rest > 0) {
    u32 group = u32{bytes[i]} << 16;
    if (rest == 2) group |= u32{bytes[i + 1]} << 8;
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    // Two leftover bytes such as "Ma" make group 0x4D6100 and "TWE="; one leftover byte yields two
    // characters and two '='.
    out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::string decodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  u32 group = 0;
  int filled = 0;
  for (char c : text) {
    if (!isBase64Char(c)) break;  // end, '=' or a foreign character
    group = (group << 6) | static_cast<u32>(alphabetIndex(c));
    if (++filled == 4) {
      out += static_cast<char>((group >> 16) & 0xFF);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      filled = 0;
    }
  }
  // Two or three leftover characters hold 12 or 18 bits, whose low 4 or 2 bits are padding; one
  // leftover character holds no full byte and is dropped.
  if (filled == 2) {
    out += static_cast<char>((group >> 4) & 0xFF);
  } else if (filled == 3) {
    out += static_cast<char>((group >> 10) & 0xFF);
    out += static_cast<char>((group >> 2) & 0xFF);
  }
  return out;
}
