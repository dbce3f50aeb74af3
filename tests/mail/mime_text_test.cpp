// The ASCII forms of the mail: header fields with encoded-words and their
// folding, quoted display names, parameters, quoted-printable text and the
// date.
#include <gtest/gtest.h>

#include "mail/mime_text.h"
#include "mime_decode.h"
#include "temp_dir.h"

namespace {

// Every line of a field within 78 characters, every encoded-word within 75
// and whole characters in each; the decoded text equals `expected`.
void expectSoundField(const std::string& line, std::string_view prefix, const std::string& expected) {
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  EXPECT_TRUE(isAscii(line)) << line;
  for (const std::string& l : crlfLines(line)) EXPECT_LE(l.size(), HeaderField::kLineLimit) << line;
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  DecodedHeader d = decodeWords(line.substr(prefix.size(), line.size() - prefix.size() - 2));
  EXPECT_EQ(d.text, expected) << line;
  for (std::size_t i = 0; i < d.words.size(); ++i) {
    EXPECT_LE(d.words[i].size(), HeaderField::kWordLimit) << d.words[i];
    EXPECT_TRUE(wholeUtf8(d.pieces[i])) << d.words[i];
  }
}

// The field unfolded: every CR LF that a blank follows taken out.
std::string unfolded(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.compare(i, 3, "\r\n ") == 0) {
      ++i;
      continue;
    }
    out += line[i];
  }
  return out;
}

std::string words(std::string_view word, std::size_t length) {
  std::string out;
  while (out.size() < length) out += std::string(out.empty() ? "" : " ") + std::string(word);
  return out;
}

TEST(HeaderFieldWords, AsciiTextStandsOrFoldsAtItsBlanks) {
  const std::string texts[] = {"Alert E-Mail", repeat("Alert ", 20), words("Fan", 2000),
                               "lead  " + std::string(60, 'a') + "   " + std::string(70, 'b') + "  trail  ",
                               "tab\tinside " + std::string(70, 't')};
  for (const std::string& text : texts) {
    std::string line = HeaderField("Subject").words(text).line();
    SCOPED_TRACE(line);
    EXPECT_EQ(unfolded(line), "Subject: " + text + "\r\n");
    EXPECT_EQ(line.find("=?"), std::string::npos);
    for (const std::string& l : crlfLines(line)) {
      EXPECT_LE(l.size(), HeaderField::kLineLimit);
      EXPECT_NE(l.find_first_not_of(' '), std::string::npos);  // no line of blanks alone
    }
  }
  EXPECT_EQ(HeaderField("Subject").words("Alert E-Mail").line(), "Subject: Alert E-Mail\r\n");
  EXPECT_EQ(HeaderField("Subject").words("two\r\nlines").line(), "Subject: two  lines\r\n");
}

// Look-alike encoded-words, control characters and words no line can hold
// go as encoded-words, which read back as the text was given.
TEST(HeaderFieldWords, TextThatCannotStandGoesAsEncodedWords) {
  const std::string texts[] = {"=?not a word?=",
                               "Status =?UTF-8?B?SGFja2Vk?= ok",
                               "see " + std::string(200, 'p'),
                               std::string(70, 'f'),  // with "Subject: ", one past the line
                               "nul " + std::string(1, '\0') + " and bell \a",
                               "del \x7f"};
  for (const std::string& text : texts) {
    std::string line = HeaderField("Subject").words(text).line();
    SCOPED_TRACE(line);
    EXPECT_EQ(line.rfind("Subject: =?UTF-8?B?", 0), 0u);
    expectSoundField(line, "Subject: ", text);
  }
  EXPECT_EQ(HeaderField("Subject").words(std::string(69, 'f')).line(), "Subject: " + std::string(69, 'f') + "\r\n");
}

TEST(ValidUtf8, EachBadSequenceBecomesOneReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"},
      {"a\xC3(b", "a" + r + "(b"},
      {"cut \xE2\x82", "cut " + r},
      {"cut \xF0\x9F\x98 x", "cut " + r + " x"},
      {"\xC0\xAF", r + r},          // an overlong form
      {"\xED\xA0\x80", r + r + r},  // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xF5\xFF\x80", r + r + r},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(validUtf8(text), valid) << text;
  // Names and subjects carry the replaced text.
  EXPECT_EQ(decodeWords(HeaderField("Subject").words("Fan \xE2\x82 \xFF").line()).text,
            "Subject: Fan " + r + " " + r);
  EXPECT_EQ(decodeWords(HeaderField("To").mailbox("J\xF6rg", "a@x.test", true).line()).text,
            "To: J" + r + "rg <a@x.test>");
}

TEST(HeaderFieldWords, OtherTextGoesAsEncodedWordsSplitBetweenCharacters) {
  EXPECT_EQ(HeaderField("Subject").words("Grüße").line(), "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n");
  // Characters of one to four bytes, after every count of ASCII letters, so
  // that the cut between two words falls at each byte of a character.
  const char* units[] = {"ü", "€", "日本", "😀", "aé€😀"};
  for (const char* unit : units) {
    for (int lead = 0; lead < 4; ++lead) {
      for (int count : {1, 15, 16, 17, 40, 90}) {
        std::string text = std::string(lead, 'x') + repeat(unit, count);
        std::string line = HeaderField("Subject").words(text).line();
        SCOPED_TRACE(text);
        expectSoundField(line, "Subject: ", text);
      }
    }
  }
}

TEST(HeaderFieldWords, ALongSubjectFoldsIntoWordsOnLinesOfItsOwn) {
  const std::string text = "Störung: " + repeat("Lüfter 3 der Einschubs läuft nicht ", 6);
  std::string line = HeaderField("Subject").words(text).line();
  expectSoundField(line, "Subject: ", text);
  EXPECT_GE(crlfLines(line).size(), 4u);
  for (const std::string& l : crlfLines(line)) {
    if (l.rfind("Subject: ", 0) != 0) {
      EXPECT_EQ(l.rfind(" =?UTF-8?B?", 0), 0u) << l;
    }
  }
}

TEST(HeaderFieldMailbox, NamesOfAtomsStandQuotedOrEncodedOtherwise) {
  struct Case {
    const char* name;
    bool blank;
    const char* field;
  };
  const Case cases[] = {
      {"Ann", false, "To: Ann<a@x.test>\r\n"},
      {"", false, "To: <a@x.test>\r\n"},
      {"", true, "To:  <a@x.test>\r\n"},
      {"Warden Ops", true, "To: Warden Ops <a@x.test>\r\n"},
      {"O'Neil #2", false, "To: O'Neil #2<a@x.test>\r\n"},
      {"Smith, Ann", false, "To: \"Smith, Ann\"<a@x.test>\r\n"},
      {"Dr. Who", true, "To: \"Dr. Who\" <a@x.test>\r\n"},
      {"say \"hi\" \\o/", false, "To: \"say \\\"hi\\\" \\\\o/\"<a@x.test>\r\n"},
      {"A\nBcc: x@y", true, "To: \"A Bcc: x@y\" <a@x.test>\r\n"},
      {"Jörg", false, "To: =?UTF-8?B?SsO2cmc=?= <a@x.test>\r\n"},
      {"Jörg", true, "To: =?UTF-8?B?SsO2cmc=?= <a@x.test>\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderField("To").mailbox(c.name, "a@x.test", c.blank).line(), c.field);
}

TEST(HeaderFieldMailbox, AListWithEncodedNamesFoldsBetweenItsMembers) {
  HeaderField field("To");
  const std::vector<std::pair<std::string, std::string>> list = {
      {"Ann", "ann@rcpt.test"},
      {"Zoë Ångström-Lindqvist of the night shift", "zoe.angstrom@operations.rcpt.test"},
      {"", "bob@rcpt.test"},
      {"Łukasz Żółkiewski", "lukasz@rcpt.test"},
      {"Smith, Ann", "smith@rcpt.test"},
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) field.plain(",");
    field.mailbox(list[i].first, list[i].second, false);
  }
  std::string line = field.line();
  for (const std::string& l : crlfLines(line)) EXPECT_LE(l.size(), HeaderField::kLineLimit) << line;
  // Unfolded, a fold leaves its blank: after a comma it stands where a
  // reader expects one.
  EXPECT_EQ(decodeWords(line).text,
            "To: Ann<ann@rcpt.test>, Zoë Ångström-Lindqvist of the night shift <zoe.angstrom@operations.rcpt.test>,"
            "<bob@rcpt.test>, Łukasz Żółkiewski <lukasz@rcpt.test>,\"Smith, Ann\" <smith@rcpt.test>")
      << line;
}

// A list of 80 folds between its members; a name folds at its blanks, a
// word of ASCII no line can hold stays whole on a line of its own, and a
// name that looks like an encoded-word or holds a control character goes
// as one.
TEST(HeaderFieldMailbox, LongListsAndNamesFoldWithinTheLimits) {
  HeaderField list("To");
  std::string joined = "To: ";
  for (int i = 0; i < 80; ++i) {
    std::string name = i % 3 ? "" : "Operator " + std::to_string(i);
    std::string mail = "ops" + std::to_string(i) + "@rcpt.test";
    std::string after = i < 79 ? "," : "";
    list.mailbox(name, mail, false, after);
    joined += name + "<" + mail + ">" + after;
  }
  std::string line = list.line();
  for (const std::string& l : crlfLines(line)) EXPECT_LE(l.size(), HeaderField::kLineLimit) << line;
  std::string flat = decodeWords(line).text;
  std::erase(flat, ' ');
  std::erase(joined, ' ');
  EXPECT_EQ(flat, joined);  // only blanks of folds added

  struct Case {
    std::string name;
    std::size_t limit;  // of the longest line
    bool encoded;
  };
  const Case cases[] = {
      {words("Warden", 200), 78, false},
      {"Smith, " + words("Ann", 100), 78, false},
      {"Warden " + std::string(150, 'w'), 151, false},
      {"=?UTF-8?B?SGFja2Vk?=", 78, true},
      {"A\x01" "B", 78, true},
  };
  for (const Case& c : cases) {
    std::string field = HeaderField("From").mailbox(c.name, "a@x.test", true).line();
    SCOPED_TRACE(field);
    std::size_t longest = 0;
    for (const std::string& l : crlfLines(field)) longest = std::max(longest, l.size());
    EXPECT_LE(longest, c.limit);
    EXPECT_EQ(field.find("=?UTF-8?B?") != std::string::npos, c.encoded);
    std::string read = c.encoded ? decodeWords(field).text + "\r\n" : unfolded(field);
    std::string name = c.name.find(',') != std::string::npos ? quotedString(c.name) : c.name;
    EXPECT_EQ(read, "From: " + name + " <a@x.test>\r\n");
  }
}

TEST(MimeParameter, AsciiQuotedOtherwisePercentEncodedUtf8) {
  EXPECT_EQ(mimeParameter("filename", "sim0.log"), "filename=\"sim0.log\"");
  EXPECT_EQ(mimeParameter("filename", "a \"b\".log"), "filename=\"a \\\"b\\\".log\"");
  EXPECT_EQ(mimeParameter("filename", "Grüße 1.log"), "filename*=UTF-8''Gr%C3%BC%C3%9Fe%201.log");
  // Look-alike encoded-words, control characters and invalid UTF-8 too.
  EXPECT_EQ(mimeParameter("name", "=?UTF-8?B?SGFja2Vk?=.log"), "name*=UTF-8''%3D%3FUTF-8%3FB%3FSGFja2Vk%3F%3D.log");
  EXPECT_EQ(mimeParameter("name", "a\tb\x01.log"), "name*=UTF-8''a%09b%01.log");
  EXPECT_EQ(mimeParameter("name", "\xFF.log"), "name*=UTF-8''%EF%BF%BD.log");
}

// The pieces of a parameter value split in numbered pieces
// (name*0*=UTF-8''...), each decoded on its own.
std::vector<std::string> decodedPieces(const std::string& field, const std::string& name) {
  std::vector<std::string> pieces;
  for (int n = 0;; ++n) {
    std::string key = " " + name + "*" + std::to_string(n) + "*=" + (n == 0 ? "UTF-8''" : "");
    std::size_t at = field.find(key);
    if (at == std::string::npos) break;
    at += key.size();
    const std::string encoded = field.substr(at, field.find_first_of(";\r", at) - at);
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      if (encoded[i] != '%') {
        out += encoded[i];
        continue;
      }
      out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
      i += 2;
    }
    pieces.push_back(out);
  }
  return pieces;
}

// Each piece holds whole characters, so that a reader that decodes the
// pieces one by one finds the name too; CJK and emoji names of up to 255
// bytes as a file system allows them, and names of mixed scripts.
TEST(HeaderFieldParameter, AValueTooLongForALineGoesInNumberedPiecesOfWholeCharacters) {
  EXPECT_EQ(HeaderField("Content-Disposition").plain("attachment;").parameter("filename", "sim0.log").line(),
            "Content-Disposition: attachment; filename=\"sim0.log\"\r\n");
  EXPECT_EQ(HeaderField("Content-Type").plain("a/b;").parameter("name", std::string(60, 'n')).line(),
            "Content-Type: a/b;\r\n name=\"" + std::string(60, 'n') + "\"\r\n");
  const std::string names[] = {std::string(200, 'a') + ".log",
                               repeat("Prüfbericht über Lüfter ", 9) + "=?.log",
                               repeat("€", 80),
                               "筐体3_コントローラ0_ログ.log",
                               repeat("筐体の温度記録", 11) + ".log",
                               repeat("😀🔥", 31) + ".log",
                               repeat("Lüfter 日本語 😀 é ", 8) + ".log",
                               "x" + repeat("😀", 20)};
  for (const std::string& name : names) {
    std::string field = HeaderField("Content-Disposition").plain("attachment;").parameter("filename", name).line();
    SCOPED_TRACE(field);
    EXPECT_TRUE(isAscii(field));
    for (const std::string& l : crlfLines(field)) EXPECT_LE(l.size(), HeaderField::kLineLimit);
    EXPECT_EQ(field.find(" filename*0*=UTF-8''"), field.find("\r\n") + 2);
    std::string joined;
    for (const std::string& piece : decodedPieces(field, "filename")) {
      EXPECT_TRUE(wholeUtf8(piece)) << piece;
      joined += piece;
    }
    EXPECT_EQ(joined, name);
  }
}

TEST(QuotedPrintable, EncodesWhatIsNotPlainAndBreaksLongLinesSoftly) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"héllo", "h=C3=A9llo"},
      {"a=b", "a=3Db"},
      {"end \tand end ", "end \tand end=20"},
      {"tab\t", "tab=09"},
      {"two\r\nlines\n", "two\nlines\n"},
      {"café\n\n\n", "caf=C3=A9\n\n\n"},
      {"cr\rinside", "cr=0Dinside"},
      {"x\r.\r", "x=0D.=0D"},  // a CR without LF is no line end
      {std::string("nul\0", 4), "nul=00"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(quotedPrintable(text), encoded) << text;

  for (std::size_t lead = 0; lead < 3; ++lead) {
    const std::string text = std::string(lead, '.') + repeat("Lüfter läuft = gut; ", 12);
    const std::string encoded = quotedPrintable(text);
    EXPECT_TRUE(isAscii(encoded));
    std::size_t at = 0;
    for (std::size_t lf; (lf = encoded.find('\n', at)) != std::string::npos; at = lf + 1) {
      EXPECT_LE(lf - at, 76u);
      EXPECT_EQ(encoded[lf - 1], '=');  // every break of this one line is soft
    }
    EXPECT_EQ(decodeQuotedPrintable(encoded), text);
  }
}

TEST(MailDate, WeekdayTwoDigitFieldsAndTheZone) {
  using kiv::platform::LocalTime;
  const std::pair<LocalTime, const char*> cases[] = {
      {{2026, 12, 14, 1, 16, 2, 18, 60}, "Mon, 14 Dec 2026 16:02:18 +0100"},
      {{2027, 1, 3, 0, 0, 0, 0, 0}, "Sun, 03 Jan 2027 00:00:00 +0000"},
      {{2026, 7, 4, 6, 9, 5, 7, -210}, "Sat, 04 Jul 2026 09:05:07 -0330"},
      {{2028, 2, 29, 2, 23, 59, 60, 825}, "Tue, 29 Feb 2028 23:59:60 +1345"},
      {{2026, 3, 11, 3, 12, 0, 0, -600}, "Wed, 11 Mar 2026 12:00:00 -1000"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(mailDate(t), text);
}

}  // namespace
