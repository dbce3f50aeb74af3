// LSI SS2530 SATA interposer: a card that presents a SATA disk as a SAS
// target. Discovery finds it by its version log page and keeps its version
// texts in the disk's record; the operations below read its error counters
// and PHY settings, download its firmware and bootloader, and set its reset
// flag. Every operation sends through the disk record's devHandle, and all
// but detection and getSasPortErrorCounters return -1 at once, sending
// nothing, when the record has no card. A disk whose pages could not be
// read during detection has no card as far as these operations go, and its
// record says that the read failed: whether a card sits there is unknown.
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
  // Detection could not read the disk's pages (a failed command, or a list
  // of supported pages or a version page cut short): interposerType stays
  // 0, but a card may be there.
  bool readFailed;
};

// Kinds of PHY settings (mode page 0x39 subpages) and their value counts.
constexpr int INTERPOSER_PHY_CONTROL = 0;      // subpage 0: two phys of three fields
constexpr int INTERPOSER_PHY_CONTROL_SP1 = 1;  // subpage 1: seven fields
constexpr u32 kInterposerPhyControlValues = 6;
constexpr u32 kInterposerPhyControlSp1Values = 7;

// Sides of getInterposerErrorCounters.
constexpr int INTERPOSER_SIDE_SAS = 0;   // 4 counters per SAS port of the card
constexpr int INTERPOSER_SIDE_SATA = 1;  // 7 SATA link counters
constexpr u32 kSasPortCounters = 4;
constexpr u32 kSataLinkCounters = 7;

// Result for a page of unexpected length.
constexpr int INTERPOSER_BAD_PAGE = -2;

// Result of detectInterposer when the pages could not be read.
constexpr int INTERPOSER_READ_FAILED = -1;

// 1 when an SS2530 answered its version page and rec->interposer was filled;
// 0 when the disk says it has no such card (it lists no version page, or
// that page lacks the card's signature or has a form of another card);
// INTERPOSER_READ_FAILED, with rec->interposer.readFailed set, when a LOG
// SENSE failed other than with ILLEGAL REQUEST to that very command (a
// transport failure, BUSY to the end of the retries, NOT READY, a deferred
// error...) or the list of supported pages or the version page came cut
// short.
int detectInterposer(DiskRecord* rec);
// Whether detection could not tell if the disk has a card.
bool interposerReadFailed(const DiskRecord* rec);
// Fills info from a version page of which `received` bytes arrived: 1, or 0
// when the chip identifier and revision did not arrive. A page form whose
// texts did not arrive whole gets FirmwareRevision "UNKNOWN".
int parseInterposerVersionPage(const u8* page, u32 received, InterposerInfo* info);
void printInterposerInfo(const InterposerInfo& info);

// WRITE BUFFER mode 7 downloads: the firmware in 4096-byte pieces (buffer 1),
// the bootloader whole (buffer 0xEF). 0, or -1 (no card, empty image, or a
// failed command; the pieces already written stay in the card).
int interposerDownloadFirmware(DiskRecord* rec, const u8* image, u32 len);
int interposerDownloadBootloader(DiskRecord* rec, const u8* image, u32 len);

// Set the card's reset flag; the restart also clears its SATA error counters.
int resetInterposer(DiskRecord* rec);
int clearInterposerSataErrorCount(DiskRecord* rec);

// The four counters of each SAS port (invalid dword, running disparity, loss
// of dword sync, phy reset problem) from log page 0x18 of any SAS target:
// the number of values written, or -1.
int getSasPortErrorCounters(DiskRecord* rec, u32* out, u32 capacity);
// Side 0: as getSasPortErrorCounters on the card; side 1: the 7 SATA link
// counters. The number of values, -1, or -2 for a page of unexpected length.
int getInterposerErrorCounters(DiskRecord* rec, u32* out, u32 capacity, int side);
// The 6 (kind 0) or 7 (kind 1) PHY setting values: their number, -1, or -2.
int getInterposerPhySetting(DiskRecord* rec, u32* out, u32 capacity, int kind);
// Whether each of the count values of that kind fits its field (4, 3 and 2
// bits for amplitude, post-emphasis and pre-emphasis).
bool interposerPhyValuesFit(const u32* in, u32 count, int kind);
// Writes the values of one kind (only the low bits each field holds; callers
// refuse wider values with interposerPhyValuesFit), keeping every other bit
// the card reported: the MODE SELECT(10) result, -1, or -2.
int setInterposerPhySetting(DiskRecord* rec, const u32* in, u32 capacity, int kind);
