// The Win32 storage, file and device-management calls the core makes,
// declared by this project and implemented over the device backends of
// device_backend.h. Handles are u32 values from one table shared by devices
// and files; INVALID_HANDLE_VALUE is never a valid handle.
#pragma once
#include "kiv_types.h"

using BOOL = int;
using DWORD = u32;
using HANDLE = u32;
using CONFIGRET = u32;
using DEVINST = u32;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

// CreateFileA access, sharing, disposition and flags.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

// Error codes GetLastError reports.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_IO_DEVICE = 1117;

// Device control codes.
constexpr DWORD IOCTL_SCSI_PASS_THROUGH_DIRECT = 0x4D014;
constexpr DWORD IOCTL_SCSI_GET_INQUIRY_DATA = 0x4100C;
constexpr DWORD IOCTL_SCSI_GET_CAPABILITIES = 0x41010;
constexpr DWORD IOCTL_SCSI_GET_ADDRESS = 0x41018;

// Pass-through data directions (the DataIn field).
constexpr u8 SCSI_IOCTL_DATA_OUT = 0;
constexpr u8 SCSI_IOCTL_DATA_IN = 1;
constexpr u8 SCSI_IOCTL_DATA_UNSPECIFIED = 2;

// Configuration-manager results.
constexpr CONFIGRET CR_SUCCESS = 0;
constexpr CONFIGRET CR_FAILURE = 0x13;
constexpr u32 CM_LOCATE_DEVNODE_NORMAL = 0;

// Native layouts of the pass-through structures.
struct SCSI_PASS_THROUGH_DIRECT {
  u16 Length;
  u8 ScsiStatus;
  u8 PathId;
  u8 TargetId;
  u8 Lun;
  u8 CdbLength;
  u8 SenseInfoLength;
  u8 DataIn;
  DWORD DataTransferLength;
  DWORD TimeOutValue;
  void* DataBuffer;
  DWORD SenseInfoOffset;
  u8 Cdb[16];
};

struct IO_SCSI_CAPABILITIES {
  DWORD Length;
  DWORD MaximumTransferLength;
  DWORD MaximumPhysicalPages;
  DWORD SupportedAsynchronousEvents;
  DWORD AlignmentMask;
  u8 TaggedQueuing;
  u8 AdapterScansDown;
  u8 AdapterUsesPio;
};

struct SCSI_ADDRESS {
  DWORD Length;
  u8 PortNumber;
  u8 PathId;
  u8 TargetId;
  u8 Lun;
};

// IOCTL_SCSI_GET_INQUIRY_DATA answers with a SCSI_ADAPTER_BUS_INFO: the
// number of buses, one SCSI_BUS_DATA per bus, and chains of SCSI_INQUIRY_DATA
// entries; every offset counts from the start of the buffer.
struct SCSI_BUS_DATA {
  u8 NumberOfLogicalUnits;
  u8 InitiatorBusId;
  DWORD InquiryDataOffset;
};

struct SCSI_ADAPTER_BUS_INFO {
  u8 NumberOfBuses;
  SCSI_BUS_DATA BusData[1];
};

struct SCSI_INQUIRY_DATA {
  u8 PathId;
  u8 TargetId;
  u8 Lun;
  u8 DeviceClaimed;
  DWORD InquiryDataLength;
  DWORD NextInquiryDataOffset;
  u8 InquiryData[1];
};

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};

struct OVERLAPPED;
struct SECURITY_ATTRIBUTES;

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                   DWORD disposition, DWORD flags, HANDLE templateFile);
BOOL CloseHandle(HANDLE h);
BOOL DeviceIoControl(HANDLE h, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* returned, OVERLAPPED* overlapped);
BOOL ReadFile(HANDLE h, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE h, const void* buffer, DWORD toWrite, DWORD* written,
               OVERLAPPED* overlapped);
DWORD GetFileSize(HANDLE h, DWORD* high);
// What GetFileAttributesExA (GetFileExInfoStandard) reports of a path. A
// device name, a pipe, a FIFO or a character device reads as a device.
struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
constexpr int GetFileExInfoStandard = 0;
BOOL GetFileAttributesExA(const char* name, int infoLevel, WIN32_FILE_ATTRIBUTE_DATA* data);
DWORD GetLastError();
void SetLastError(DWORD code);
BOOL GetVersionExA(OSVERSIONINFOA* info);
CONFIGRET CM_Locate_DevNodeA(DEVINST* node, const char* deviceId, u32 flags);
CONFIGRET CM_Reenumerate_DevNode(DEVINST node, u32 flags);
void Sleep(DWORD milliseconds);

// Dynamic libraries. A name ending in ".dll" is looked for as "lib<name>.so"
// in the same directory; only an absolute path is loaded, so the working
// directory and the loader's search path never supply a library.
using HMODULE = void*;
using FARPROC = void (*)();
HMODULE LoadLibraryA(const char* fileName);
FARPROC GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);
