// A StoreLib of this project's making: the one entry ProcessLibCommand over
// the request records as MegaRAID's library takes them, answering from the
// host table the platform binds right after loading it. The record layouts
// are written here, apart from any caller's, for the x86-64 ABI.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storelib_host.h"

namespace {

// The request record.
struct Request {
  uint8_t cmdType;
  uint8_t cmd;
  uint8_t reserved0[2];
  uint32_t ctrlId;
  uint16_t deviceId;
  uint8_t reserved1[18];
  uint32_t dataSize;
  void* pData;
};
// These asserts pin the record to the caller's byte layout; any change in padding or field sizes
// fails the build instead of misreading requests.
static_assert(offsetof(Request, cmd) == 1);
static_assert(offsetof(Request, ctrlId) == 4);
static_assert(offsetof(Request, deviceId) == 8);
static_assert(offsetof(Request, dataSize) == 28);
static_assert(offsetof(Request, pData) == 32);
// The record is 40 bytes, and ProcessLibCommand copies exactly this many bytes from the caller.
static_assert(sizeof(Request) == 40);

// The header of a SCSI pass-through; the data area follows it.
struct PassThroughHeader {
  uint16_t targetId;
  uint8_t cmd;
  uint8_t lun;
  uint8_t direction;  // 1 to the device, 2 from the device, 0 none
  uint8_t reserved[3];
  uint16_t timeout;
  uint8_t scsiStatus;
  uint8_t cdbLength;
  uint8_t cdb[16];
  uint8_t senseInfo[32];
  uint32_t dataSize;
};
// The header is 64 bytes, and the data area starts right after it at offset 64 of the record.
static_assert(offsetof(PassThroughHeader, direction) == 4);
static_assert(offsetof(PassThroughHeader, timeout) == 8);
static_assert(offsetof(PassThroughHeader, scsiStatus) == 10);
static_assert(offsetof(PassThroughHeader, cdbLength) == 11);
static_assert(offsetof(PassThroughHeader, cdb) == 12);
static_assert(offsetof(PassThroughHeader, senseInfo) == 28);
static_assert(offsetof(PassThroughHeader, dataSize) == 60);
static_assert(sizeof(PassThroughHeader) == 64);

// Answer layouts.
constexpr uint32_t kVersionSize = 12, kVersionMajorAt = 4, kVersionMinorAt = 0;
constexpr uint32_t kControllerListSize = 68;
constexpr uint32_t kControllerInfoSize = 2048, kProductAt = 1344, kProductSize = 80;
constexpr uint32_t kComponentCountAt = 180, kComponentsAt = 184, kComponentSize = 72;
// Components fit between offset 184 and the product name at 1344: (1344 - 184) / 72 = 16 entries.
constexpr uint32_t kComponentRoom = (kProductAt - kComponentsAt) / kComponentSize;
constexpr uint32_t kDeviceListSize = 6152, kDeviceCountAt = 4, kDevicesAt = 8, kDeviceEntrySize = 24;
// (6152 - 8) / 24 = 256 device entries fit in the list.
constexpr uint32_t kDeviceRoom = (kDeviceListSize - kDevicesAt) / kDeviceEntrySize;

enum : int {
  kOk = 0,
  kBadRequest = 0x8001,   // a record that is too short or names nothing
  kNotInitialised = 0x8002,
  kUnknownCommand = 0x8003,
};

// This stays null until kivStoreLibBind accepts a table. While it is null, version and initialise
// answer with defaults and the other commands refuse with kNotInitialised.
const KivStoreLibHost* g_host = nullptr;
// Set by initialise and cleared by uninitialise. Only uninitialise consults it.
bool g_initialised = false;

void putLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A missing or too-small buffer yields null, so each command refuses with kBadRequest before
// writing anything.
uint8_t* buffer(const Request& r, uint32_t need) {
  return r.pData != nullptr && r.dataSize >= need ? static_cast<uint8_t*>(r.pData) : nullptr;
}

int version(const Request& r) {
  uint8_t* out = buffer(r, kVersionSize);
  if (!out) return kBadRequest;
  // These are the defaults when no host is bound. The arrays are sized exactly to the 8 and 4
  // bytes copied below.
  char major[8] = "7.0", minor[4] = "0";
  if (g_host)
    if (int rc = g_host->version(major, minor)) return rc;
  // Within the 12-byte answer, the minor text sits at offset 0 and the major text at offset 4.
  std::memcpy(out + kVersionMajorAt, major, 8);
  std::memcpy(out + kVersionMinorAt, minor, 4);
  return kOk;
}

int initialise(const Request& r) {
  uint8_t* out = buffer(r, kControllerListSize);
  if (!out) return kBadRequest;
  uint16_t controllers = 0;
  if (g_host)
    if (int rc = g_host->initialise(&controllers)) return rc;
  // Only the first two bytes of the 68-byte answer are written: the controller count,
  // little-endian.
  putLe16(out, controllers);
  g_initialised = true;
  return kOk;
}

int controllerInfo(const Request& r) {
  uint8_t* out = buffer(r, kControllerInfoSize);
  if (!out) return kBadRequest;
  if (!g_host) return kNotInitialised;
  char product[kProductSize];
  KivMrComponent components[kComponentRoom];
  uint32_t count = 0;
  if (int rc = g_host->controllerInfo(r.ctrlId, product, kProductSize, components, kComponentRoom, &count))
    return rc;
  std::memcpy(out + kProductAt, product, kProductSize);
  // The count is written as the host reports it and may exceed the 16 entries copied below.
  putLe32(out + kComponentCountAt, count);
  for (uint32_t k = 0; k < count && k < kComponentRoom; ++k) {
    uint8_t* c = out + kComponentsAt + k * kComponentSize;
    std::memcpy(c + 0, components[k].name, 8);
    std::memcpy(c + 8, components[k].version, 32);
    std::memcpy(c + 40, components[k].buildDate, 16);
    std::memcpy(c + 56, components[k].buildTime, 16);
  }
  return kOk;
}

int deviceList(const Request& r) {
  uint8_t* out = buffer(r, kDeviceListSize);
  if (!out) return kBadRequest;
  if (!g_host) return kNotInitialised;
  // Entries the controller claims but does not describe read as no device.
  constexpr uint8_t kNoDevice = 0x1F;
  KivMrDevice devices[kDeviceRoom];
  // Every slot is prefilled with ids 0xFFFF and kNoDevice, so slots the host leaves unwritten read
  // as no device.
  for (KivMrDevice& d : devices) d = KivMrDevice{0xFFFF, 0xFFFF, kNoDevice};
  uint32_t claimed = 0;
  if (int rc = g_host->deviceList(r.ctrlId, devices, kDeviceRoom, &claimed)) return rc;
  // For example, a claim of 300 writes the count 300 but only 256 entries.
  putLe32(out + kDeviceCountAt, claimed);
  for (uint32_t k = 0; k < claimed && k < kDeviceRoom; ++k) {
    uint8_t* e = out + kDevicesAt + k * kDeviceEntrySize;
    putLe16(e + 0, devices[k].deviceId);
    putLe16(e + 2, devices[k].enclDeviceId);
    // Only bytes 0-3 and 6 of each 24-byte entry are written; the other bytes keep what the
    // caller's buffer held.
    e[6] = devices[k].type;
  }
  return kOk;
}

int passThrough(const Request& r) {
  auto* record = static_cast<uint8_t*>(r.pData);
  if (record == nullptr || r.dataSize < sizeof(PassThroughHeader)) return kBadRequest;
  if (!g_host) return kNotInitialised;
  PassThroughHeader h;
  std::memcpy(&h, record, sizeof h);
  // The data area is whatever follows the header. For example, a dataSize of 576 leaves 512 bytes,
  // and the header's dataSize may not exceed that.
  uint32_t area = r.dataSize - uint32_t(sizeof h);
  // The CDB must be 1 to 16 bytes long and the direction 0, 1 or 2; h.direction is used below as
  // an index into kDirections.
  if (h.cdbLength == 0 || h.cdbLength > sizeof h.cdb || h.dataSize > area || h.direction > 2)
    return kBadRequest;
  // This maps the request's direction codes to the host's: 0 becomes 2, 1 becomes 0 and 2 becomes
  // 1.
  static constexpr uint8_t kDirections[] = {2, 0, 1};  // none, to the device, from the device
  KivMrPassThrough c{};
  c.ctrl = r.ctrlId;
  c.deviceId = r.deviceId;
  c.direction = kDirections[h.direction];
  c.cdbLength = h.cdbLength;
  c.timeout = h.timeout;
  // c.cdb points into the local copy h, so it is valid only during the host call.
  c.cdb = h.cdb;
  // The host reads and writes the data area in place, in the caller's record.
  c.data = record + sizeof h;
  c.dataLength = h.dataSize;
  c.requestSize = r.dataSize;
  if (int rc = g_host->passThrough(&c)) return rc;
  h.scsiStatus = c.scsiStatus;
  std::memset(h.senseInfo, 0, sizeof h.senseInfo);
  // Sense data is cut to the header's 32 bytes; any rest of the field is zero from the memset
  // above.
  std::memcpy(h.senseInfo, c.sense, c.senseLength < sizeof h.senseInfo ? c.senseLength : sizeof h.senseInfo);
  // The reported size is the transferred byte count, capped at what the request asked for.
  h.dataSize = c.transferred < h.dataSize ? c.transferred : h.dataSize;
  // The header is written back whole; only the status, sense and dataSize differ from what was
  // read.
  std::memcpy(record, &h, sizeof h);
  return kOk;
}

int uninitialise() {
  // Without a preceding initialise, and again after a second uninitialise, this fails with
  // kNotInitialised.
  if (!g_initialised) return kNotInitialised;
  g_initialised = false;
  return g_host ? g_host->uninitialise() : kOk;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void kivStoreLibBind(const KivStoreLibHost* host) {
  // A table smaller than this build's KivStoreLibHost is refused, and the library then runs as
  // unbound.
  g_host = host != nullptr && host->size >= sizeof(KivStoreLibHost) ? host : nullptr;
}

extern "C" __attribute__((visibility("default"))) uint32_t ProcessLibCommand(void* request) {
  // A non-null request must point to at least the 40 bytes of Request, since they are copied out
  // whole.
  if (request == nullptr) return kBadRequest;
  Request r;
  std::memcpy(&r, request, sizeof r);
  // cmdType is the high byte and cmd the low byte, so cmdType 1 with cmd 4 selects 0x0104, the
  // device list.
  switch (r.cmdType << 8 | r.cmd) {
    case 0x0004: return uint32_t(version(r));
    case 0x0000: return uint32_t(initialise(r));
    case 0x0100: return uint32_t(controllerInfo(r));
    case 0x0104: return uint32_t(deviceList(r));
    case 0x0600: return uint32_t(passThrough(r));
    case 0x0009: return uint32_t(uninitialise());
    default: return kUnknownCommand;
  }
}
