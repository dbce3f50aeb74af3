// Sensor and SAS connector records of a model's status block, as the record
// slots hand them out (the slots return them as u16* and u32* words).
#pragma once
#include "kiv_types.h"

// A temperature sensor: element byte 2 is degrees Celsius plus 20.
struct alignas(2) TemperatureRecord {
  u8 sensorStatus;  // SensorStatus
  u8 reading;
};

// A voltage sensor: element bytes 2..3, a signed big-endian count of 10 mV
// (a negative rail reads below zero).
struct alignas(4) VoltageRecord {
  u8 sensorStatus;  // SensorStatus
  u8 reserved;
  s16 reading;
};

// A SAS connector element.
struct alignas(4) SasConnectorRecord {
  u8 status;        // FruStatus
  u8 identAndType;  // bit 0 IDENT, bits 1..7 connector type
  u8 physicalLink;
  u8 failBits;      // bit 1 FAIL
};

static_assert(sizeof(TemperatureRecord) == 2 && sizeof(VoltageRecord) == 4 &&
              sizeof(SasConnectorRecord) == 4);

// Sensor groups of getTemperatureRecord and getVoltageRecord.
constexpr int SENSOR_GROUP_SIM0 = 0;
constexpr int SENSOR_GROUP_SIM1 = 1;
constexpr int SENSOR_GROUP_ENCLOSURE = 2;
