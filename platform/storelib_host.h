// The C table of host functions that the platform hands to a StoreLib
// stand-in right after loading it (its optional entry "kivStoreLibBind").
// A real StoreLib lacks the entry and never sees the table. Plain C types
// only: the table crosses a shared-object boundary.
#pragma once
#include <stdint.h>

extern "C" {

// One MegaRAID SCSI pass-through as the stand-in decoded it from its request.
struct KivMrPassThrough {
  uint32_t ctrl;
  uint16_t deviceId;
  uint8_t direction;    // 0 data to the device, 1 from the device, 2 none
  uint8_t cdbLength;
  uint16_t timeout;     // seconds, as the request asked
  const uint8_t* cdb;   // cdbLength bytes (at most 16)
  uint8_t* data;        // the request's data area
  uint32_t dataLength;  // bytes of the data area
  uint32_t requestSize; // the request's size field (header + data area)
  // Filled by the host.
  uint8_t scsiStatus;
  uint32_t transferred;
  uint8_t sense[32];
  uint8_t senseLength;
};

struct KivMrComponent {
  char name[8];
  char version[32];
  char buildDate[16];
  char buildTime[16];
};

struct KivMrDevice {
  uint16_t deviceId;
  uint16_t enclDeviceId;
  uint8_t type;  // SCSI peripheral device type
};

// Every function returns 0 for success or the library's failure code.
struct KivStoreLibHost {
  uint32_t size;  // sizeof(KivStoreLibHost)
  int (*version)(char major[8], char minor[4]);
  int (*initialise)(uint16_t* controllers);
  // The product name (NUL-padded, productSize bytes) and up to `capacity`
  // image components; *count gets how many the controller has.
  int (*controllerInfo)(uint32_t ctrl, char* product, uint32_t productSize, KivMrComponent* components,
                        uint32_t capacity, uint32_t* count);
  // Up to `capacity` devices; *claimed gets the count the controller reports,
  // which may exceed what was written.
  int (*deviceList)(uint32_t ctrl, KivMrDevice* devices, uint32_t capacity, uint32_t* claimed);
  // 0 when the command reached the device (its status in scsiStatus).
  int (*passThrough)(KivMrPassThrough* command);
  int (*uninitialise)(void);
};

typedef void (*KivStoreLibBindFn)(const KivStoreLibHost* host);
}
