// The menu's answers: one line of standard input each, read whole.
#include <climits>
#include <cstdio>

#include "menu.h"

// Reads each menu answer as one whole line of standard input into this shared buffer, and turns a
// line into a choice.
char g_menu_input[kMenuLineMax];

MenuLine readMenuLine(std::FILE* in, char* buf, size_t size) {
  if (size == 0) return MenuLine::Unusable;
  buf[0] = '\0';
  int c = std::fgetc(in);
  if (c == EOF) return MenuLine::End;
  size_t n = 0;
  bool usable = true, carriageReturn = false;
  auto keep = [&](int ch) {
    // Once the line proves unusable, the rest is still read but not stored; n + 1 < size keeps
    // room for the terminator.
    if (ch == '\0' || n + 1 >= size) usable = false;
    if (usable) buf[n++] = static_cast<char>(ch);
  };
  for (; c != EOF && c != '\n'; c = std::fgetc(in)) {
    // A carriage return is held back until the next character, so one right before the newline is
    // dropped: "a\rb\r\n" keeps "a\rb".
    if (carriageReturn) keep('\r');  // a carriage return inside the line stays
    carriageReturn = c == '\r';
    if (!carriageReturn) keep(c);
  }
  buf[usable ? n : 0] = '\0';
  return usable ? MenuLine::Ok : MenuLine::Unusable;
}

int parseMenuNumber(const char* line) {
  if (line[0] == '\0') return -1;
  bool digits = false;
  int value = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      int digit = *p - '0';
      if (value > (INT_MAX - digit) / 10) return -1;
      value = value * 10 + digit;
      digits = true;
    } else if (*p >= 33 || digits) {
      return -1;
    }
  }
  return value;
}

char* menu_read_line() {
  // Prompts end without a newline, so flushing shows them before the read blocks.
  std::fflush(stdout);
  if (readMenuLine(stdin, g_menu_input, sizeof g_menu_input) == MenuLine::End) return nullptr;
  return g_menu_input;
}

int menu_read_number() {
  const char* line = menu_read_line();
  return line ? parseMenuNumber(line) : kMenuEndOfInput;
}

void menu_rule(int n) {
  for (int i = 0; i < n; ++i) std::putchar('=');
  std::putchar('\n');
}
