// The rig loader over any text: a rig, or a RigError naming the place;
// nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emu/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    kiv::emu::parseRig(text, "fuzz.json");
  } catch (const kiv::emu::RigError&) {
  }
  return 0;
}
