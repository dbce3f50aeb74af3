// Levelled diagnostic output, hex dumps and fixed-length text helpers.
// Levels: 1 errors (printed with "Error : "), 2 OS transport, 3 progress,
// 4 data dumps, 5 verbose discovery; level 0 is always printed.
#pragma once
#include "kiv_types.h"

extern int g_debug_level;

// A formatted message holds at most 255 characters; longer ones are cut.
void debugLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void debugDump(int level, const u8* data, int length, const char* labelFormat, ...)
    __attribute__((format(printf, 4, 5)));
void dumpBuffer(const u8* data, int length, const char* labelFormat, ...)
    __attribute__((format(printf, 3, 4)));
void hexDump(const u8* data, int length);

// "%02X:...:%02X" of the 8 bytes in stored order; out holds at least 24 bytes.
void formatSasAddress(const u8 address[8], char* out);

// Bytes below 32 or at or above 128, up to the last non-zero one, become blanks.
void sanitizeText(u8* field, int length);
void copySanitized(u8* dst, const u8* src, int length);
// Trailing bytes equal to c become zero bytes.
void trimTrailingChar(u8* field, int length, u8 c);
void trimTrailingBlanks(u8* field, int length);
