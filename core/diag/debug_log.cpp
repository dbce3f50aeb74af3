/*
 * Prints diagnostics to standard output, filtered by the global level, and renders byte buffers as
 * hex dumps, SAS addresses and printable fixed-length text. debugLog and debugDump drop messages
 * above g_debug_level, while dumpBuffer always prints. All three format their text into a 256-byte
 * stack buffer first.
 */
#include "core/diag/debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// A message passes when its level is at most this value; at 0, only level 0 messages print.
int g_debug_level = 0;

namespace {

constexpr int kMessageSize = 256;

void formatMessage(char (&buf)[kMessageSize], const char* format, va_list args) {
  std::vsnprintf(buf, sizeof buf, format, args);
}

// Level 1 adds the error prefix; a null or empty buffer prints "empty" instead of a dump.
void printDump(int level, const u8* data, int length, const char* label) {
  std::printf(level == 1 ? "Error : %s: buf = " : "%s: buf = ", label);
  if (length <= 0 || data == nullptr) std::printf("empty");
  else hexDump(data, length);
  std::printf("\n");
}

}  // namespace

void debugLog(int level, const char* format, ...) {
  if (level > g_debug_level) return;
  char buf[kMessageSize];
  va_list args;
  va_start(args, format);
  formatMessage(buf, format, args);
  va_end(args);
  std::printf(level == 1 ? "Error : %s" : "%s", buf);
  std::fflush(stdout);
}

void debugDump(int level, const u8* data, int length, const char* labelFormat, ...) {
  if (level > g_debug_level) return;
  char label[kMessageSize];
  va_list args;
  va_start(args, labelFormat);
  formatMessage(label, labelFormat, args);
  va_end(args);
  printDump(level, data, length, label);
  std::fflush(stdout);
}

void dumpBuffer(const u8* data, int length, const char* labelFormat, ...) {
  char label[kMessageSize];
  va_list args;
  va_start(args, labelFormat);
  formatMessage(label, labelFormat, args);
  va_end(args);
  printDump(0, data, length, label);
}

// Prints rows of 16 bytes, each opened by its offset in four hex digits. A row's character column
// is printed just before the next row starts, and once more at the end. Example: 20 bytes give
// rows 0000 and 0010, and the second is padded by 12 blank cells.
void hexDump(const u8* data, int length) {
  char text[17] = "";
  for (int i = 0; i < length; ++i) {
    int col = i % 16;
    if (col == 0) {
      std::printf("    %s", text);
      std::printf("\n%04X    ", i);
      std::memset(text, 0, sizeof text);
    }
    u8 c = data[i];
    std::printf("%02X ", c);
    text[col] = (c >= 32 && c <= 127) ? static_cast<char>(c) : '.';
  }
  if (length > 0)
    for (int col = length % 16; col != 0 && col < 16; ++col) std::printf("   ");
  std::printf("    %s", text);
}

// 16 hex digits and 7 colons make 23 characters, plus the terminator.
void formatSasAddress(const u8 address[8], char* out) {
  std::snprintf(out, 24, "%02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", address[0], address[1],
                address[2], address[3], address[4], address[5], address[6], address[7]);
}

void sanitizeText(u8* field, int length) {
  // Trailing zero bytes are kept so the field stays zero-terminated. A zero byte before the last
  // non-zero byte becomes a blank, so "AB\0C" becomes "AB C".
  int last = length - 1;
  while (last >= 0 && field[last] == 0) --last;
  for (int i = 0; i <= last; ++i)
    if (field[i] < 32 || field[i] >= 128) field[i] = ' ';
}

void copySanitized(u8* dst, const u8* src, int length) {
  if (length <= 0) return;
  // dst is not terminated here.
  std::memcpy(dst, src, static_cast<size_t>(length));
  sanitizeText(dst, length);
}

void trimTrailingChar(u8* field, int length, u8 c) {
  for (int i = length - 1; i >= 0 && field[i] == c; --i) field[i] = 0;
}

void trimTrailingBlanks(u8* field, int length) { trimTrailingChar(field, length, ' '); }
