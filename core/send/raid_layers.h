// What the core asks of the Adaptec SDK layer and of LSI StoreLib. Neither
// controller layer is part of this build: detection finds no controller,
// StoreLib is not loaded, and every list they keep is empty.
#pragma once
#include "kiv_types.h"
#include "core/send/transport.h"

// Adaptec SDK layer.
extern u8 gIsAdaptecRAIDCard;
extern u32 g_storlib_handle_array[1024];
extern int g_storlib_handle_count;
extern int g_jbod_count_storlib;  // enclosures below it were found through the controller
extern u8 g_storlib_scanning;     // 1 while the Adaptec part of the pass runs
extern int g_diskDevRAID_count;   // disks the Adaptec pass found; kept at the front of g_diskDev

bool detectAdaptecRaidCard();
int initStorLibInstance();
// Deletes the SDK instance; the next rescan makes it again.
void releaseStorLibInstance();
void refreshStorLibConfig();
void rescanAdapters();
bool pollStorLibEvents();
int scanStorLibHandles(u32* handles, u32 capacity);
// The Adaptec part of the discovery pass. The caller marks every enclosure
// before it and settles every enclosure after the whole pass, so it neither
// marks nor settles.
int storlib_updateSES();
bool isDiskOnRaidCard(u32 naa0, u32 naa1);

// LSI StoreLib layer.
extern int g_lsi_loaded;

int initLsiStoreLib();
// Unloads StoreLib; its devices are not reached again in this process.
void uninitLsiStoreLib();
int getLsiDeviceHandles(DeviceHandle* out, int max);
