// What the firmware windows need without a window: the SIM a transfer
// addresses for a SIM window's tree node, and the texts of their results.
#pragma once
#include <cstdint>
#include <string>

#include "core/api/arg_parsers.h"

namespace kiv::gui {

// The SIM window's node word: JBOD << 16 | FRU index << 8 | FRU type.
constexpr uint32_t firmwareTargetCode(int jbod, int index, int type) {
  return uint32_t(jbod) << 16 | uint32_t(index) << 8 | uint32_t(type);
}

// The one-item target of a transfer for a node: the selected SIM when the
// enclosure's SIM mask holds it, whatever the JBOD; otherwise SIM 0 when the
// mask holds it, else SIM 1.
FruSpec firmwareTarget(uint32_t code, int simMask);

enum class FirmwareKind { Download, Update };
// The message box after a failed transfer.
std::string firmwareFailureText(FirmwareKind kind, int result);

}  // namespace kiv::gui
