// The enclosure models the emulator can stand in for: their identity as the
// SIMs report it and the element type list of their configuration page.
#pragma once
#include <string>
#include <vector>

#include "kiv_types.h"

namespace kiv::emu {

// SES element type codes.
enum ElementType : u8 {
  ELEMENT_DEVICE_SLOT = 0x01,
  ELEMENT_POWER_SUPPLY = 0x02,
  ELEMENT_COOLING = 0x03,
  ELEMENT_TEMPERATURE = 0x04,
  ELEMENT_AUDIBLE_ALARM = 0x06,
  ELEMENT_ESC_ELECTRONICS = 0x07,
  ELEMENT_ENCLOSURE = 0x0E,
  ELEMENT_VOLTAGE = 0x12,
  ELEMENT_SAS_EXPANDER = 0x18,
  ELEMENT_SAS_CONNECTOR = 0x19,
};

struct ElementTypeDef {
  u8 type;
  u8 count;
  const char* text;  // type descriptor text of the configuration page
};

struct ModelInfo {
  const char* key;          // the rig's "model" value
  const char* vendor;       // INQUIRY and enclosure descriptor vendor (8 chars max)
  const char* product;      // product identification (16 chars max)
  const char* productCode;  // 4 chars in the enclosure descriptor's vendor bytes; blank when the model has none
  std::vector<ElementTypeDef> elements;  // in configuration page order
  // Where the vendor-specific part of the configuration page's enclosure
  // descriptor keeps the enclosure clock (6 BCD bytes) and the peer SIM's
  // firmware revision (4 characters), as page offsets.
  u8 timeAt = 48;
  u8 peerRevisionAt = 64;
  // The wide port towards the host; the other two lead to further enclosures.
  u8 upstreamPort = 0;
};

// The model of that key, or null.
const ModelInfo* findModel(const std::string& key);
// How many elements of the type the model has; 0 when none.
int elementCount(const ModelInfo& m, u8 type);
const std::vector<ModelInfo>& allModels();

}  // namespace kiv::emu
