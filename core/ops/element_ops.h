// Small operations the model drivers share between their page layouts and
// the command builders: SES element decoders, the pieces of SIM and disk
// firmware transfers, FRU identity writers, the grown-defect count of a disk
// and the subenclosure nickname of a SIM.
#pragma once
#include <cstddef>

#include "core/discovery/discovery.h"
#include "kiv_types.h"
#include "core/discovery/registry.h"
#include "core/send/transport.h"

// --- Element decoders ------------------------------------------------------------

// SES element status codes: the low 4 bits of status byte 0. 9 to 15 are
// reserved.
enum ElementCode : u32 {
  ELEMENT_CODE_UNSUPPORTED = 0,
  ELEMENT_CODE_OK = 1,
  ELEMENT_CODE_CRITICAL = 2,
  ELEMENT_CODE_NONCRITICAL = 3,
  ELEMENT_CODE_UNRECOVERABLE = 4,
  ELEMENT_CODE_NOT_INSTALLED = 5,
  ELEMENT_CODE_UNKNOWN = 6,
  ELEMENT_CODE_NOT_AVAILABLE = 7,
  ELEMENT_CODE_NO_ACCESS = 8,
};

// The FruStatus of an element status code, the one table every element
// decoder reads: unsupported and OK are normal, critical critical,
// noncritical, unknown and the reserved codes a warning, unrecoverable and
// not available failed, not installed uninstalled, no access access denied.
int elementCodeStatus(u32 code);

// The argument is the element's 4 status bytes read as a little-endian word.
int elementStatusToFruStatus(const u32* element);
int simElementStatus(const u32* element);
int fanElementStatus(const u32* element);
// As elementStatusToFruStatus; a supply whose code reads normal reads
// STATUS_FAILED when its AC FAIL bit (25) is set.
int psElementStatus(const u32* element);
// SensorStatus of a temperature element (flags in byte 3) and of a voltage
// element (flags in byte 1).
u8 tempSensorStatus(const u32* element);
u8 voltSensorStatus(const u32* element);

// --- Firmware pieces ----------------------------------------------------------------

// When set, SIM pieces go to the model's alternate buffer (one SIM only).
extern int g_singleBoardFwUpdate;
void setSingleBoardFWUpdate(int flag);
// Set by the Java library's build: each SIM piece sent for a single board
// also logs "Update single board." at level 3.
extern bool g_traceSingleBoardPieces;

// One piece of a SIM image through the Download Microcode Control page.
int sendSimMicrocode(DeviceHandle* dh, const u8* data, u32 len, u8 mode, u8 bufferId,
                     u8 altBufferId, u32 offset, u32 total);
// Download microcode status of the first subenclosure, or 0x80 when the page
// cannot be read.
int getSimMicrocodeStatus(DeviceHandle* dh);

// Download microcode status a SIM reports when it refuses an image.
constexpr int MICROCODE_REFUSED = 0xF1;
// Final results of a SIM download by its status byte.
constexpr int SIM_DOWNLOAD_DONE = 0;
constexpr int SIM_DOWNLOAD_OTHER = 1;  // no download, or an unknown status
constexpr int SIM_DOWNLOAD_BUSY = 3;
constexpr int SIM_DOWNLOAD_FAILED = 4;
// 0x10, 0x11, 0x13 and 0x71 done; 0x12 and 0x70 busy; 0x85 and 0xF0 failed.
int simDownloadResult(int status);

// Results of the disk transfers that ask the caller to wait for the drive.
constexpr int DISK_PIECE_WAIT = 2;  // the last piece lost the link: wait, then check the disk
constexpr int DISK_IMAGE_WAIT = 3;  // the image lost the link: the drive restarts (30 s)
// WRITE BUFFER mode 5 and 7 carry offsets and lengths in 24 bits.
constexpr u32 kMaxDiskImage = 0xFFFFFF;
// The largest image sent or read back in pieces: the 24-bit offset of
// WRITE and READ BUFFER addresses its last byte.
constexpr u32 kMaxImageTransfer = 0x1000000;

// WRITE BUFFER mode 7 (download with offsets and save), buffer 0.
int writeDiskMicrocodePiece(DeviceHandle* dh, const u8* data, u32 len, u32 offset);
// One piece; a transport failure on the last piece becomes DISK_PIECE_WAIT.
// A piece outside the image is refused with -1 before anything is sent.
int sendDiskMicrocodePiece(DiskRecord* disk, const u8* data, u32 len, u32 offset, u32 total);
// Collects the pieces of one image (offset 0 starts it; pieces must follow in
// order, inside total, with the total of the first) and sends the whole image
// with the last one: SAT download microcode for a disk behind the RAID card,
// else WRITE BUFFER mode 5. 0 while incomplete, the send result when sent, -1
// for a refused piece, a total of 0 or above kMaxDiskImage, or no memory.
int stageMicrocodeImage(DeviceHandle* dh, const u8* data, u32 len, u32 offset, u32 total);
// As stageMicrocodeImage; a transport failure of the image becomes DISK_IMAGE_WAIT.
int sendDiskMicrocodeImage(DiskRecord* disk, const u8* data, u32 len, u32 offset, u32 total);
// 1 while an image is being staged.
int isMicrocodeImageStaged();

// 0 when the disk reports the NAA of its record, 2 another NAA or none, 1
// when the INQUIRY failed.
int checkDiskNaa(DiskRecord* disk);

// --- FRU field writers ---------------------------------------------------------------
// Through the SIM's devHandle; 1 when the page was sent with result 0, else 0.

// Field id and text (at most 32 bytes; 19 through String Out) to element 38.
int writeFruField(JbodRecord* jbod, int sim, u8 fieldId, const char* text, int len);
// Extended control codes 0x8001, 0x9000 and 0x9001; the plain forms pick the
// page header by the SIM's revision, the 110 forms always use the long one.
// Without extended control page support nothing is sent and the result is 0.
int sendFruSerialNo(JbodRecord* jbod, int sim, u16 element, const u8* data, int len);
int sendFruSerialNo110(JbodRecord* jbod, int sim, u16 element, const u8* data, int len);
int sendFruPartNo(JbodRecord* jbod, int sim, u16 element, const u8* data, int len);
int sendFruPartNo110(JbodRecord* jbod, int sim, u16 element, const u8* data, int len);
int sendFruRevision(JbodRecord* jbod, int sim, u16 element, u8 value);
int sendFruRevision110(JbodRecord* jbod, int sim, u16 element, u8 value);

// --- Defects -----------------------------------------------------------------------

constexpr int GLIST_NO_JBOD = -1;
constexpr int GLIST_NO_DISK = -2;
constexpr int GLIST_SMART_FAILED = -4;
constexpr int GLIST_DEFECTS_FAILED = -5;
// A SATA disk: the non-zero 16-byte entries of SMART log 0xA8; any other
// disk: the grown defect list length in bytes.
int getGlistCount(JbodRecord* jbod, int sim, int index);

// --- Nicknames ------------------------------------------------------------------------

constexpr int NICKNAME_STATUS_ERROR = -4;
// Subenclosure nickname page 0x0F through the SIM, with its subenclosure id.
int writeSimNickName(JbodRecord* jbod, int sim, const char* text, int len);
// name (33 bytes) gets the nickname without trailing blanks, always
// terminated; id2, when given, bytes 15 and 14 of the page.
int readSimNickName(JbodRecord* jbod, int sim, u8* id2, char* name);
// name gets the 32 nickname bytes as received, blanks kept, and is always
// terminated (nameSize at least 1; at most 32 bytes are copied); id the
// big-endian value of bytes 14..15.
int getSimNickName(JbodRecord* jbod, int sim, u16* id, char* name, size_t nameSize);

// --- PHY error counters -------------------------------------------------------------

// true at the first big-endian u32 counter of the table (phys x counters,
// PHY by PHY) above limit; counters are compared unsigned, so a saturated
// counter is over any limit. Only the tableSize bytes of the table are read.
bool isPhyErrCntOverLimit(int limit, int phys, int counters, const u8* table, size_t tableSize);
