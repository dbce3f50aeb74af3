// SES status element decoders: FruStatus of device, controller, cooling and
// power-supply elements, SensorStatus of temperature and voltage sensors.
#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"

namespace {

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

// FruStatus by element status code. Unrecoverable is worse than critical:
// it takes the failed level, as not available does. A code the element
// cannot or may not tell (unknown, reserved) is no sign of health.
constexpr int kStatusOfCode[16] = {
    STATUS_NORMAL,         // 0 unsupported
    STATUS_NORMAL,         // 1 OK
    STATUS_CRITICAL,       // 2 critical
    STATUS_WARNING,        // 3 noncritical
    STATUS_FAILED,         // 4 unrecoverable
    STATUS_UNINSTALLED,    // 5 not installed
    STATUS_WARNING,        // 6 unknown
    STATUS_FAILED,         // 7 not available
    STATUS_ACCESS_DENIED,  // 8 no access allowed
    // 9..15 reserved
    STATUS_WARNING, STATUS_WARNING, STATUS_WARNING, STATUS_WARNING, STATUS_WARNING, STATUS_WARNING,
    STATUS_WARNING,
};

u32 statusCode(u32 word) { return word & 0x0F; }

struct SensorFlags {
  u32 overFail, underFail, overWarn, underWarn;
};

u8 sensorStatus(u32 word, const SensorFlags& f) {
  u8 status = SENSOR_NONE;
  if (statusCode(word) == ELEMENT_CODE_CRITICAL) {
    if (word & f.overFail) status |= SENSOR_OVER_FAIL;
    if (word & f.underFail) status |= SENSOR_UNDER_FAIL;
  } else if (statusCode(word) == ELEMENT_CODE_NONCRITICAL) {
    if (word & f.overWarn) status |= SENSOR_OVER_WARN;
    if (word & f.underWarn) status |= SENSOR_UNDER_WARN;
  }
  return status;
}

}  // namespace

int elementCodeStatus(u32 code) { return kStatusOfCode[statusCode(code)]; }

int elementStatusToFruStatus(const u32* element) { return elementCodeStatus(statusCode(*element)); }

int simElementStatus(const u32* element) { return elementStatusToFruStatus(element); }

int fanElementStatus(const u32* element) { return elementStatusToFruStatus(element); }

int psElementStatus(const u32* element) {
  int status = elementStatusToFruStatus(element);
  return status == STATUS_NORMAL && (*element & kAcFail) ? static_cast<int>(STATUS_FAILED) : status;
}

u8 tempSensorStatus(const u32* element) {
  return sensorStatus(*element, {kOverTempFail, kUnderTempFail, kOverTempWarn, kUnderTempWarn});
}

u8 voltSensorStatus(const u32* element) {
  return sensorStatus(*element, {kCritOver, kCritUnder, kWarnOver, kWarnUnder});
}
