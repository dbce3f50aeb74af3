// What keeps a mail ASCII on the wire and readable as written: header
// fields folded within 78 columns, texts that cannot stand as they are (not
// ASCII, control characters, a look-alike encoded-word, a word too long to
// fold) as encoded-words (UTF-8, base64), names with specials as
// quoted-strings, parameters in their UTF-8 form, the text as
// quoted-printable, the date with its zone, and a random MIME boundary.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "local_time.h"

// Longest line a mail may hold (RFC 5322), its CR LF not counted.
constexpr std::size_t kMailLineLimit = 998;

bool isAscii(std::string_view text);
// The text with every byte sequence that is not well-formed UTF-8 replaced
// by U+FFFD, one for each longest start of a character (as readers decode).
std::string validUtf8(std::string_view text);
// A header text stays on its own line: CR and LF become blanks.
std::string oneLine(std::string_view text);
// A quoted-string: the text between double quotes, '"' and '\' escaped.
std::string quotedString(std::string_view text);
// name="value" when the value is printable ASCII that holds no "=?", else
// name*=UTF-8''percent-encoded (invalid UTF-8 as U+FFFD).
std::string mimeParameter(std::string_view name, std::string_view value);
// "Mon, 14 Dec 2026 16:02:18 +0100": English names whatever the locale.
std::string mailDate(const kiv::platform::LocalTime& t);
// One text of the body (lines split at LF, a CR before it dropped) as
// quoted-printable lines of at most 76 characters, joined by LF.
std::string quotedPrintable(std::string_view text);

// The random bytes of MIME boundaries: OpenSSL's generator unless a test
// installs a source of its own (null restores it). False when it fails.
using RandomSource = bool (*)(unsigned char* out, std::size_t n);
void setRandomSource(RandomSource source);
// "=_" and 32 hexadecimal digits drawn from 16 random bytes; empty when
// the source fails. "=_" occurs in no base64 or quoted-printable text.
std::string randomBoundary();

// One header field, built piece by piece. A piece that would pass column 78
// starts a new line (a fold) unless it is the first of the field; no line
// passes 998.
class HeaderField {
 public:
  static constexpr std::size_t kLineLimit = 78;
  static constexpr std::size_t kWordLimit = 75;  // longest encoded-word

  explicit HeaderField(std::string_view name);
  // One piece as it stands (on one line), e.g. an address.
  HeaderField& plain(std::string_view text);
  // " name=value" of a MIME field (see mimeParameter); a value too long for
  // a line of its own goes in numbered pieces (RFC 2231), one a line, each
  // of whole characters.
  HeaderField& parameter(std::string_view name, std::string_view value);
  // Unstructured text (a subject): folded at its blanks, or as encoded-words
  // when it cannot stand as it is.
  HeaderField& words(std::string_view text);
  // A display name and its address, then `after` (a list's comma):
  // "name<mail>", or "name <mail>" with blankBefore; an empty name leaves
  // "<mail>" (" <mail>"). A name of atoms goes as it stands, other ASCII as
  // a quoted-string, each folded at its blanks (a word too long for a line
  // stays whole); a name that is not ASCII, holds a control character or
  // "=?" goes as encoded-words, always followed by a blank.
  HeaderField& mailbox(std::string_view name, std::string_view mail, bool blankBefore,
                       std::string_view after = {});
  // The field with its CR LF.
  std::string line() const { return text_ + "\r\n"; }

 private:
  void put(std::string_view text);
  void fold();
  void token(std::string_view text);
  // Pieces of text, each on the current line or the next.
  bool fits(std::string_view text) const;
  void tokens(std::string_view text);
  void encodedWords(std::string_view text);

  std::string text_;
  std::size_t column_ = 0;
  bool fieldStart_ = true;  // nothing after the field name yet
};
