// The Adaptec SDK and LSI StoreLib layers. No controller layer is present in
// this build: detection reports no controller, StoreLib is not loaded, and
// both transports refuse every request.
#include "core/send/raid_layers.h"
#include "core/send/transport.h"

u8 gIsAdaptecRAIDCard = 0;
u32 g_storlib_handle_array[1024];
int g_storlib_handle_count = 0;
int g_jbod_count_storlib = 0;
u8 g_storlib_scanning = 0;
int g_diskDevRAID_count = 0;
int g_lsi_loaded = 0;

int storlib_SendCommand(u32, u32, u32, u32, u32, u32, const u8*, u32, void*, u32, void*, u32*) {
  return SEND_FAILED;
}

int lsi_SendCommand(DeviceHandle*, u32, u32, u32, u32, u32, const u8*, u32, void*, u32, void*,
                    u32*) {
  return SEND_FAILED;
}

bool detectAdaptecRaidCard() { return false; }
int initStorLibInstance() { return 0; }
void releaseStorLibInstance() {}
void refreshStorLibConfig() {}
void rescanAdapters() {}
bool pollStorLibEvents() { return false; }
int scanStorLibHandles(u32*, u32) { return 0; }
int storlib_updateSES() { return 0; }
bool isDiskOnRaidCard(u32, u32) { return false; }

int initLsiStoreLib() { return -1; }
void uninitLsiStoreLib() {}
int getLsiDeviceHandles(DeviceHandle*, int) { return 0; }
