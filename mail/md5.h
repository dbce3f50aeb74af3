// MD5 message digest of RFC 1321 with an object interface: update with more
// input, finalize once, then read the digest raw or in hexadecimal.
#pragma once
#include <cstdio>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kiv_types.h"

class MD5 {
 public:
  MD5();
  // Hash a whole stream and finalize. The FILE form closes the file.
  explicit MD5(std::FILE* file);
  explicit MD5(std::istream& stream);

  void update(const u8* input, std::size_t length);
  void update(std::string_view input) {
    update(reinterpret_cast<const u8*>(input.data()), input.size());
  }
  void update(std::FILE* file);  // reads to the end, then closes the file
  void update(std::istream& stream);
  void finalize();

  // The 16 digest bytes; empty (with a message on stderr) before finalize.
  std::vector<u8> raw_digest() const;
  // 32 lower-case hexadecimal digits; empty (with a message) before finalize.
  std::string hex_digest() const;

  friend std::ostream& operator<<(std::ostream& out, const MD5& md5);

 private:
  void transform(const u8 block[64]);

  u32 state_[4];
  u32 count_[2];  // bits hashed, low word first
  u8 buffer_[64];
  u8 digest_[16];
  bool finalized_ = false;
};

// Digest shortcuts used by the authentication exchanges.
std::vector<u8> md5Raw(std::string_view input);
std::string md5Hex(std::string_view input);
