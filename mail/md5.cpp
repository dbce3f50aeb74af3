/*
 * Computes the MD5 digest of RFC 1321 in steps. update splits input into 64-byte blocks, keeping
 * any partial block in buffer_ and the number of hashed bits in count_. transform folds each full
 * block into the four state_ words. finalize pads the message through update itself, writes state_
 * little-endian into digest_ and sets finalized_; after that, update and finalize only print to
 * stderr, and the digest readers return results. The FILE and istream constructors run the whole
 * sequence at once, as md5Raw and md5Hex do for a string.
 */
#include "md5.h"

#include <cstring>
#include <iostream>

#include "bytes.h"

using kiv::getLe32;
using kiv::putLe32;

namespace {

// Per-round shift amounts and sine-derived constants of RFC 1321.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr u32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Valid only for n in 1..31; every shift taken from kShift lies in that range, so neither shift
// reaches 32.
u32 rotl(u32 x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

// Sets the starting chaining values and a zero bit count; finalized_ starts false from its member
// initializer.
MD5::MD5() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  count_[0] = count_[1] = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  std::memset(digest_, 0, sizeof digest_);
}

MD5::MD5(std::FILE* file) : MD5() {
  update(file);
  finalize();
}

MD5::MD5(std::istream& stream) : MD5() {
  update(stream);
  finalize();
}

void MD5::update(const u8* input, std::size_t length) {
  if (finalized_) {
    std::cerr << "MD5::update:  Can't update a finalized digest!" << std::endl;
    return;
  }
  // Bytes already waiting in buffer_ are the bit count divided by 8, modulo 64; e.g. after 100
  // bytes the count is 800 bits and index is 36.
  std::size_t index = (count_[0] >> 3) & 0x3F;
  // Adding through a u64 carries the bit count from the low word into the high word.
  u64 bits = (u64{count_[1]} << 32 | count_[0]) + u64{length} * 8;
  count_[0] = static_cast<u32>(bits);
  count_[1] = static_cast<u32>(bits >> 32);

  std::size_t room = 64 - index;
  std::size_t i = 0;
  // E.g. index 36, length 100: 28 bytes complete and hash the buffer, bytes 28..91 are hashed
  // straight from input, and the last 8 go to buffer_ at offset 0.
  if (length >= room) {
    std::memcpy(buffer_ + index, input, room);
    transform(buffer_);
    for (i = room; i + 64 <= length; i += 64) transform(input + i);
    index = 0;
  }
  if (length > i) std::memcpy(buffer_ + index, input + i, length - i);
}

void MD5::update(std::FILE* file) {
  if (!file) return;
  u8 piece[1024];
  std::size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) update(piece, n);
  // The file is closed here whatever the reads gave, so the caller must not use it afterwards.
  std::fclose(file);
}

void MD5::update(std::istream& stream) {
  char piece[1024];
  // The short last read still gets hashed, because gcount reports its bytes before good() is
  // tested again.
  while (stream.good()) {
    stream.read(piece, sizeof piece);
    update(reinterpret_cast<const u8*>(piece), static_cast<std::size_t>(stream.gcount()));
  }
}

void MD5::finalize() {
  if (finalized_) {
    std::cerr << "MD5::finalize:  Already finalized this digest!" << std::endl;
    return;
  }
  u8 bits[8];
  // The length is captured before padding, because the padding update below changes count_.
  putLe32(bits, count_[0]);
  putLe32(bits + 4, count_[1]);
  std::size_t index = (count_[0] >> 3) & 0x3F;
  // Brings the byte count to 56 modulo 64, leaving room for the 8-byte length; fill ranges from 1
  // to 64, e.g. index 60 gives 60 and index 56 gives 64.
  std::size_t fill = index < 56 ? 56 - index : 120 - index;
  static const u8 kPadding[64] = {0x80};
  update(kPadding, fill);
  update(bits, 8);
  for (int i = 0; i < 4; ++i) putLe32(digest_ + 4 * i, state_[i]);
  // buffer_ still holds message bytes from the last partial block.
  std::memset(buffer_, 0, sizeof buffer_);
  finalized_ = true;
}

std::vector<u8> MD5::raw_digest() const {
  if (!finalized_) {
    std::cerr << "MD5::raw_digest:  Can't get digest if you haven't "
              << "finalized the digest!" << std::endl;
    return {};
  }
  return std::vector<u8>(digest_, digest_ + 16);
}

std::string MD5::hex_digest() const {
  if (!finalized_) {
    std::cerr << "MD5::hex_digest:  Can't get digest if you haven't "
              << "finalized the digest!" << std::endl;
    return {};
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (u8 b : digest_) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

std::ostream& operator<<(std::ostream& out, const MD5& md5) { return out << md5.hex_digest(); }

void MD5::transform(const u8 block[64]) {
  u32 x[16];
  for (int i = 0; i < 16; ++i) x[i] = getLe32(block + 4 * i);
  u32 a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    u32 f;
    int k;
    switch (round) {
      // Each round has its own mixing function and word order; e.g. i = 17 is round 1 and takes
      // word (5*17+1)%16 = 6.
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (d & b) | (~d & c); k = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
    }
    u32 next = b + rotl(a + f + kSine[i] + x[k], kShift[round][i % 4]);
    // The registers rotate every step, so the new value always enters as b.
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // The block's result is added to the chaining state rather than replacing it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  std::memset(x, 0, sizeof x);  // no copy of the input stays behind
}

std::vector<u8> md5Raw(std::string_view input) {
  MD5 md5;
  md5.update(input);
  md5.finalize();
  return md5.raw_digest();
}

std::string md5Hex(std::string_view input) {
  MD5 md5;
  md5.update(input);
  md5.finalize();
  return md5.hex_digest();
}
