#include "jni/library.h"

#include <mutex>

#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"
#include "emulator.h"
#include "standard_output.h"

namespace kivjni {

std::recursive_mutex& libraryLock() {
  static std::recursive_mutex lock;  // made at the first call, not at load
  return lock;
}

void enterLibrary() {
  static std::once_flag backendChosen;
  std::call_once(backendChosen, [] {
    // Before the library opens any file: none may take a closed standard
    // descriptor's number (a failure to do so leaves them as they are).
    kiv::platform::openClosedStandardDescriptors("kiv");
    kiv::emu::registerEmulator();
    g_traceSingleBoardPieces = true;
  });
}

Jbod jbodAt(jshort jbod) {
  if (jbod < 0 || jbod >= g_jbod_count || !g_jbod[jbod]) return {};
  const ProductDesc* row = productRow(g_jbod[jbod]);
  if (!row) return {};
  return {g_jbod[jbod], row};
}

bool validSim(jshort sim) { return sim == 0 || sim == 1; }

bool isFruType(jshort type) { return type >= FRU_SES && type <= FRU_PS; }

Jbod simViewOf(jshort jbod, jshort sim) { return validSim(sim) ? jbodAt(jbod) : Jbod{}; }

bool validType(const Jbod& j, jshort type) {
  return j && type >= 0 && static_cast<u32>(type) < j.row->fru_type_count;
}

bool validFru(const Jbod& j, jshort type, jshort index) {
  return validType(j, type) && j.row->getFruCount && index >= 0 &&
         index < j.row->getFruCount(type);
}

bool validFruOf(const Jbod& j, jshort sim, jshort type, jshort index) {
  return validSim(sim) && validFru(j, type, index);
}

bool validItem(const Jbod& j, jshort type, jshort item) {
  return validType(j, type) && j.row->getFruDataCount && item >= 0 &&
         item < j.row->getFruDataCount(type);
}

}  // namespace kivjni
