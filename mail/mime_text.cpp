#include "mime_text.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// The well-formed UTF-8 character at `at`: its length, or 0 when there is
// none, with `bad` set to the bytes a reader replaces by one U+FFFD (the
// longest start of a well-formed character, at least the byte at `at`).
std::size_t utf8Char(std::string_view text, std::size_t at, std::size_t& bad) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
  }
  std::size_t i = 1;
  for (; i < n && at + i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) break;
  }
  if (n != 0 && i == n) return n;
  bad = i;
  return 0;
}

// Bytes of the character at `at`; a byte that starts no whole character
// counts alone, so a bad sequence never swallows what follows.
std::size_t charLength(std::string_view text, std::size_t at) {
  std::size_t bad = 1;
  std::size_t n = utf8Char(text, at, bad);
  return n != 0 ? n : 1;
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

bool isControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// Text a reader takes as it is written: ASCII without control characters
// and without the start of an encoded-word.
bool literalText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x80 || isControl(c); }) &&
         text.find("=?") == std::string_view::npos;
}

// The text cut before each run of blanks that a word follows, so that a
// fold may stand at each cut; blanks at the end stay with the last piece.
std::vector<std::string_view> blankPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] != ' ' || text[i - 1] == ' ') continue;
    if (text.find_first_not_of(' ', i) == std::string_view::npos) break;
    pieces.push_back(text.substr(start, i - start));
    start = i;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// A parameter value in the form of RFC 2231: UTF-8 (invalid sequences as
// U+FFFD), each byte but an attribute-char as %XX.
std::string percentEncoded(std::string_view value) {
  std::string out;
  for (unsigned char c : validUtf8(value))
    out += isAlnum(c) || isOneOf(c, "!#$&+-.^_`|~") ? std::string(1, static_cast<char>(c)) : "%" + hexByte(c);
  return out;
}

RandomSource g_randomSource = nullptr;

}  // namespace

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

std::string validUtf8(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t bad = 1;
    std::size_t n = utf8Char(text, at, bad);
    if (n != 0) {
      out += text.substr(at, n);
      at += n;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
      at += bad;
    }
  }
  return out;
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
  if (literalText(value) && value.find('\t') == std::string_view::npos)
    return std::string(name) + "=" + quotedString(value);
  return std::string(name) + "*=UTF-8''" + percentEncoded(value);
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
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += quotedPrintableLine(line);
    if (lf == std::string_view::npos) return out;
    out += '\n';
    start = lf + 1;
  }
}

void setRandomSource(RandomSource source) { g_randomSource = source; }

std::string randomBoundary() {
  unsigned char bytes[16];
  const bool drawn = g_randomSource ? g_randomSource(bytes, sizeof bytes)
                                    : RAND_bytes(bytes, static_cast<int>(sizeof bytes)) == 1;
  if (!drawn) return "";
  std::string out = "=_";
  for (unsigned char b : bytes) out += hexByte(b);
  return out;
}

HeaderField::HeaderField(std::string_view name) { put(std::string(name) + ": "); }

void HeaderField::put(std::string_view text) {
  text_ += text;
  std::size_t lf = text.rfind('\n');
  column_ = lf == std::string_view::npos ? column_ + text.size() : text.size() - lf - 1;
}

void HeaderField::fold() { put("\r\n "); }

// A piece that would pass the line's end starts a new line, unless it is
// the field's first; a blank that leads it becomes the fold's blank.
void HeaderField::token(std::string_view text) {
  if (text.empty()) return;
  if (!fieldStart_ && column_ + text.size() > kLineLimit) {
    put("\r\n");
    if (text.front() != ' ') put(" ");
  }
  put(text);
  fieldStart_ = false;
}

// True when the text, cut at its blanks, has no piece too long for a line
// of its own (the field's first piece: for the rest of the first line).
bool HeaderField::fits(std::string_view text) const {
  bool first = fieldStart_;
  for (std::string_view piece : blankPieces(text)) {
    // After a fold, a blank leads the piece: its own or the fold's.
    std::size_t room = first ? kLineLimit - std::min(kLineLimit, column_)
                             : kLineLimit - (!piece.empty() && piece.front() == ' ' ? 0 : 1);
    if (piece.size() > room) return false;
    first = false;
  }
  return true;
}

void HeaderField::tokens(std::string_view text) {
  for (std::string_view piece : blankPieces(text)) token(piece);
}

HeaderField& HeaderField::plain(std::string_view text) {
  token(oneLine(text));
  return *this;
}

// A value too long for a line goes in numbered pieces of RFC 2231
// (name*0*=UTF-8''..., name*1*=...), each on its own line. A piece holds
// whole characters, so that each decodes on its own (as many readers
// decode them), and at least one, so that a piece always goes out.
HeaderField& HeaderField::parameter(std::string_view name, std::string_view value) {
  const std::string whole = " " + mimeParameter(name, value);
  if (whole.size() <= kLineLimit) return plain(whole);
  const std::string text = validUtf8(value);
  std::size_t at = 0;
  for (int n = 0; at < text.size(); ++n) {
    std::string piece = " " + std::string(name) + "*" + std::to_string(n) + "*=" + (n == 0 ? "UTF-8''" : "");
    for (const std::size_t start = piece.size(); at < text.size();) {
      const std::size_t length = charLength(text, at);
      const std::string unit = percentEncoded(text.substr(at, length));
      if (piece.size() > start && piece.size() + unit.size() + 1 > kLineLimit) break;  // room for the ';'
      piece += unit;
      at += length;
    }
    token(at < text.size() ? piece + ";" : piece);
  }
  return *this;
}

HeaderField& HeaderField::words(std::string_view text) {
  const std::string line = oneLine(validUtf8(text));
  if (literalText(line) && fits(line))
    tokens(line);
  else
    encodedWords(line);
  return *this;
}

// Readers disagree on the blank between two encoded-words of a name (some
// keep it, against RFC 2047): a name goes in one encoded-word where one can
// hold it, on a line of its own if need be, and a word of ASCII too long
// for any line stays whole on a line of its own.
HeaderField& HeaderField::mailbox(std::string_view name, std::string_view mail, bool blankBefore,
                                  std::string_view after) {
  const std::string address = "<" + oneLine(mail) + ">" + std::string(after);
  const std::string line = oneLine(validUtf8(name));
  const std::string form = isAtomText(line) ? line : quotedString(line);
  const std::size_t wordLength = kWordStart.size() + kWordEnd.size() + (line.size() + 2) / 3 * 4;
  if (!line.empty() && literalText(form) && form.size() < kMailLineLimit - kLineLimit) {
    tokens(form);
  } else if (!line.empty()) {
    if (!fieldStart_ && wordLength <= kWordLimit && column_ + 1 + wordLength > kLineLimit) put("\r\n");
    encodedWords(line);
    blankBefore = true;
  }
  token((blankBefore ? " " : "") + address);
  return *this;
}

// Each encoded-word carries whole characters, at most 75 characters long,
// and stands apart from what precedes it by a blank or a fold.
void HeaderField::encodedWords(std::string_view text) {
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
  fieldStart_ = false;
}
