// The Adaptec SDK layer and the LSI StoreLib layer: detection, the device
// lists that discovery walks, events and rescans, and loading StoreLib.
#pragma once
#include <vector>

#include "kiv_types.h"
#include "core/send/transport.h"

// The devices each RAID layer lists for a pass: at most this many.
constexpr int kMaxRaidHandles = 1024;

// Adaptec SDK layer.
extern u8 gIsAdaptecRAIDCard;
extern u32 g_storlib_handle_array[kMaxRaidHandles];
extern int g_storlib_handle_count;
extern int g_jbod_count_storlib;  // enclosures below it were found through the controller
extern u8 g_storlib_scanning;     // 1 while the Adaptec part of the pass runs
extern int g_diskDevRAID_count;   // disks the Adaptec pass found; kept at the front of g_diskDev

// `unreadable` (when given) is set when the SDK's configuration or
// controller count could not be read: an adapter may be there unseen.
bool detectAdaptecRaidCard(bool* unreadable = nullptr);
int initStorLibInstance();
void reinitStorLibInstance();
// false when the configuration could not be read.
bool refreshStorLibConfig();
// Deletes the SDK instance; the next rescan makes it again.
void releaseStorLibInstance();
void rescanAdapters();
bool pollStorLibEvents();
int scanStorLibHandles(u32* handles, u32 capacity);
// The Adaptec part of the discovery pass. The caller marks every enclosure
// before it and settles every enclosure after the whole pass, so it neither
// marks nor settles.
int storlib_updateSES();
bool isDiskOnRaidCard(u32 naa0, u32 naa1);
// Whether a type-1 handle still names the device it was made for; false
// (with a message) when its position now holds another device or none.
bool storlib_handleCurrent(const DeviceHandle& dh);
// The identity a type-1 handle of this position carries; 0 past the list.
u32 storlib_deviceIdentity(u32 index);
// Whether the SDK lists the device of this position as a hard drive.
bool storlib_listedAsDisk(u32 index);

// LSI StoreLib layer.
extern int g_lsi_loaded;

int initLsiStoreLib();
// The devices of every controller's list; `unreadable` (when given) gets the
// controllers whose list could not be read, `types` (when given) the
// peripheral type the list gives each device returned, in order.
int getLsiDeviceHandles(DeviceHandle* out, int max, std::vector<u32>* unreadable = nullptr,
                        std::vector<u8>* types = nullptr);
// Unloads StoreLib; its devices are not reached again in this process.
void uninitLsiStoreLib();
int testLsiStoreLib();
