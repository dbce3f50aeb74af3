// The fixed words the core hands to the front ends: display names, the
// system-log event tables, trace names and status decorations.
//
// The text tables come in two editions with the same indexes: English texts
// (kiv_names_en, for the console and dialog programs) and NameKey texts such
// as "%AC_DC_FAIL%" and image paths (kiv_names_key, for the Java library).
// A program links exactly one edition, after kiv_core. The numeric event
// tables are the same for both and live in kiv_core.
//
// Nothing writes these tables; readers bound their index themselves.
#pragma once

constexpr int NAME_TABLE_SIZE = 199;
constexpr int SYSLOG_EVENT_ROWS = 87;       // event codes 0..86
constexpr int SYSLOG_TRACE_FIRST = 224;     // trace names cover codes 224..255
constexpr int SYSLOG_TRACE_NAMES = 32;
constexpr int STATUS_DECORATION_SIZE = 77;

// Name ids with a meaning of their own.
constexpr int NAME_ID_INVALID_STRING = 29;  // "Invalid String": an item without a value
constexpr int NAME_ID_FW_UPDATE = 22;       // "Firmware Update"
constexpr int NAME_ID_FW_DOWNLOAD = 23;     // "Firmware Download": an image read back
constexpr int NAME_ID_LOCATOR_OFF = 25;     // "Locator LED Off": the request that turns a locator off
constexpr int NAME_ID_LOCATOR_ON = 26;      // "Locator LED On"
constexpr int NAME_ID_BLANK = 38;           // " ": an uninstalled item, a word that does not apply
constexpr int NAME_ID_REMOVE = 50;          // "Remove": a disk's removal request
constexpr int NAME_ID_EVENT_BASE = 112;     // name id of event code c is 112 + c

// Display names: ids 0..111 are words, 112 + code the event texts.
extern const char* const g_name_table[NAME_TABLE_SIZE];
// Advice per event code (English: empty when there is none).
extern const char* const g_syslog_action[SYSLOG_EVENT_ROWS];
// Names of trace and parameter-list records, entry = code - 224.
extern const char* const g_syslog_trace_name[SYSLOG_TRACE_NAMES];
// Status suffixes (English) or image paths (key edition).
extern const char* const g_status_decoration[STATUS_DECORATION_SIZE];

// Per event code: the type the front ends see (0 or 1), how the parameter
// byte is rendered (-10..1) and the FruType of the unit concerned (-1 none).
extern const int g_syslog_type[SYSLOG_EVENT_ROWS];
extern const int g_syslog_arg_kind[SYSLOG_EVENT_ROWS];
extern const int g_syslog_unit_type[SYSLOG_EVENT_ROWS];
