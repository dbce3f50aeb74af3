// The Adaptec SDK and LSI StoreLib transports. No controller layer is
// present in this build, so both refuse every request.
#include "transport.h"

int storlib_SendCommand(u32, u32, u32, u32, u32, u32, const u8*, u32, void*, u32, void*, u32*) {
  return SEND_FAILED;
}

int lsi_SendCommand(DeviceHandle*, u32, u32, u32, u32, u32, const u8*, u32, void*, u32, void*,
                    u32*) {
  return SEND_FAILED;
}
