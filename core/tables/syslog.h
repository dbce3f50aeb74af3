// Decoding of the SIMs' system-log records into the texts and bytes the
// front ends show. Stateless: every answer comes from the record and the
// event tables (name_table.h).
//
// Codes: 1..85 events; 224..231 and 239 trace records; 240..255 parameter
// lists (trace records too); every other code, negative ones included, has
// no text. Functions that write a caller buffer take its size and write
// nothing that does not fit.
#pragma once
#include <cstddef>

#include "kiv_types.h"

// One 8-byte log entry as the enclosure stores it. The date fields are BCD,
// the year 20YY. In a parameter-list record bytes 1..3 are a 24-bit and
// bytes 4..7 a 32-bit little-endian value instead.
struct SyslogRecord {
  u8 EID;  // event code
  u8 TID;  // parameter; bit 7 is a flag most renderings mask off
  u8 year;
  u8 month;
  u8 day;
  u8 hour;
  u8 minute;
  u8 second;
};
static_assert(sizeof(SyslogRecord) == 8);

// The raw form handed to the Java library: the record with its parameter
// byte adjusted, then the unit type of the event, or for a trace record the
// number of the SIM whose log holds it.
struct SyslogRecordEx {
  SyslogRecord record;
  u8 unit;
};
static_assert(sizeof(SyslogRecordEx) == 9);

int isTraceRecord(int code);      // 1 for 224..231 and 239..255
int isParameterRecord(int code);  // 1 for 240..255
const char* getTraceName(int code);  // the blank word for a code that is no trace code

// The dated line of a record, "2013/10/15 12:34:56\t<text>", or the values
// line of a parameter list. An event's text still holds its placeholder
// (see substituteSyslogSource). 1 when written; 0 and out untouched for a
// code without text or a buffer too small.
int formatSyslogRecord(const SyslogRecord* rec, char* out, size_t outSize);

// The 9 bytes of SyslogRecordEx for a record of SIM sim's log. 1 when
// written; 0 and out untouched for a code without text or outSize < 9.
int getSyslogRecordBytes(const SyslogRecord* rec, int sim, u8* out, size_t outSize);

// The source of an event (which SIM, disk, port or sensor) for a record of
// SIM sim's log (sim -1: read from a file, no SIM known). out starts empty;
// 1 when the source text is not empty.
int formatSyslogSource(int sim, int code, int param, char* out, size_t outSize);

const char* getSyslogAdvice(int code);  // advice text, the blank word outside 1..85
const char* getSyslogText(int code);    // event text or trace name, else the blank word
int getSyslogType(int code);            // 1 for an alert or a trace record, else 0

// Copies text to out with every placeholder ("%s", "%d") replaced by source;
// nothing in text is ever used as a printf format. 1 when it fits; else 0
// and out empty.
int substituteSyslogSource(const char* text, const char* source, char* out, size_t outSize);
