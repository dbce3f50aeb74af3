/*
 * Turns a SIM window's node word into a transfer target and builds the failure text of a transfer.
 */
#include "firmware_target.h"

#include <cstdio>

#include "core/fru/fru_types.h"
#include "core/tables/name_table.h"

namespace kiv::gui {
namespace {
constexpr int kNameFirmwareUpdate = 22, kNameFirmwareDownload = 23;
}

FruSpec firmwareTarget(uint32_t code, int simMask) {
  int jbod = int(code >> 16 & 0xFF);
  int index = int(code >> 8 & 0xFF);
  // The type byte is unused. Example: index 1 with mask 0b01 falls back to SIM 0; index 3 with
  // mask 0b10 gives SIM 1.
  int sim = index <= 1 && (simMask & (1 << index)) ? index : (simMask & 1) ? 0 : 1;
  return FruSpec{s8(jbod), s8(FRU_SIM), s8(sim), s8(sim), nullptr};
}

std::string firmwareFailureText(FirmwareKind kind, int result) {
  char text[128];
  if (kind == FirmwareKind::Download)
    std::snprintf(text, sizeof text, "\n%s failed!!! %d \n", g_name_table[kNameFirmwareDownload], result);
  else
    std::snprintf(text, sizeof text, "\n%s failed!!!\n", g_name_table[kNameFirmwareUpdate]);
  return text;
}

}  // namespace kiv::gui
