// The FRU records every model keeps in its status block, in the same order
// in every model; the core reads the enclosure record during discovery.
#pragma once
#include "kiv_types.h"

// Bits of a record's textsRead: which of its texts (and, for the enclosure
// record, the enclosure number) the String In page this SIM gave in the last
// pass held whole. A text the page did not reach keeps its field as it is
// and its bit clear. Zero in a fresh status block.
constexpr u8 TEXT_READ_SERIAL = 0x01;
constexpr u8 TEXT_READ_PART = 0x02;
constexpr u8 TEXT_READ_ENCLOSURE_NUMBER = 0x04;

struct EnclosureRecord {
  u8 flags;          // bits 0..2 FruStatus of the controllers' overall element, bit 3 IDENT
  u8 sasAddress[8];  // enclosure logical identifier (or the SIM's NAA)
  char partNo[16];   // midplane part number, zero-terminated
  u8 textsRead;      // TEXT_READ_PART, TEXT_READ_ENCLOSURE_NUMBER
};

struct SimRecord {
  u8 flags;  // bits 0..2 FruStatus, bit 3 REPORT, bit 4 IDENT
  char serialNo[33];
  char partNo[16];
  u8 textsRead;  // TEXT_READ_SERIAL, TEXT_READ_PART
};

struct FanRecord {
  u32 statusAndSpeed;  // bits 0..2 FruStatus, bits 21..31 speed in 10 rpm
  char serialNo[33];
  char partNo[16];
  u8 textsRead;  // TEXT_READ_SERIAL, TEXT_READ_PART
};

struct PsRecord {
  u8 flags;  // bit 0 AC FAIL, bit 1 DC FAIL, bits 2..4 FruStatus, bit 5 IDENT
  char serialNo[33];
  char partNo[16];
  u8 textsRead;  // TEXT_READ_SERIAL, TEXT_READ_PART
};
