// SATA interposer identity, kept in every disk record.
#pragma once
#include "kiv_types.h"

struct DiskRecord;

// Version texts of an LSI SS2530 interposer; interposerType 0 when there is none.
struct InterposerInfo {
  u32 interposerType;
  char ChipIdentifier[16];
  char ChipRevision[16];
  char FirmwareRevision[32];
  char BootloaderVersion[32];
  char ConfigDataVersion[32];
};

// 1 when an SS2530 answered its version page and rec->interposer was filled, else 0.
int detectInterposer(DiskRecord* rec);
void printInterposerInfo(const InterposerInfo& info);
