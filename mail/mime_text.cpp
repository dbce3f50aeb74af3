#include "mime_text.h"

#include <algorithm>
#include <cstdio>

#include "base64.h"

namespace {

constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kWordStart = "=?UTF-8?B?";
constexpr std::string_view kWordEnd = "?=";
constexpr std::size_t kQuotedPrintableWidth = 76;  // with the '=' of a soft break

// atext of RFC 5322: a display name of these and blanks needs no quotes.
bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isOneOf(unsigned char c, std::string_view set) { return set.find(static_cast<char>(c)) != std::string_view::npos; }

bool isAtext(unsigned char c) { return isAlnum(c) || isOneOf(c, "!#$%&'*+-/=?^_`{|}~"); }

bool isAtomText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || isAtext(c); });
}

// Bytes of the UTF-8 character at `at`; a byte that starts no whole
// character counts alone, so a bad sequence never swallows what follows.
std::size_t charLength(std::string_view text, std::size_t at) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t n = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (lead >= 0xF8 || at + n > text.size()) return 1;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return n;
}

// Whole characters from `at` that fit in `bytes` bytes.
std::size_t wholeChars(std::string_view text, std::size_t at, std::size_t bytes) {
  std::size_t taken = 0;
  while (at + taken < text.size()) {
    std::size_t n = charLength(text, at + taken);
    if (taken + n > bytes) break;
    taken += n;
  }
  return taken;
}

std::string hexByte(unsigned char c) {
  char out[4];
  std::snprintf(out, sizeof out, "%02X", c);
  return out;
}

// One line (no line break in it) as quoted-printable, soft breaks as "=\n".
std::string quotedPrintableLine(std::string_view line) {
  std::string out;
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    bool blank = c == ' ' || c == '\t';
    bool literal = (c >= 33 && c <= 126 && c != '=') || (blank && i + 1 < line.size());
    std::string unit = literal ? std::string(1, static_cast<char>(c)) : "=" + hexByte(c);
    if (width + unit.size() > kQuotedPrintableWidth - 1) {
      out += "=\n";
      width = 0;
    }
    out += unit;
    width += unit.size();
  }
  return out;
}

}  // namespace

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

std::string oneLine(std::string_view text) {
  std::string out(text);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return out;
}

std::string quotedString(std::string_view text) {
  std::string out = "\"";
  for (char c : oneLine(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string mimeParameter(std::string_view name, std::string_view value) {
  if (isAscii(value)) return std::string(name) + "=" + quotedString(value);
  std::string out = std::string(name) + "*=UTF-8''";
  for (unsigned char c : value) {
    // attribute-char of RFC 2231: what needs no percent sign
    out += isAlnum(c) || isOneOf(c, "!#$&+-.^_`|~") ? std::string(1, static_cast<char>(c)) : "%" + hexByte(c);
  }
  return out;
}

std::string mailDate(const kiv::platform::LocalTime& t) {
  int offset = t.utcOffsetMinutes < 0 ? -t.utcOffsetMinutes : t.utcOffsetMinutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d",
                kDays[((t.weekday % 7) + 7) % 7], t.day, kMonths[((t.month - 1) % 12 + 12) % 12], t.year,
                t.hour, t.minute, t.second, t.utcOffsetMinutes < 0 ? '-' : '+', offset / 60 % 100,
                offset % 60);
  return text;
}

std::string quotedPrintable(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += quotedPrintableLine(line);
    if (lf == std::string_view::npos) return out;
    out += '\n';
    start = lf + 1;
  }
}

HeaderField::HeaderField(std::string_view name) { put(std::string(name) + ": "); }

void HeaderField::put(std::string_view text) {
  text_ += text;
  std::size_t lf = text.rfind('\n');
  column_ = lf == std::string_view::npos ? column_ + text.size() : text.size() - lf - 1;
}

void HeaderField::fold() { put("\r\n "); }

// A piece that would pass the line's end starts a new line once the field
// folds; a blank that leads it becomes the fold's blank.
void HeaderField::token(std::string_view text) {
  if (folding_ && column_ > 1 && column_ + text.size() > kLineLimit) {
    put("\r\n");
    if (text.empty() || text.front() != ' ') put(" ");
  }
  put(text);
}

HeaderField& HeaderField::plain(std::string_view text) {
  put(oneLine(text));
  return *this;
}

HeaderField& HeaderField::words(std::string_view text) {
  std::string line = oneLine(text);
  if (isAscii(line))
    put(line);
  else
    encodedWords(line);
  return *this;
}

HeaderField& HeaderField::mailbox(std::string_view name, std::string_view mail, bool blankBefore) {
  const std::string address = "<" + oneLine(mail) + ">";
  const std::string line = oneLine(name);
  if (!isAscii(line)) {
    encodedWords(line);
    token(" " + address);
  } else {
    token((isAtomText(line) ? line : quotedString(line)) + (blankBefore ? " " : "") + address);
  }
  return *this;
}

// Each encoded-word carries whole characters, at most 75 characters long,
// and stands apart from what precedes it by a blank or a fold.
void HeaderField::encodedWords(std::string_view text) {
  folding_ = true;
  const std::size_t frame = kWordStart.size() + kWordEnd.size();
  std::size_t at = 0;
  while (at < text.size()) {
    bool blank = text_.back() != ' ';
    std::size_t room = std::min(kWordLimit, kLineLimit - std::min(kLineLimit, column_ + blank));
    std::size_t bytes = room > frame ? (room - frame) / 4 * 3 : 0;
    std::size_t take = wholeChars(text, at, bytes);
    if (take == 0) {  // not one character fits on this line
      fold();
      continue;
    }
    if (blank) put(" ");
    put(std::string(kWordStart) + encodeBase64(text.substr(at, take)) + std::string(kWordEnd));
    at += take;
  }
}
