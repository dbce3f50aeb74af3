// Readers' side of the mail's ASCII forms, for checking what the composer
// wrote: encoded-words of a header value and quoted-printable text.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "mail/base64.h"

// A header value with its encoded-words decoded: the blanks between two
// adjacent words are dropped, folds are unfolded. pieces holds each word's
// bytes; words holds each word as written.
struct DecodedHeader {
  std::string text;
  std::vector<std::string> pieces;
  std::vector<std::string> words;
};

inline DecodedHeader decodeWords(std::string_view value) {
  const std::string_view start = "=?UTF-8?B?";
  std::string unfolded;
  for (std::size_t i = 0; i < value.size(); ++i)
    if (!(value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')) unfolded += value[i];
  std::erase(unfolded, '\n');
  DecodedHeader out;
  std::size_t at = 0;
  bool afterWord = false;
  while (at < unfolded.size()) {
    std::size_t word = unfolded.find(start, at);
    std::string between = unfolded.substr(at, word == std::string::npos ? std::string::npos : word - at);
    if (!(afterWord && word != std::string::npos && between.find_first_not_of(' ') == std::string::npos))
      out.text += between;
    if (word == std::string::npos) break;
    std::size_t end = unfolded.find("?=", word + start.size());
    if (end == std::string::npos) end = unfolded.size();
    out.words.push_back(unfolded.substr(word, end + 2 - word));
    out.pieces.push_back(decodeBase64(std::string_view(unfolded).substr(word + start.size(), end - word - start.size())));
    out.text += out.pieces.back();
    at = end + 2;
    afterWord = true;
  }
  return out;
}

inline std::string decodeQuotedPrintable(std::string_view text) {
  auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;  // a soft break
    } else if (i + 2 < text.size()) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    }
  }
  return out;
}

// True when the bytes are whole UTF-8 characters.
inline bool wholeUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > bytes.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The lines of a text split at CR LF.
inline std::vector<std::string> crlfLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string_view::npos; at = end + 2)
    lines.emplace_back(text.substr(at, end - at));
  if (at < text.size()) lines.emplace_back(text.substr(at));
  return lines;
}
