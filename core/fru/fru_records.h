// The FRU records every model keeps in its status block, in the same order
// in every model; the core reads the enclosure record during discovery.
#pragma once
#include "kiv_types.h"

struct EnclosureRecord {
  u8 flags;          // bits 0..2 FruStatus of the controllers' overall element, bit 3 IDENT
  u8 sasAddress[8];  // enclosure logical identifier (or the SIM's NAA)
  char partNo[16];   // midplane part number, zero-terminated
};

struct SimRecord {
  u8 flags;  // bits 0..2 FruStatus, bit 3 REPORT, bit 4 IDENT
  char serialNo[33];
  char partNo[16];
};

struct FanRecord {
  u32 statusAndSpeed;  // bits 0..2 FruStatus, bits 21..31 speed in 10 rpm
  char serialNo[33];
  char partNo[16];
};

struct PsRecord {
  u8 flags;  // bit 0 AC FAIL, bit 1 DC FAIL, bits 2..4 FruStatus, bit 5 IDENT
  char serialNo[33];
  char partNo[16];
};
