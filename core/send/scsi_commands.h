// SCSI, SES and SAT command builders. One function per command builds its
// CDB (or a vendor SES page) and sends it through SendDeviceCommand to the
// device a DeviceHandle names, with the handle's own path, target and lun.
// Builders return the transport result unchanged unless stated otherwise.
//
// Conventions: CDB and page fields are big-endian. `alloc` is the receive
// buffer's size on entry, which the OS transport overwrites with the bytes
// received; the receive buffer is zeroed before every command. `len` is a
// data-out length by value. A data-out length that does not fit its CDB or
// page field is refused with SEND_FAILED before anything is sent; a data-out
// that the transport reports as moved only in part (a residual count) gives
// SEND_SHORT_TRANSFER.
#pragma once
#include "kiv_types.h"
#include "core/send/transport.h"

// Sends one pass-through CDB to the device dh names, through its own path,
// target and lun. Direction OUT sends outLen bytes of out (SEND_SHORT_TRANSFER
// when fewer moved); IN zeroes *inLen bytes of in and receives into them.
int sendScsiCdb(DeviceHandle* dh, u32 direction, const u8* cdb, u32 cdbLen, const void* out,
                u32 outLen, u8* in, u32* inLen);

// --- SCSI and SES commands ---------------------------------------------------

int rcvDiagCommand(DeviceHandle* dh, u8 page, u8* buf, u32* alloc);
// byte1 goes to CDB byte 1 unchanged (0x10 = PF).
int sendDiagCommand(DeviceHandle* dh, u8 byte1, const void* data, u32 len);
int writeBufferCommand(DeviceHandle* dh, u8 mode, u8 bufferId, u32 offset, const void* data,
                       u32 len);
// EVPD is set for every page but 0.
int inquiryCommand(DeviceHandle* dh, u8 page, u8* buf, u32* alloc);
int readBufferCommand(DeviceHandle* dh, u8 mode, u8 bufferId, u32 offset, u8* buf, u32* alloc);
int modeSelect6Command(DeviceHandle* dh, u8 pf, u8 sp, const void* data, u32 len);
int modeSelect10Command(DeviceHandle* dh, u8 pf, u8 sp, const void* data, u32 len);
// The CDB carries only the low 8 bits of *alloc.
int modeSense6Command(DeviceHandle* dh, u8 dbd, u8 pc, u8 page, u8 subpage, u8* buf, u32* alloc);
int modeSense10Command(DeviceHandle* dh, u8 llbaa, u8 dbd, u8 pc, u8 page, u8 subpage, u8* buf,
                       u32* alloc);
int logSenseCommand(DeviceHandle* dh, u8 ppc, u8 sp, u8 pc, u8 page, u8 subpage,
                    u16 paramPointer, u8* buf, u32* alloc);
int testUnitReadyCommand(DeviceHandle* dh);
// req bit 1 asks for the primary list, bit 0 for the grown list.
int readDefectData10Command(DeviceHandle* dh, u8 req, u8 format, u8* buf, u32* alloc);
int readDefectData12Command(DeviceHandle* dh, u8 req, u8 format, u8* buf, u32* alloc);
// PMI is set when the LBA is not 0.
int readCapacity10Command(DeviceHandle* dh, u32 lba, u8* buf, u32* alloc);
int readCapacity16Command(DeviceHandle* dh, u32 lbaHigh, u32 lbaLow, u8* buf, u32* alloc);

// --- Vendor SES pages, sent with SEND DIAGNOSTIC (byte1 is its CDB byte 1) ---

// Diagnostic page codes the core itself builds or reads.
constexpr u8 PAGE_STRING_OUT = 0x04;
constexpr u8 PAGE_DOWNLOAD_MICROCODE = 0x0E;
constexpr u8 PAGE_NICKNAME = 0x0F;
constexpr u8 PAGE_EXT_CONTROL = 0x1B;

constexpr u32 kStringOutPageLength = 25;
constexpr u32 kStringOutDataMax = 20;
constexpr u32 kNicknamePageLength = 40;
constexpr u32 kNicknameMax = 32;
// From this platform revision on, page 0x1B has the 12-byte header.
constexpr int kExtCtrlPage110Revision = 110;

// String Out page 0x04: vendor command `code` with up to 20 data bytes
// (null data sends none). More than 20 bytes is refused with -1.
int sendStringOutCommand(DeviceHandle* dh, u8 byte1, u8 code, const u8* data, u32 len);
// Extended control page 0x1B in the header form the SIM's platform revision
// asks for; -1 without sending when the revision cannot be read.
int sendExtCtrlPage(DeviceHandle* dh, u8 byte1, u16 a, u16 b, u16 code, const u8* data, u32 len);
// Extended control page 0x1B, always with the 12-byte header.
int sendExtCtrlPage110(DeviceHandle* dh, u8 byte1, u16 a, u16 b, u16 code, const u8* data,
                       u32 len);
// Subenclosure nickname page 0x0F: at most 32 text bytes; a negative length
// is refused with -1.
int sendNicknamePage(DeviceHandle* dh, u8 byte1, const char* text, int len, u8 subenclosureId);
// Download Microcode Control page 0x0E: one piece of `total` image bytes.
int sendDownloadMicrocodePage(DeviceHandle* dh, u8 byte1, u8 mode, u8 bufferId,
                              const void* data, u32 len, u32 offset, u32 total);

// --- Identification ------------------------------------------------------------

// The SIM's platform revision: the BE16 at bytes 42..43 of the standard
// INQUIRY data when bytes 36..39 read "MIRQ"; -1 otherwise.
int getMIRQRevision(DeviceHandle* dh);

// The 8-byte NAA identifier in an INQUIRY VPD page 0x83 answer, or null.
// Only the bytes inside min(page length + 4, received, bufferSize) are read;
// a descriptor that does not fit ends the walk, and an NAA must be 8 bytes.
const u8* findNaaDesignator(const u8* vpd83, u32 received, u32 bufferSize);

// --- SAT (ATA pass-through) ------------------------------------------------------

// ATA registers; each u16 holds the previous value of a 48-bit register pair
// in its high byte and the current value in its low byte.
struct AtaTaskfile {
  u16 features = 0;
  u16 sectorCount = 0;
  u16 lbaLow = 0;
  u16 lbaMid = 0;
  u16 lbaHigh = 0;
  u8 device = 0;
  u8 command = 0;
};

// Direction from the protocol field (protocolByte >> 1) & 15: PIO and UDMA
// data-in give IN, data-out OUT, anything else NONE.
u32 ataProtocolDirection(u8 protocolByte);
// ATA PASS-THROUGH(12), for data-in and non-data commands: a data-out
// protocol is refused with SEND_FAILED.
int ataPassThrough12Command(DeviceHandle* dh, u8 protocolByte, u8 flagsByte,
                            const AtaTaskfile* tf, u8* buf, u32* alloc);
// ATA PASS-THROUGH(16): IN receives into buf (*len its size), OUT sends *len
// bytes of buf, NONE passes no buffer.
int ataPassThrough16Command(DeviceHandle* dh, u8 protocolByte, u8 flagsByte,
                            const AtaTaskfile* tf, u8* buf, u32* len);
void buildSmartReadLogTaskfile(u8 count, u8 logAddress, AtaTaskfile* out);
int sendSATSMARTReadLogCommand(DeviceHandle* dh, u8 count, u8 logAddress, u8* buf, u32* alloc);

// Piece size of the SAT firmware download.
constexpr u32 kSatMicrocodePiece = 4096;
// Results of sendSATDownloadMicrocodeCommand2 besides SEND_OK.
constexpr int SAT_DOWNLOAD_RESTARTING = 3;  // the last piece lost the link: the drive restarts
constexpr int SAT_DOWNLOAD_FAILED = -5;
// The ATA status of the last OS-transport command when its sense carries the
// ATA registers (SAT "ATA PASS-THROUGH information available"); -1 otherwise.
int lastAtaStatus();
// ATA DOWNLOAD MICROCODE (download and save) of the whole image in 4096-byte
// pieces. SEND_OK when every piece was taken; SAT_DOWNLOAD_RESTARTING when the
// transport failed on the last piece; SAT_DOWNLOAD_FAILED for an empty image,
// any earlier failure, or a piece the drive rejected (ATA ERR or DF status).
int sendSATDownloadMicrocodeCommand2(DeviceHandle* dh, u32 mode, const u8* image, u32* total);
