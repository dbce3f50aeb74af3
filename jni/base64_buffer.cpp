/*
 * Encodes bytes through encodeBase64 into a byte vector, and decodes each whole group of four
 * characters into three bytes.
 */
#include "jni/base64_buffer.h"

#include "base64.h"

namespace {

constexpr u8 kOutside = 64;

// Maps one character to its 6-bit value, or to 64 for anything outside the alphabet.
u8 sextet(u8 c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return kOutside;
}

}  // namespace

std::vector<u8> base64EncodeBuffer(const u8* in, size_t length) {
  std::string text = encodeBase64(in, length);
  return {text.begin(), text.end()};
}

std::vector<u8> base64DecodeBuffer(const u8* in, size_t length) {
  std::vector<u8> out;
  size_t groups = length / 4;
  out.reserve(groups * 3);
  u8 c = 0, d = 0;
  for (size_t g = 0; g < groups; ++g) {
    const u8* group = in + 4 * g;
    u8 a = sextet(group[0]), b = sextet(group[1]);
    c = sextet(group[2]);
    d = sextet(group[3]);
    out.push_back(static_cast<u8>((a << 2) | (b >> 4)));
    out.push_back(static_cast<u8>((b << 4) | (c >> 2)));
    out.push_back(static_cast<u8>((c << 6) | d));
  }
  // Only the last group is checked. "ab==" leaves both c and d at 64, so two of its three bytes
  // are dropped; "abc=" drops one.
  if (groups > 0 && d == kOutside) {
    out.pop_back();
    if (c == kOutside) out.pop_back();
  }
  return out;
}
