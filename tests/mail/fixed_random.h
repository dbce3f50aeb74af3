// The random bytes of MIME boundaries, fixed for one test: draw k gives 16
// bytes of value first + k, so a test knows each boundary the client draws.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "mail/mime_text.h"

class FixedRandom {
 public:
  explicit FixedRandom(unsigned char first) {
    next_ = first;
    setRandomSource(draw);
  }
  ~FixedRandom() { setRandomSource(nullptr); }
  FixedRandom(const FixedRandom&) = delete;
  FixedRandom& operator=(const FixedRandom&) = delete;

  // The boundary drawn from 16 bytes of this value.
  static std::string boundary(unsigned char value) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", value);
    std::string out = "=_";
    for (int i = 0; i < 16; ++i) out += hex;
    return out;
  }

 private:
  static bool draw(unsigned char* out, std::size_t n) {
    std::memset(out, next_++, n);
    return true;
  }
  static inline unsigned char next_ = 0;
};
