// Device handles and the send path: every SCSI command leaves the host
// through SendDeviceCommand, which picks the transport by handle type and
// repeats BUSY and unit-attention results up to three sends in all.
#pragma once
#include <cstddef>

#include "kiv_types.h"
#include "win32.h"

enum HandleType : u32 {
  HANDLE_TYPE_OS = 0,
  HANDLE_TYPE_ADAPTEC_SDK = 1,
  HANDLE_TYPE_LSI_STORELIB = 2,
};

// The address of one device, which every command takes.
struct DeviceHandle {
  u32 handle = 0;
  u32 pathId = 0;
  u32 targetId = 0;
  u32 lun = 0;
  u8 onRaidCard = 0;
  u32 handleType = HANDLE_TYPE_OS;
  // Type 1: the device that held the position when the handle was made
  // (0 for none), so that a stale handle never reaches another device.
  u32 raidDevice = 0;
};

// Transport results.
constexpr int SEND_OK = 0;
constexpr int SEND_FAILED = -1;
// GOOD status, but the data arrived cut short: a data-out list the device
// took only in part, or an answer shorter than it says it is. The command
// builders and the readers that check an answer's own length give it; the
// transports never do.
constexpr int SEND_SHORT_TRANSFER = -2;
constexpr int SEND_CHECK_CONDITION = -3;
constexpr int SEND_UNIT_ATTENTION = -6;
constexpr int SEND_BUSY = -7;

// Transfer directions: the pass-through DataIn codes.
constexpr u32 DIRECTION_OUT = SCSI_IOCTL_DATA_OUT;
constexpr u32 DIRECTION_IN = SCSI_IOCTL_DATA_IN;
constexpr u32 DIRECTION_NONE = SCSI_IOCTL_DATA_UNSPECIFIED;

constexpr u32 kSendAttempts = 3;
constexpr u32 kPassThroughTimeoutSeconds = 60;
constexpr u32 kSenseLength = 24;

// The block the OS transport hands to the driver: the pass-through header,
// a zero word, and the sense area the driver writes into.
struct PassThroughDirectRequest {
  SCSI_PASS_THROUGH_DIRECT spt;
  u32 filler;
  u8 sense[32];
};

// Status and sense of the last command the OS transport completed on this
// thread (cleared when every command starts, also one refused before it is
// sent), so that callers can examine the sense of a CHECK CONDITION, e.g.
// the ATA status returned by SAT pass-through.
struct LastSense {
  u8 scsiStatus = 0;
  u8 length = 0;
  u8 data[kSenseLength] = {};
};
const LastSense& lastCommandSense();
// Sense response codes (byte 0, without the valid bit) of a current error:
// the answer of the command that got it, fixed format (the key in the low
// bits of byte 2) or descriptor format (byte 1). A deferred error (0x71,
// 0x73) reports the failure of an earlier command: the command that got it
// was not processed, so no part of such sense answers it.
constexpr u8 SENSE_CURRENT_FIXED = 0x70;
constexpr u8 SENSE_CURRENT_DESCRIPTOR = 0x72;
inline u8 senseResponseCode(const u8* sense) { return sense[0] & 0x7F; }
// Whether the device refused the last command itself with ILLEGAL REQUEST
// (no such command, page or field): CHECK CONDITION with sense of a current
// error. Every path that ILLEGAL REQUEST sends another way ("not there",
// "not supported", a fallback) asks this.
bool lastCommandIllegalRequest();
// The controller transports record their commands' status and sense here too.
void setLastCommandSense(u8 scsiStatus, const u8* sense, u32 length);

// Whether a CHECK CONDITION that a controller transport received still
// delivered what was asked (its sense already recorded, of a current error):
// READ DEFECT DATA answered with RECOVERED ERROR "defect list not found" (the
// list came in another format), or an ATA pass-through whose returned ATA
// status shows neither ERR nor DF (CK_COND asks for the registers that way).
bool checkConditionDelivered(const u8* cdb, u32 cdbLen);

int SendDeviceCommand(DeviceHandle* dh, u32 ioctl, u32 pathId, u32 targetId, u32 lun,
                      u32 direction, const u8* cdb, u32 cdbLen, void* outData, u32 outLen,
                      void* inData, u32* inLen);
int SendCommand(u32 osHandle, u32 ioctl, u32 pathId, u32 targetId, u32 lun, u32 direction,
                const u8* cdb, u32 cdbLen, void* outData, u32 outLen, void* inData, u32* inLen);
// Opens an OS device for commands; INVALID_HANDLE_VALUE when it cannot be
// opened or does not answer the capabilities query.
u32 openDevice(const char* path);
// A unit named by its port and address: "\\.\scsiN:P:T:L", or "\\.\scsiN:"
// for the unit at 0:0:0 (decimal numbers, P, T and L below 256). Writes the
// port's name ("\\.\scsiN:") into portName; false for any other text.
bool parseUnitAddress(const char* text, char* portName, size_t portNameSize, u8* pathId,
                      u8* targetId, u8* lun);

// The Adaptec SDK and LSI StoreLib transports.
int storlib_SendCommand(u32 adaptecIndex, u32 ioctl, u32 pathId, u32 targetId, u32 lun,
                        u32 direction, const u8* cdb, u32 cdbLen, void* outData, u32 outLen,
                        void* inData, u32* inLen);
int lsi_SendCommand(DeviceHandle* dh, u32 ioctl, u32 pathId, u32 targetId, u32 lun,
                    u32 direction, const u8* cdb, u32 cdbLen, void* outData, u32 outLen,
                    void* inData, u32* inLen);
