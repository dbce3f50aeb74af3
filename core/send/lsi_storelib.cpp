// The LSI StoreLib layer: loading the library from the directory of the
// module that holds this code, its version, controllers and physical-device
// lists, and SCSI commands through its pass-through.
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/send/raid_layers.h"
#include "module_path.h"

using kiv::getLe16;
using kiv::getLe32;

namespace {

// The request record ProcessLibCommand takes.
struct StoreLibCommand {
  u8 cmdType;
  u8 cmd;
  u8 reserved0[2];
  u32 ctrlId;
  u16 deviceId;
  u8 reserved1[18];
  u32 dataSize;
  void* pData;
};
// These asserts pin the request to the layout the library reads, so changing a field's type or
// order fails the build instead of shifting ctrlId, deviceId, dataSize or pData. The 40-byte total
// assumes an 8-byte pointer at offset 32.
static_assert(offsetof(StoreLibCommand, ctrlId) == 4);
static_assert(offsetof(StoreLibCommand, deviceId) == 8);
static_assert(offsetof(StoreLibCommand, dataSize) == 28);
static_assert(offsetof(StoreLibCommand, pData) == 32);
static_assert(sizeof(StoreLibCommand) == 40);

// The pass-through record: this header, then the data area.
struct SL_SCSI_PASSTHRU_T {
  u16 targetId;
  u8 cmd;
  u8 lun;
  u8 direction;
  u8 reserved[3];
  u16 timeout;
  u8 scsiStatus;
  u8 cdbLength;
  u8 cdb[16];
  u8 senseInfo[32];
  u32 dataSize;
};
// These asserts pin the 64-byte header. lsi_SendCommand places the data area right after this
// header in one block, so the header's size decides where the payload starts.
static_assert(offsetof(SL_SCSI_PASSTHRU_T, direction) == 4);
static_assert(offsetof(SL_SCSI_PASSTHRU_T, timeout) == 8);
static_assert(offsetof(SL_SCSI_PASSTHRU_T, scsiStatus) == 10);
static_assert(offsetof(SL_SCSI_PASSTHRU_T, cdbLength) == 11);
static_assert(offsetof(SL_SCSI_PASSTHRU_T, cdb) == 12);
static_assert(offsetof(SL_SCSI_PASSTHRU_T, senseInfo) == 28);
static_assert(offsetof(SL_SCSI_PASSTHRU_T, dataSize) == 60);
static_assert(sizeof(SL_SCSI_PASSTHRU_T) == 64);

using ProcessLibCommandFn = u32 (*)(StoreLibCommand*);

// libraryPath joins this name to the directory of the module that holds initLsiStoreLib.
constexpr const char* kLibraryName = "storelib.dll";

// Command types and commands.
constexpr u8 kTypeLibrary = 0, kTypeController = 1, kTypePassThrough = 6;
constexpr u8 kLibInitialise = 0, kLibVersion = 4, kLibUninitialise = 9;
constexpr u8 kCtrlInfo = 0, kCtrlDeviceList = 4;

// Answer layouts.
constexpr u32 kVersionSize = 12;
constexpr u32 kControllerListSize = 68;
// The product name runs from byte 1344 to the end of the 2048-byte controller info, so at most 704
// characters are printed.
constexpr u32 kControllerInfoSize = 2048, kProductAt = 1344;
// Each image component is a 72-byte record: name (8 bytes at 0), version (32 at 8), build date (16
// at 40) and build time (16 at 56), which together fill all 72.
constexpr u32 kComponentCountAt = 180, kComponentsAt = 184, kComponentSize = 72, kMaxComponentsTraced = 9;
constexpr u32 kDeviceListSize = 6152, kDeviceCountAt = 4, kDevicesAt = 8, kDeviceEntrySize = 24;
// This is how many whole entries fit after the list header: (6152 - 8) / 24 = 256.
constexpr u32 kDeviceListRoom = (kDeviceListSize - kDevicesAt) / kDeviceEntrySize;

// getLsiDeviceHandles returns only devices whose peripheral type is one of these two and skips all
// others.
constexpr u8 kPeripheralDisk = 0x00, kPeripheralSes = 0x0D;
// These values go into the record's direction byte, mapped from the DIRECTION_ constants in
// lsi_SendCommand.
constexpr u8 kSlDirectionNone = 0, kSlDirectionOut = 1, kSlDirectionIn = 2;
constexpr u16 kPassThroughTimeout = 10;
constexpr u8 SCSI_STATUS_GOOD = 0x00, SCSI_STATUS_CHECK_CONDITION = 0x02, SCSI_STATUS_BUSY = 0x08;

// Both stay null until initLsiStoreLib loads the module and finds the entry point. unload resets
// them together.
HMODULE g_lsi_module = nullptr;
ProcessLibCommandFn g_pProcessLibCommand = nullptr;
// The initialise call fills this. Its first two bytes, little-endian, are the controller count
// that every per-controller loop re-reads.
u8 g_lsi_ctrl_list[kControllerListSize];

// Builds a zeroed request with no device id. It calls through g_pProcessLibCommand, which is only
// set between a successful GetProcAddress and unload.
u32 libraryCall(u8 type, u8 cmd, u32 ctrl, void* data, u32 size) {
  StoreLibCommand c;
  std::memset(&c, 0, sizeof c);
  c.cmdType = type;
  c.cmd = cmd;
  c.ctrlId = ctrl;
  c.dataSize = size;
  c.pData = data;
  return g_pProcessLibCommand(&c);
}

// Both globals are cleared even when no module was loaded, so a failed init leaves no stale
// function pointer behind.
void unload() {
  if (g_lsi_module != nullptr) FreeLibrary(g_lsi_module);
  g_lsi_module = nullptr;
  g_pProcessLibCommand = nullptr;
}

std::string libraryPath() {
  // The address of initLsiStoreLib locates the module this code lives in. An empty directory
  // yields an empty path, and initLsiStoreLib then skips LoadLibraryA.
  std::string dir = kiv::platform::moduleDirectoryOf(reinterpret_cast<const void*>(&initLsiStoreLib));
  return dir.empty() ? std::string() : dir + "/" + kLibraryName;
}

// Library texts are fixed fields that need not end in a zero byte.
void traceController(u32 i, const u8* info) {
  debugLog(3, "\tController %d:\n", i);
  debugLog(3, "\t\tProduct Name: %.*s\n", static_cast<int>(kControllerInfoSize - kProductAt),
           reinterpret_cast<const char*>(info + kProductAt));
  // The component count comes from the library. Tracing stops after 9 components, so at most 184 +
  // 9 * 72 = 832 bytes are read from the 2048-byte buffer.
  u32 components = getLe32(info + kComponentCountAt);
  for (u32 k = 0; k < components && k < kMaxComponentsTraced; ++k) {
    const char* c = reinterpret_cast<const char*>(info + kComponentsAt + k * kComponentSize);
    debugLog(3, "\t\tImageComponent [ %d ] :\n", k);
    debugLog(3, "\t\t%-15s : %.*s\n", "Name", 8, c);
    debugLog(3, "\t\t%-15s : %.*s\n", "Version", 32, c + 8);
    debugLog(3, "\t\t%-15s : %.*s\n", "Build Date", 16, c + 40);
    debugLog(3, "\t\t%-15s : %.*s\n", "Build Time", 16, c + 56);
  }
}

u16 controllerCount() { return getLe16(g_lsi_ctrl_list); }

// Status and sense of a completed pass-through; what SendDeviceCommand gets.
int passThroughResult(const SL_SCSI_PASSTHRU_T& record, const u8* cdb, u32 cdbLen) {
  // GOOD returns before any sense is recorded. Because lsi_SendCommand cleared the last sense
  // first, a good command leaves none.
  if (record.scsiStatus == SCSI_STATUS_GOOD) return SEND_OK;
  setLastCommandSense(record.scsiStatus, record.senseInfo, sizeof record.senseInfo);
  if (record.scsiStatus == SCSI_STATUS_BUSY) {
    debugLog(1, "BUSY SCSI status.\n");
    return SEND_BUSY;
  }
  // When checkConditionDelivered accepts this CDB, the command counts as delivered, and the sense
  // stored just above stays available to the caller.
  if (record.scsiStatus == SCSI_STATUS_CHECK_CONDITION && checkConditionDelivered(cdb, cdbLen)) return SEND_OK;
  debugDump(1, record.senseInfo, static_cast<int>(sizeof record.senseInfo), "Sense data");
  // Only fixed-format current sense (response code 0x70) is tested for the UNIT ATTENTION key 6.
  // Descriptor-format or deferred sense falls through to SEND_CHECK_CONDITION.
  if ((record.senseInfo[0] & 0x7F) == 0x70 && (record.senseInfo[2] & 0x0F) == 6) return SEND_UNIT_ATTENTION;
  return SEND_CHECK_CONDITION;
}

}  // namespace

// In this file, only testLsiStoreLib sets this to 1, after a successful init, and
// uninitLsiStoreLib clears it. getLsiDeviceHandles and lsi_SendCommand do nothing while it is 0.
int g_lsi_loaded = 0;

int initLsiStoreLib() {
  // Once the layer is marked loaded, init returns at once and does not load the module a second
  // time.
  if (g_lsi_loaded == 1) return 0;
  std::string path = libraryPath();
  g_lsi_module = path.empty() ? nullptr : LoadLibraryA(path.c_str());
  if (g_lsi_module == nullptr) {
    debugLog(1, "Can't load LSI StoreLib dynamic library\n");
    return -1;
  }
  g_pProcessLibCommand = reinterpret_cast<ProcessLibCommandFn>(GetProcAddress(g_lsi_module, "ProcessLibCommand"));
  if (g_pProcessLibCommand == nullptr) {
    debugLog(1, "Unable to load ProcessLibCommand function\n");
    unload();
    return -1;
  }
  u8 version[kVersionSize] = {};
  if (libraryCall(kTypeLibrary, kLibVersion, 0, version, sizeof version) != 0) {
    std::printf("get livrary version fail\n");
    std::fflush(stdout);
    unload();
    return -1;
  }
  // The 12-byte version answer prints as 8 bytes from offset 4, a dot, then the first 4 bytes.
  // Precision bounds both parts because they need not end in a zero byte.
  debugLog(3, "StoreLib version: %.8s.%.4s\n", reinterpret_cast<const char*>(version + 4),
           reinterpret_cast<const char*>(version));
  // Zeroed first, so any bytes the library does not fill read as zero.
  std::memset(g_lsi_ctrl_list, 0, sizeof g_lsi_ctrl_list);
  if (libraryCall(kTypeLibrary, kLibInitialise, 0, g_lsi_ctrl_list, sizeof g_lsi_ctrl_list) != 0) {
    unload();
    return -1;
  }
  debugLog(3, "Megaraid Controller Count: %d\n", controllerCount());
  // A failed allocation only skips the info trace, and init still returns 0. A failed info read
  // skips just that controller.
  std::unique_ptr<u8[]> info(new (std::nothrow) u8[kControllerInfoSize]);
  for (u32 i = 0; info && i < controllerCount(); ++i) {
    std::memset(info.get(), 0, kControllerInfoSize);
    u32 r = libraryCall(kTypeController, kCtrlInfo, i, info.get(), kControllerInfoSize);
    if (r != 0) {
      debugLog(3, "Get Controller info of contoller %d fail, ret = 0x%x\n", i, r);
      continue;
    }
    traceController(i, info.get());
  }
  return 0;
}

int getLsiDeviceHandles(DeviceHandle* out, int max, std::vector<u32>* unreadable, std::vector<u8>* types) {
  // Returns 0 with nothing written when the layer is not marked loaded or the list buffer cannot
  // be allocated.
  if (g_lsi_loaded == 0) return 0;
  std::unique_ptr<u8[]> list(new (std::nothrow) u8[kDeviceListSize]);
  if (!list) return 0;
  int written = 0;
  for (u32 c = 0; c < controllerCount(); ++c) {
    std::memset(list.get(), 0, kDeviceListSize);
    if (libraryCall(kTypeController, kCtrlDeviceList, c, list.get(), kDeviceListSize) != 0) {
      debugLog(1, "Get Controller %d PD List Error\n", c);
      if (unreadable) unreadable->push_back(c);
      continue;
    }
    u32 count = getLe32(list.get() + kDeviceCountAt);
    debugLog(3, "Controller %d, PD count %d\n", c, count);
    // A larger count would index past the 6152-byte buffer, so it is clamped. For example, 300
    // listed devices yield entries 0..255.
    if (count > kDeviceListRoom) {
      debugLog(1, "Controller %d lists %u devices, only %u fit\n", c, count, kDeviceListRoom);
      count = kDeviceListRoom;
    }
    for (u32 k = 0; k < count; ++k) {
      // Each 24-byte entry holds the device id at 0, the enclosure device id at 2 and the
      // peripheral type at 6.
      const u8* e = list.get() + kDevicesAt + k * kDeviceEntrySize;
      u16 deviceId = getLe16(e), enclDeviceId = getLe16(e + 2);
      u8 type = e[6];
      if (type != kPeripheralDisk && type != kPeripheralSes) continue;
      debugLog(3, "pd_id: %d, ", k);
      debugLog(3, "deviceId = 0x%x, ", deviceId);
      debugLog(3, "enclDeviceId = 0x%x, ", enclDeviceId);
      debugLog(3, "scsiDevType = 0x%x\n", type);
      // Once out is full, later devices are only traced. No handles or types are added, so types
      // stays parallel to the handles returned.
      if (written >= max) continue;
      DeviceHandle& h = out[written++];
      // Reset so that every other field keeps its default. pathId carries the controller index,
      // which lsi_SendCommand sends back as ctrlId.
      h = DeviceHandle{};
      h.handle = deviceId;
      h.pathId = c;
      h.handleType = HANDLE_TYPE_LSI_STORELIB;
      if (types) types->push_back(type);
    }
  }
  return written;
}

int lsi_SendCommand(DeviceHandle* dh, u32, u32, u32, u32, u32 direction, const u8* cdb, u32 cdbLen,
                    void* outData, u32 outLen, void* inData, u32* inLen) {
  // Cleared first, so every early return leaves no sense from an earlier command.
  setLastCommandSense(0, nullptr, 0);
  if (g_lsi_loaded == 0 || dh == nullptr) return SEND_FAILED;
  // The CDB must fit the record's 16-byte cdb field.
  if (cdb == nullptr || cdbLen == 0 || cdbLen > sizeof(SL_SCSI_PASSTHRU_T::cdb)) {
    debugLog(1, "CDB length %u is not supported\n", cdbLen);
    return SEND_FAILED;
  }
  // With both lengths capped at INT_MAX, the signed comparison below orders them the same way an
  // unsigned one would.
  if (outLen > INT_MAX || (inLen != nullptr && *inLen > INT_MAX)) {
    debugLog(1, "Data length too large for a StoreLib pass-through\n");
    return SEND_FAILED;
  }
  u32 dataSize = outLen;
  // The data area takes the larger length. For example, outLen 0 and *inLen 512 give 512, so one
  // area serves either direction.
  if (inLen != nullptr && static_cast<int>(*inLen) > static_cast<int>(outLen)) dataSize = *inLen;

  StoreLibCommand request;
  std::memset(&request, 0, sizeof request);
  request.cmdType = kTypePassThrough;
  request.cmd = 0;
  request.ctrlId = dh->pathId;

  size_t total = sizeof(SL_SCSI_PASSTHRU_T) + dataSize;
  // Header and data area share one zero-filled block. The record is built separately and copied
  // into the block's start once complete.
  std::unique_ptr<u8[]> block(new (std::nothrow) u8[total]());
  if (!block) {
    debugLog(1, "Unable to malloc memory for SL_SCSI_PASSTHRU_T!\n");
    return SEND_FAILED;
  }
  u8* area = block.get() + sizeof(SL_SCSI_PASSTHRU_T);
  SL_SCSI_PASSTHRU_T record;
  std::memset(&record, 0, sizeof record);
  // Only the low 16 bits of the handle go out; getLsiDeviceHandles stores 16-bit device ids there.
  record.targetId = static_cast<u16>(dh->handle);
  record.cmd = 1;
  record.lun = 0;
  switch (direction) {
    case DIRECTION_OUT:
      record.direction = kSlDirectionOut;
      // Only data-out copies caller bytes into the area. An unknown direction returns before the
      // library is called, and unique_ptr frees the block.
      if (outLen != 0 && outData != nullptr) std::memcpy(area, outData, outLen);
      break;
    case DIRECTION_IN: record.direction = kSlDirectionIn; break;
    case DIRECTION_NONE: record.direction = kSlDirectionNone; break;
    default: return SEND_FAILED;
  }
  record.timeout = kPassThroughTimeout;
  record.cdbLength = static_cast<u8>(cdbLen);
  std::memcpy(record.cdb, cdb, cdbLen);
  record.dataSize = dataSize;
  std::memcpy(block.get(), &record, sizeof record);

  // The request repeats the target id and describes the whole block, header included, as its data.
  request.deviceId = record.targetId;
  request.dataSize = static_cast<u32>(total);
  request.pData = block.get();

  debugLog(3, "=== LSI MegaRAID SCSI Passthru command ===\n");
  debugLog(3, "taretId: 0x%x", record.targetId);
  debugLog(3, ", cmd: 0x%x", record.cmd);
  debugLog(3, ", lun: 0x%x", record.lun);
  debugLog(3, ", direction: 0x%x\n", record.direction);
  debugLog(3, "timeout: 0x%x, ", record.timeout);
  debugLog(3, "cdb length: %d, ", record.cdbLength);
  debugLog(3, "data size: %d\n\n", record.dataSize);
  debugDump(3, record.cdb, static_cast<int>(cdbLen), "CDB");

  int result = SEND_OK;
  u32 r = g_pProcessLibCommand(&request);
  // The library reports status, sense and moved length in the block's header, so the header is
  // copied back before any of them is read.
  std::memcpy(&record, block.get(), sizeof record);
  if (r != 0) {
    debugLog(1, "Sending Passthru command fail! ret = 0x%x\n", r);
    debugDump(3, record.senseInfo, static_cast<int>(sizeof record.senseInfo), "Sense Data");
    result = SEND_FAILED;
  } else {
    debugLog(3, "\nSCSI status: 0x%x\n", record.scsiStatus);
    result = passThroughResult(record, cdb, cdbLen);
    if (result == SEND_OK && direction == DIRECTION_IN && inLen != nullptr) {
      // What the library says it moved, never more than the caller's buffer or the area.
      u32 n = record.dataSize;
      // For example, if the library reports 4096, the caller offered 512 and the area holds 512,
      // then 512 bytes are copied and *inLen becomes 512. On data-out, or on a failed status,
      // *inLen is left untouched.
      if (n > *inLen) n = *inLen;
      if (n > dataSize) n = dataSize;
      if (n != 0 && inData != nullptr) std::memcpy(inData, area, n);
      *inLen = n;
    }
  }
  debugLog(3, "=== LSI MegaRAID SCSI Passthru command end ===\n\n");
  return result;
}

void uninitLsiStoreLib() {
  if (g_lsi_loaded == 0) return;
  // Uninitialise is sent with no data. A failure is only traced, and the module is unloaded either
  // way.
  u32 r = libraryCall(kTypeLibrary, kLibUninitialise, 0, nullptr, 0);
  if (r != 0) debugLog(3, "Uninitialized LsiStoreLib fail, ret = 0x%x\n", r);
  unload();
  g_lsi_loaded = 0;
  debugLog(3, "LSI StoreLib clean up done\n");
}

// Loads the library, marks it loaded and tears it down at once, so StoreLib is exercised without
// staying loaded. It returns 0 whatever happens.
int testLsiStoreLib() {
  if (initLsiStoreLib() != 0) {
    std::printf("init LsiStoreLib fail\n");
    std::fflush(stdout);
  } else {
    g_lsi_loaded = 1;
  }
  uninitLsiStoreLib();
  return 0;
}
