#include "shown_text.h"

#include <cstdio>

#include "kiv_types.h"

namespace kiv::platform {
namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes that
// starts at `at` (the Unicode standard's table of them: no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 when none does.
size_t sequenceAt(const std::string& text, size_t at) {
  auto byte = [&](size_t k) { return at + k < text.size() ? u8(text[at + k]) : 0; };
  auto within = [](u8 b, u8 lo, u8 hi) { return b >= lo && b <= hi; };
  u8 lead = byte(0);
  // The range of the byte after the lead, and how many bytes follow it.
  u8 lo = 0x80, hi = 0xBF;
  size_t follow = 0;
  if (within(lead, 0xC2, 0xDF)) follow = 1;
  else if (lead == 0xE0) lo = 0xA0, follow = 2;
  else if (lead == 0xED) hi = 0x9F, follow = 2;
  else if (within(lead, 0xE1, 0xEF)) follow = 2;
  else if (lead == 0xF0) lo = 0x90, follow = 3;
  else if (lead == 0xF4) hi = 0x8F, follow = 3;
  else if (within(lead, 0xF1, 0xF3)) follow = 3;
  else return 0;
  if (!within(byte(1), lo, hi)) return 0;
  for (size_t k = 2; k <= follow; ++k)
    if (!within(byte(k), 0x80, 0xBF)) return 0;
  return follow + 1;
}

void escape(std::string& shown, const char* form, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, form, value);
  shown += buf;
}

}  // namespace

std::string shownWhole(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    u8 c = u8(text[at]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) escape(shown, "\\u%04x", c);
      else shown += char(c);
      ++at;
      continue;
    }
    size_t n = sequenceAt(text, at);
    if (n == 0) {
      escape(shown, "\\x%02x", c);
      ++at;
    } else if (c == 0xC2 && u8(text[at + 1]) <= 0x9F) {
      escape(shown, "\\u%04x", u8(text[at + 1]));  // U+0080 to U+009F
      at += n;
    } else {
      shown.append(text, at, n);
      at += n;
    }
  }
  return shown;
}

void printMessage(const std::string& text) { std::fprintf(stderr, "%s\n", shownWhole(text).c_str()); }

}  // namespace kiv::platform
