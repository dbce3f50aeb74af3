/*
 * Builds a fixed table of enclosure models and answers lookups on it. Each model pairs a key with
 * its vendor and product text, a four-character field and one of four element lists; models of the
 * same family share a list. allModels builds the table once, on its first call, and it then lives
 * until the program ends, so pointers from findModel stay valid throughout. findModel and
 * elementCount each scan linearly and return nullptr or 0 when nothing matches.
 */
#include "models.h"

namespace kiv::emu {
namespace {

// Element lists of the model families, in the order their SIMs list them.
std::vector<ElementTypeDef> largeJbod() {  // 60 bays
  // These counts bound element indices elsewhere: setEnabled in maintenance.cpp refuses a slot at
  // or above elementCount(model, ELEMENT_DEVICE_SLOT), which is 60 here, so plv and zas slots run
  // 0..59.
  return {{ELEMENT_DEVICE_SLOT, 60, "Disk Slot"},      {ELEMENT_POWER_SUPPLY, 2, "Power Supply"},
          {ELEMENT_COOLING, 10, "Cooling Fan"},        {ELEMENT_TEMPERATURE, 12, "Temperature"},
          {ELEMENT_ESC_ELECTRONICS, 2, "SIM"},         {ELEMENT_ENCLOSURE, 1, "Enclosure"},
          {ELEMENT_VOLTAGE, 9, "Voltage"},             {ELEMENT_SAS_CONNECTOR, 64, "SAS Connector"},
          {ELEMENT_SAS_EXPANDER, 3, "SAS Expander"}};
}

// Only slots, SIMs and connectors are listed, so elementCount returns 0 for a power supply, fan,
// temperature or voltage type on plv_isim.
std::vector<ElementTypeDef> integratedSim() {  // 24 bays, SIMs in the host
  return {{ELEMENT_DEVICE_SLOT, 24, "Disk Slot"},
          {ELEMENT_ESC_ELECTRONICS, 2, "ISIM"},
          {ELEMENT_SAS_CONNECTOR, 24, "SAS Connector"}};
}

std::vector<ElementTypeDef> storageJbod() {  // 24 bays
  return {{ELEMENT_DEVICE_SLOT, 24, "Disk Slot"},      {ELEMENT_POWER_SUPPLY, 2, "Power Supply"},
          {ELEMENT_COOLING, 4, "Cooling Fan"},         {ELEMENT_TEMPERATURE, 8, "Temperature"},
          {ELEMENT_ESC_ELECTRONICS, 2, "SIM"},         {ELEMENT_ENCLOSURE, 1, "Enclosure"},
          {ELEMENT_VOLTAGE, 10, "Voltage"},            {ELEMENT_SAS_CONNECTOR, 30, "SAS Connector"},
          {ELEMENT_SAS_EXPANDER, 2, "SAS Expander"}};
}

// Only this list has an audible alarm element; every other model's elementCount for that type is
// 0.
std::vector<ElementTypeDef> smallJbod() {  // 12 bays
  return {{ELEMENT_DEVICE_SLOT, 12, "Disk Slot"},      {ELEMENT_POWER_SUPPLY, 2, "Power Supply"},
          {ELEMENT_COOLING, 4, "Cooling Fan"},         {ELEMENT_TEMPERATURE, 8, "Temperature"},
          {ELEMENT_AUDIBLE_ALARM, 2, "Alarm"},         {ELEMENT_ESC_ELECTRONICS, 2, "SIM"},
          {ELEMENT_ENCLOSURE, 1, "Enclosure"},         {ELEMENT_VOLTAGE, 10, "Voltage"},
          {ELEMENT_SAS_CONNECTOR, 3, "SAS Connector"}};
}

}  // namespace

// The table is a function-local static, built once even with concurrent first calls. Several keys
// share one element list, for example plv and zas.
const std::vector<ModelInfo>& allModels() {
  static const std::vector<ModelInfo> models = {
      {"plv", "NORVIK", "PLV SIM", "PLV ", largeJbod()},
      {"plv_isim", "NORVIK", "PLV ISIM", "PLVI", integratedSim()},
      {"zas", "NORVIK", "ZAS SIM", "ZAS ", largeJbod()},
      {"marlo", "ZOL", "Storage Marlo", "    ", storageJbod(), 128},
      {"yol", "ZOL", "Storage Yol", "    ", storageJbod()},
      {"osric", "ZOL", "Storage Osric", "    ", storageJbod(), 128},
      {"brisa", "ZOL", "Brisa", "    ", smallJbod(), 48, 95, 2},
      {"tavin", "ZOL", "Bravonetix Tavin", "    ", smallJbod(), 48, 95, 2},
      {"tavin_1", "ZOL", "Storage Tavin", "    ", smallJbod(), 48, 95, 2},
  };
  return models;
}

// Matches the key exactly, case included, and returns the first match; an unknown key gives
// nullptr.
const ModelInfo* findModel(const std::string& key) {
  for (const auto& m : allModels())
    if (key == m.key) return &m;
  return nullptr;
}

// Returns the count of the first entry of that type. An absent type gives 0, the same answer as a
// listed type whose count is 0.
int elementCount(const ModelInfo& m, u8 type) {
  for (const auto& e : m.elements)
    if (e.type == type) return e.count;
  return 0;
}

}  // namespace kiv::emu
