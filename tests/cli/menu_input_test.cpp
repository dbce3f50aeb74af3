// The menu's answers: lines read whole from a stream, and the choice a line holds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "menu.h"

namespace {

// The outcome of one readMenuLine call: the kind it returned and the buffer's contents afterwards,
// read as a C string.
struct Read {
  MenuLine kind;
  std::string text;
};

// Every read of `input` through a buffer of `size` bytes, up to the first End.
std::vector<Read> readAll(const std::string& input, size_t size) {
  // fmemopen needs a writable buffer, so the input is copied; the copy lives until the stream is
  // closed.
  std::string copy = input;
  std::FILE* in = ::fmemopen(copy.data(), copy.size(), "r");
  // An empty temporary file gives a stream that is at end of input from the first read.
  if (copy.empty()) in = std::tmpfile();  // fmemopen refuses an empty buffer
  std::vector<Read> reads;
  // Filling the buffer with 'x' means an expected "" shows that the read wrote a terminator at the
  // start.
  std::vector<char> buf(size, 'x');
  // The guard stops at 100 reads, so a reader that never returns End ends the loop and the size
  // check then fails.
  for (int guard = 0; guard < 100; ++guard) {
    MenuLine kind = readMenuLine(in, buf.data(), size);
    reads.push_back({kind, buf.data()});
    if (kind == MenuLine::End) break;
  }
  std::fclose(in);
  return reads;
}

constexpr MenuLine Ok = MenuLine::Ok, Unusable = MenuLine::Unusable, End = MenuLine::End;

struct LineCase {
  const char* name;
  std::string input;
  size_t size;
  std::vector<Read> reads;
};

// A buffer of 8 holds 7 characters plus the terminator; eight 8s followed by "99\n" is one
// Unusable answer, and the rest of that line is dropped before "3" is read.
TEST(MenuLineTest, LinesAreReadWhole) {
  const std::string fits(7, '7'), tooLong(8, '8');
  const LineCase cases[] = {
      {"no input", "", 8, {{End, ""}}},
      {"one line", "12\n", 8, {{Ok, "12"}, {End, ""}}},
      {"CRLF", "12\r\n3\r\n", 8, {{Ok, "12"}, {Ok, "3"}, {End, ""}}},
      {"only a line end", "\n\r\n", 8, {{Ok, ""}, {Ok, ""}, {End, ""}}},
      {"last line without a line end", "5\n6", 8, {{Ok, "5"}, {Ok, "6"}, {End, ""}}},
      {"carriage return inside a line stays", "a\rb\n", 8, {{Ok, "a\rb"}, {End, ""}}},
      {"carriage return at the end of input", "4\r", 8, {{Ok, "4"}, {End, ""}}},
      {"longest line that fits", fits + "\n", 8, {{Ok, fits}, {End, ""}}},
      {"longest line that fits, CRLF", fits + "\r\n", 8, {{Ok, fits}, {End, ""}}},
      {"too long: one answer, not two", tooLong + "99\n3\n", 8, {{Unusable, ""}, {Ok, "3"}, {End, ""}}},
      {"too long at the end of input", tooLong + tooLong, 8, {{Unusable, ""}, {End, ""}}},
      {"zero byte", std::string("1\0" "2\n3\n", 5), 8, {{Unusable, ""}, {Ok, "3"}, {End, ""}}},
      {"a path longer than 80 characters", std::string(200, 'p') + "\n", kMenuLineMax,
       {{Ok, std::string(200, 'p')}, {End, ""}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Read> reads = readAll(c.input, c.size);
    // ASSERT returns from the whole test, so a length mismatch skips the remaining cases.
    ASSERT_EQ(reads.size(), c.reads.size());
    for (size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(reads[i].kind, c.reads[i].kind) << "read " << i;
      EXPECT_EQ(reads[i].text, c.reads[i].text) << "read " << i;
    }
  }
}

// Once the end is reached, each further read still returns End and clears the buffer.
TEST(MenuLineTest, EndOfInputStaysTheEnd) {
  std::FILE* in = std::tmpfile();
  char buf[8] = "junk";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(readMenuLine(in, buf, sizeof buf), End);
    EXPECT_STREQ(buf, "");
  }
  std::fclose(in);
}

struct NumberCase {
  std::string line;
  int choice;
};

// Leading blanks or control bytes are skipped, and a line holding only those counts as 0, while an
// empty line is -1. Signs, trailing bytes and values past INT_MAX give -1, but leading zeros do
// not count toward overflow.
TEST(MenuNumberTest, ChoiceOfALine) {
  const NumberCase cases[] = {
      {"", -1},
      {"   ", 0},
      {"\t \x01", 0},
      {"0", 0},
      {"7", 7},
      {" 12", 12},
      {"\t12", 12},
      {"0099", 99},
      {"12 ", -1},
      {"1 2", -1},
      {"1a", -1},
      {"a1", -1},
      {"-1", -1},
      {"+1", -1},
      {"1\r", -1},
      {"\x80", -1},
      {"2147483647", INT_MAX},
      {"2147483648", -1},
      {"99999999999999999999", -1},
      {"00000000000000000000098", 98},
  };
  for (const NumberCase& c : cases) {
    // Quotes make blank and whitespace-only lines visible in the trace.
    SCOPED_TRACE("\"" + c.line + "\"");
    EXPECT_EQ(parseMenuNumber(c.line.c_str()), c.choice);
  }
}

}  // namespace
