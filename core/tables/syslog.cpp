#include "core/tables/syslog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "core/tables/name_table.h"

namespace {

constexpr int kFirstEvent = 1;
constexpr int kLastEvent = 85;
constexpr int kLastEventRow = SYSLOG_EVENT_ROWS - 1;  // code 86, the row every unknown code reads
constexpr int kLineSize = 256;

// How the parameter byte of an event is rendered and adjusted
// (g_syslog_arg_kind).
enum ArgKind {
  ARG_ONE = 1,             // unit 1 of the event's kind
  ARG_ZERO = 0,            // unit 0
  ARG_NUMBER = -1,         // a disk, fan or sensor number
  ARG_SAS_PORT = -2,       // in0, out0, out1
  ARG_THIS_SIM = -3,       // the SIM whose log holds the record
  ARG_OTHER_SIM = -4,      // the other SIM
  ARG_NONE = -5,           // the system itself
  ARG_SIM_PORT = -6,       // a SAS port of either SIM, 24 each
  ARG_MODULE = -7,         // a SIM or inner module of the ISIM model
  ARG_LOW_TEMP = -8,       // a temperature sensor, 10 on the SIM, then the supplies
  ARG_EXPANDER = -9,       // an expander of either SIM, 3 each
  ARG_INNER_MODULE = -10,  // an inner module of the ISIM model, 3 each
};

const char* const kSasPortNames[] = {"in0", "out0", "out1"};
const char* const kModuleNames[] = {"SIM 0", "ISIM 2", "ISIM 0", "SIM 1", "ISIM 3", "ISIM 1"};
constexpr int kSasPortCount = 3;
constexpr int kModuleCount = 6;

bool isEventCode(int code) { return code >= kFirstEvent && code <= kLastEvent; }

const char* blankWord() { return g_name_table[NAME_ID_BLANK]; }

int otherSim(int sim) { return sim == 0 ? 1 : 0; }

// Numbers that run on past the first unit count again from 0 on the second.
int numberInUnit(int p, int perUnit) { return p < perUnit ? p : p - perUnit; }

// Formats into a scratch line and copies it to out only when it fits whole.
__attribute__((format(printf, 3, 4))) int emit(char* out, size_t outSize, const char* format,
                                               ...) {
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (out == nullptr || n < 0 || n >= kLineSize || static_cast<size_t>(n) >= outSize) return 0;
  std::memcpy(out, line, static_cast<size_t>(n) + 1);
  return 1;
}

u8 adjustedParameter(int kind, int sim, u8 tid) {
  switch (kind) {
    case ARG_NONE: return 0;
    case ARG_OTHER_SIM: return static_cast<u8>(otherSim(sim));
    case ARG_THIS_SIM: return static_cast<u8>(sim);
    case ARG_SAS_PORT:
    case ARG_NUMBER: return tid & 0x7F;
    default: return tid;
  }
}

int formatSource(int sim, int kind, int param, char* out, size_t outSize) {
  int p = param & 0x7F;
  switch (kind) {
    case ARG_ONE: return emit(out, outSize, "1");
    case ARG_ZERO:
    case ARG_NONE: return emit(out, outSize, "0");
    case ARG_NUMBER: return emit(out, outSize, "%02d", p);
    case ARG_SAS_PORT: return p < kSasPortCount ? emit(out, outSize, "%s", kSasPortNames[p]) : 0;
    case ARG_THIS_SIM: return emit(out, outSize, "%d", sim < 0 ? param : sim);
    case ARG_OTHER_SIM: return emit(out, outSize, "%d", sim < 0 ? param : otherSim(sim));
    case ARG_SIM_PORT: return emit(out, outSize, "SIM%d %02d", p >= 24, numberInUnit(p, 24));
    case ARG_MODULE: return p < kModuleCount ? emit(out, outSize, "%s", kModuleNames[p]) : 0;
    case ARG_LOW_TEMP:
      // The record carries no temperature, so the text names only the sensor.
      return emit(out, outSize, "%s %02d under low warning temperature", p < 10 ? "TMP" : "SPS",
                  numberInUnit(p, 10));
    case ARG_EXPANDER: return emit(out, outSize, "SIM%d %02d", p >= 3, numberInUnit(p, 3));
    case ARG_INNER_MODULE: return emit(out, outSize, "%02d", numberInUnit(p, 3));
    default: return 0;
  }
}

}  // namespace

int isTraceRecord(int code) { return (code >= 224 && code <= 231) || (code >= 239 && code <= 255); }

int isParameterRecord(int code) { return code >= 240 && code <= 255; }

const char* getTraceName(int code) {
  return isTraceRecord(code) ? g_syslog_trace_name[code - SYSLOG_TRACE_FIRST] : blankWord();
}

int formatSyslogRecord(const SyslogRecord* rec, char* out, size_t outSize) {
  if (rec == nullptr) return 0;
  int code = rec->EID;
  if (isParameterRecord(code)) {
    const u8* bytes = reinterpret_cast<const u8*>(rec);
    return emit(out, outSize, "%19s\t%s. 0x%08X, 0x%08X", "", getTraceName(code),
                kiv::getLe24(bytes + 1), kiv::getLe32(bytes + 4));
  }
  const char* text = isTraceRecord(code) ? getTraceName(code)
                     : isEventCode(code) ? g_name_table[NAME_ID_EVENT_BASE + code]
                                         : nullptr;
  if (text == nullptr) return 0;
  return emit(out, outSize, "%04x/%02x/%02x %02x:%02x:%02x\t%s", 0x2000 | rec->year, rec->month,
              rec->day, rec->hour, rec->minute, rec->second, text);
}

int getSyslogRecordBytes(const SyslogRecord* rec, int sim, u8* out, size_t outSize) {
  if (rec == nullptr || out == nullptr || outSize < sizeof(SyslogRecordEx)) return 0;
  int code = rec->EID;
  SyslogRecordEx ex{*rec, 0};
  if (isTraceRecord(code)) {
    ex.unit = static_cast<u8>(sim);
  } else if (isEventCode(code)) {
    ex.record.TID = adjustedParameter(g_syslog_arg_kind[code], sim, rec->TID);
    ex.unit = static_cast<u8>(g_syslog_unit_type[code]);
  } else {
    return 0;
  }
  std::memcpy(out, &ex, sizeof ex);
  return 1;
}

int formatSyslogSource(int sim, int code, int param, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return 0;
  out[0] = '\0';
  if (isTraceRecord(code)) return emit(out, outSize, "0");
  if (!isEventCode(code)) return 0;
  return formatSource(sim, g_syslog_arg_kind[code], param, out, outSize);
}

const char* getSyslogAdvice(int code) {
  return isEventCode(code) ? g_syslog_action[code] : blankWord();
}

const char* getSyslogText(int code) {
  if (isTraceRecord(code)) return getTraceName(code);
  return isEventCode(code) ? g_name_table[NAME_ID_EVENT_BASE + code] : blankWord();
}

int getSyslogType(int code) {
  if (isTraceRecord(code)) return 1;
  bool hasRow = code >= 0 && code <= kLastEventRow;
  return g_syslog_type[hasRow ? code : kLastEventRow];
}

int substituteSyslogSource(const char* text, const char* source, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return 0;
  if (text == nullptr) text = "";
  if (source == nullptr) source = "";
  size_t sourceLength = std::strlen(source);
  size_t n = 0;
  for (const char* t = text; *t != '\0'; ++t) {
    bool placeholder = t[0] == '%' && (t[1] == 's' || t[1] == 'd');
    const char* piece = placeholder ? source : t;
    size_t length = placeholder ? sourceLength : 1;
    if (n + length >= outSize) {
      out[0] = '\0';
      return 0;
    }
    std::memcpy(out + n, piece, length);
    n += length;
    if (placeholder) ++t;
  }
  out[n] = '\0';
  return 1;
}
