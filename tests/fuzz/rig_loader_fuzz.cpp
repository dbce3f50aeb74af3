// The rig loader over any text: a rig, or a RigError naming the place;
// nothing else may escape. A text that holds a NUL byte is no rig: the
// loader reads to the end of the text, never only to the NUL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "emu/rig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    kiv::emu::parseRig(text, "fuzz.json");
    if (text.find('\0') != std::string::npos) {
      std::fprintf(stderr, "fuzz: a text holding a NUL byte loaded\n");
      std::abort();
    }
  } catch (const kiv::emu::RigError&) {
  }
  return 0;
}
