// The shared implementations that model drivers put into their operation
// slots (named after the slot with the suffix Default), the words and
// decorations they hand out, disk binding and the single-FRU and whole-JBOD
// refresh. Every default reaches the model only through the slots of the
// JBOD's product row.
#pragma once
#include <cstddef>

#include "core/fru/fru_types.h"
#include "kiv_types.h"
#include "core/discovery/discovery.h"
#include "core/discovery/registry.h"

// State of a temperature or voltage sensor. Decoders OR the flags, so 3 also
// means an over and an under failure at once, 6 both warnings.
enum SensorStatus : u8 {
  SENSOR_NONE = 0,
  SENSOR_OVER_FAIL = 1,
  SENSOR_OVER_WARN = 2,
  SENSOR_UNDER_FAIL = 3,
  SENSOR_UNDER_WARN = 4,
};

// Kinds of FRU command buttons; each model lists its buttons per FRU type.
// Kind 6 is listed by no model and has neither label nor action.
enum ButtonKind : int {
  BUTTON_IDENT = 1,        // locator LED on or off
  BUTTON_ENABLE = 2,       // shut a SIM down, or disable or enable another FRU
  BUTTON_FW_DOWNLOAD = 3,  // send a firmware image to a SIM or disk
  BUTTON_FW_UPLOAD = 4,    // read a SIM's firmware image into a file
  BUTTON_DATE_TIME = 5,    // set the SIM clock
  BUTTON_REMOVE = 7,       // request or withdraw the removal of a disk
  BUTTON_SSHD_CONFIG = 8,  // configure the SIM's SSH server
};

// States of a command button.
enum ButtonState : int { BUTTON_ENABLED = 0, BUTTON_DISABLED = 1, BUTTON_NOT_APPLICABLE = 2 };

// What doButtonCommand asks the front end to open. Nothing for REFUSED: an
// IDENT, ENABLE or REMOVE request the enclosure did not take.
enum ButtonAction : int {
  BUTTON_ACTION_REFUSED = -1,
  BUTTON_ACTION_NONE = 0,
  BUTTON_ACTION_SIM_FW_UPDATE = 2,
  BUTTON_ACTION_FW_UPLOAD = 3,
  BUTTON_ACTION_DATE_TIME = 5,
  BUTTON_ACTION_DISK_FW_UPDATE = 6,
  BUTTON_ACTION_SATA_FW_UPDATE = 7,
  BUTTON_ACTION_SSHD_CONFIG = 8,
};

// Caller buffers of the name slots hold at least this many bytes, those of
// the nickname slot kNicknameBufferSize, those of getMessageSource
// kMessageSourceSize, those of getMessageKeyAt kMessageKeySize and those of
// getMessageInBytesAt 9 bytes. Nothing longer is ever written.
constexpr size_t kNameKeySize = 64;
constexpr size_t kNicknameBufferSize = 33;
constexpr size_t kMessageSourceSize = 64;
constexpr size_t kMessageKeySize = 256;

// Bits of a DiskRecord's flags byte in a model's disk slot.
constexpr u8 DISK_BOUND = 0x01;        // bound to a host device
constexpr int DISK_STATUS_SHIFT = 1;   // bits 1..3 FruStatus
constexpr u8 DISK_SATA = 0x10;

// The product row of a record, or null when its index names no registered row.
ProductDesc* productRow(const JbodRecord* jbod);
// Binds a disk slot to a found disk: its whole handle, identity and
// interposer, and the bound bit.
void copyDiskBinding(DiskRecord& slot, const DiskRecord& disk);

// --- Statuses, names and decorations -------------------------------------------

int getJbodStatusDefault(JbodRecord* jbod);
void getJbodNameKeyDefault(JbodRecord* jbod, char* out);
void getJbodNickNameDefault(JbodRecord* jbod, char* out);
// 0 when a SIM took the name; else the last SIM's refusal, or -1 when no SIM
// was installed to try.
int setJbodNickNameDefault(JbodRecord* jbod, const char* name, int len);
const char* getJbodImageIconFilenameDefault(JbodRecord* jbod);
const char* getFruTypeNameKeyDefault(int type);
int getFruTypeStatusDefault(JbodRecord* jbod, int sim, int type);
int getFruStatusDefault(JbodRecord* jbod, int sim, int type, int index);
// Whether the SIM's status block holds what the last pass read through it:
// a SIM that pass did not find (pulled, or never read) keeps the block an
// earlier pass read, and every FRU seen through it reads uninstalled.
bool simStatusRead(const JbodRecord* jbod, int sim);
const char* getFruImageIconFileNameDefault(JbodRecord* jbod, int sim, int type, int index);
const char* getFruSelectedImageIconFileNameDefault(JbodRecord* jbod, int sim, int type);
const char* getFruUnSelectedImageIconFileNameDefault(JbodRecord* jbod, int sim, int type);
const char* getFruTypeImageIconFileNameDefault(JbodRecord* jbod, int sim, int type);
// "ISIM <n>" for the enclosure and SIMs of row 1, else "<type word> <index>".
void formatFruName(JbodRecord* jbod, int type, int index, char* out, size_t outSize);

// --- Buttons -------------------------------------------------------------------

const char* getFruCmdButtonNameKeyDefault(JbodRecord* jbod, int sim, int type, int index,
                                          int button);
int getFruCmdButtonStatusDefault(JbodRecord* jbod, int sim, int type, int index, int button);
int doButtonCommandDefault(JbodRecord* jbod, int sim, int type, int index, int button);

// --- System log, counters, topology ---------------------------------------------

const char* getMessageKeyDefault(JbodRecord* jbod, int code);
const char* getMessageActionKeyDefault(JbodRecord* jbod, int code);
void getMessageSourceDefault(JbodRecord* jbod, int sim, int code, int param, char* out);
int getMessageTypeDefault(JbodRecord* jbod, int code);
const char* getErrCntNameDefault(int i);
int getChildCountDefault(JbodRecord* jbod, int sim);

// --- Supported diagnostic pages --------------------------------------------------

int updateSupportedPagesDefault(JbodRecord* jbod, int sim);
int isPageSupported(JbodRecord* jbod, int sim, int page);
int setPageSupported(JbodRecord* jbod, int sim, int page);
int clearPageSupported(JbodRecord* jbod, int sim, int page);

// --- Time ----------------------------------------------------------------------

// The six BCD bytes year - 2000, month, day, hour, minute, second of a
// time, or false when a field is out of range (years 2000 to 2099, months 1
// to 12, days 1 to 31, hours 0 to 23, minutes and seconds 0 to 59).
bool timeToBcd(int year, int month, int day, int hour, int minute, int second, u8 out[6]);
// True when six BCD bytes are a date and time: no nibble above 9, months 1
// to 12, days 1 to 31, hours 0 to 23, minutes and seconds 0 to 59.
bool isBcdTime(const u8 bcd[6]);
// readClock's result for six bytes that are no date and time (an enclosure
// that keeps its clock elsewhere in the page): the clock could not be read.
constexpr int TIME_NOT_A_DATE = 2;
// The six BCD clock bytes at `offset` of the configuration page (0x01) read
// through the SIM: 0, the failing transport result, SEND_FAILED when the
// page arrived too short to hold them, or TIME_NOT_A_DATE. `out` is written
// only with a date and time.
int readClock(JbodRecord* jbod, int sim, u32 offset, u8 out[6]);
// The six BCD bytes year - 2000, month, day, hour, minute, second.
int getTimeDefault(JbodRecord* jbod, int sim, u8 out[6]);
// 1 when the SIM took the time, else 0 (also for a field out of range).
int setTimeDefault(JbodRecord* jbod, int sim, int year, int month, int day, int hour,
                   int minute, int second);

// --- Refresh -------------------------------------------------------------------

// Re-reads one SIM's pages or rescans one disk; 1 when the device answered.
int refreshFru(JbodRecord* jbod, int sim, int type, int index);
// Refreshes both SIMs and their disks; always 0.
int refreshJbod(JbodRecord* jbod);
