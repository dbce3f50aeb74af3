// What keeps a mail ASCII on the wire: header fields whose texts that are
// not ASCII go as encoded-words (UTF-8, base64) folded to 78 columns, names
// with specials as quoted-strings, parameters in their UTF-8 form, the text
// as quoted-printable, and the date with its zone.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "local_time.h"

bool isAscii(std::string_view text);
// A header text stays on its own line: CR and LF become blanks.
std::string oneLine(std::string_view text);
// A quoted-string: the text between double quotes, '"' and '\' escaped.
std::string quotedString(std::string_view text);
// name="value" when the value is ASCII, else name*=UTF-8''percent-encoded.
std::string mimeParameter(std::string_view name, std::string_view value);
// "Mon, 14 Dec 2026 16:02:18 +0100": English names whatever the locale.
std::string mailDate(const kiv::platform::LocalTime& t);
// One text of the body (lines split at LF, a CR before it dropped) as
// quoted-printable lines of at most 76 characters, joined by LF.
std::string quotedPrintable(std::string_view text);

// One header field, built piece by piece. ASCII pieces go as they stand;
// once a piece went out as encoded-words, the field folds before a piece
// that would pass column 78.
class HeaderField {
 public:
  static constexpr std::size_t kLineLimit = 78;
  static constexpr std::size_t kWordLimit = 75;  // longest encoded-word

  explicit HeaderField(std::string_view name);
  // Text as it stands (on one line).
  HeaderField& plain(std::string_view text);
  // Unstructured text (a subject): ASCII as it stands, else encoded-words.
  HeaderField& words(std::string_view text);
  // A display name and its address: "name<mail>", or "name <mail>" with
  // blankBefore; an empty name leaves "<mail>" (" <mail>"). A name of
  // atoms goes as it stands, other ASCII as a quoted-string, the rest as
  // encoded-words, always followed by a blank.
  HeaderField& mailbox(std::string_view name, std::string_view mail, bool blankBefore);
  // The field with its CR LF.
  std::string line() const { return text_ + "\r\n"; }

 private:
  void put(std::string_view text);
  void fold();
  void token(std::string_view text);
  void encodedWords(std::string_view text);

  std::string text_;
  std::size_t column_ = 0;
  bool folding_ = false;
};
