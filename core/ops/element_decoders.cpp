// SES status element decoders: FruStatus of device, controller, cooling and
// power-supply elements, SensorStatus of temperature and voltage sensors.
#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"

namespace {

// SES element status codes.
constexpr u32 ELEMENT_CRITICAL = 2;
constexpr u32 ELEMENT_NONCRITICAL = 3;
constexpr u32 ELEMENT_NOT_INSTALLED = 5;
constexpr u32 ELEMENT_NOT_AVAILABLE = 7;

constexpr u32 kAcFail = 1u << 25;
// Temperature sensor flags (byte 3).
constexpr u32 kOverTempFail = 1u << 27;
constexpr u32 kOverTempWarn = 1u << 26;
constexpr u32 kUnderTempFail = 1u << 25;
constexpr u32 kUnderTempWarn = 1u << 24;
// Voltage sensor flags (byte 1).
constexpr u32 kWarnOver = 1u << 11;
constexpr u32 kWarnUnder = 1u << 10;
constexpr u32 kCritOver = 1u << 9;
constexpr u32 kCritUnder = 1u << 8;

u32 statusCode(u32 word) { return word & 0x0F; }

// The FruStatus of a code that has one of its own; -1 for any other code.
int codeStatus(u32 code) {
  switch (code) {
    case ELEMENT_NOT_INSTALLED: return STATUS_UNINSTALLED;
    case ELEMENT_CRITICAL: return STATUS_CRITICAL;
    case ELEMENT_NONCRITICAL: return STATUS_WARNING;
    case ELEMENT_NOT_AVAILABLE: return STATUS_FAILED;
    default: return -1;
  }
}

struct SensorFlags {
  u32 overFail, underFail, overWarn, underWarn;
};

u8 sensorStatus(u32 word, const SensorFlags& f) {
  u8 status = SENSOR_NONE;
  if (statusCode(word) == ELEMENT_CRITICAL) {
    if (word & f.overFail) status |= SENSOR_OVER_FAIL;
    if (word & f.underFail) status |= SENSOR_UNDER_FAIL;
  } else if (statusCode(word) == ELEMENT_NONCRITICAL) {
    if (word & f.overWarn) status |= SENSOR_OVER_WARN;
    if (word & f.underWarn) status |= SENSOR_UNDER_WARN;
  }
  return status;
}

}  // namespace

int elementStatusToFruStatus(const u32* element) {
  int status = codeStatus(statusCode(*element));
  return status < 0 ? static_cast<int>(STATUS_NORMAL) : status;
}

int simElementStatus(const u32* element) { return elementStatusToFruStatus(element); }

int fanElementStatus(const u32* element) { return elementStatusToFruStatus(element); }

int psElementStatus(const u32* element) {
  int status = codeStatus(statusCode(*element));
  if (status >= 0) return status;
  return (*element & kAcFail) ? STATUS_FAILED : STATUS_NORMAL;
}

u8 tempSensorStatus(const u32* element) {
  return sensorStatus(*element, {kOverTempFail, kUnderTempFail, kOverTempWarn, kUnderTempWarn});
}

u8 voltSensorStatus(const u32* element) {
  return sensorStatus(*element, {kCritOver, kCritUnder, kWarnOver, kWarnUnder});
}
