// Parsers of command-line arguments: FRU and JBOD lists ("jbod0.disk3-7,
// jbod1.ps0"), dates and times, decimal and hexadecimal numbers, and the
// system's CRC-32.
#pragma once
#include <string>

#include "core/discovery/jbod_limits.h"
#include "kiv_types.h"

constexpr int kSimLimit = 2;
constexpr int kDiskLimit = 60;
constexpr int kFanLimit = 4;
constexpr int kPsLimit = 2;

// One item of a FRU list: a FRU range of one JBOD.
struct FruSpec {
  s8 jbod;
  s8 type;  // FRU_SIM, FRU_DISK, FRU_FAN, FRU_PS; 0 for an item without a FRU part
  s8 first;
  s8 last;
  FruSpec* next;
};

struct JbodList {
  int jbod;
  JbodList* next;
};

// Digits read from the start of text; *value their number (0 when none).
// A number that does not fit an int is not read: the result is 0.
int parseDecimal(const char* text, int* value);
u8 parseHexByte(const char* text);
int parseFruKeyword(const char* text, int* type);
int parseJbodKeyword(const char* text);
FruSpec* parseFruSpecList(const char* text);
JbodList* parseJbodList(const char* text);
void freeFruSpecList(FruSpec* list);
void freeJbodList(JbodList* list);
// 1 with out = year, month, day, hour, minute, second; 0 when invalid.
int parseDateTime(const char* date, const char* time, int out[6]);
bool hexToInt(int* out, const std::string& text);
u32 crc32(const u8* data, int len);
