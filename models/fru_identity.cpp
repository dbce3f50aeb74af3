/*
 * Reads FRU serial and part numbers out of the String In diagnostic page, fetched through one SIM.
 * readStringIn fills a 2048-byte buffer and counts its valid bytes, and recordOf gives the fixed
 * offsets of the FRU's texts. Each reader copies a fixed-width field only when it lies wholly
 * within the valid bytes, and every call reads the page again.
 */
#include "fru_identity.h"

#include <cstring>
#include <vector>

#include "core/diag/debug_log.h"
#include "core/fru/fru_types.h"
#include "core/send/scsi_commands.h"
#include "status_page.h"

namespace models {
namespace {

constexpr u8 kPageStringIn = 0x1C;
constexpr u8 kPageStringStandard = 0x04;
constexpr u32 kStringInBuffer = 2048;

// The String In page through the SIM: 0x1C (0x04 when that fails) on models
// with the vendor page, 0x04 alone on the others. The valid bytes, or -1.
int readStringIn(const ModuleTraits& m, JbodRecord* jbod, int sim, std::vector<u8>& page) {
  if (jbod == nullptr || sim < 0 || sim > 1) return -1;
  page.assign(kStringInBuffer, 0);
  // rcvDiagCommand gets a local copy of the stored handle.
  DeviceHandle dh = jbod->sim[sim].devHandle;
  for (u8 code : {kPageStringIn, kPageStringStandard}) {
    if (code == kPageStringIn && !m.extCtrlPage) continue;
    // Zeroed before each try, so a failed 0x1C read leaves nothing behind for the 0x04 read.
    std::fill(page.begin(), page.end(), 0);
    u32 alloc = kStringInBuffer;
    if (rcvDiagCommand(&dh, code, page.data(), &alloc) == SEND_OK)
      return static_cast<int>(clearBeyondPage(page.data(), kStringInBuffer, alloc));
  }
  return -1;
}

// The record holding the FRU's texts, or null when the FRU has none.
const string_in::FruTexts* recordOf(const ModuleTraits& m, int type, int index, const char** label) {
  switch (type) {
    case FRU_SES:
      *label = "mid plane";
      return &string_in::kMidplane;
    case FRU_SIM:
      *label = "SIM";
      return index == 0 ? &string_in::kSim0 : index == 1 ? &string_in::kSim1 : nullptr;
    case FRU_PS:
      if (m.moduleRecords == ModuleRecordTarget::Fans2And3) return nullptr;
      *label = "FAN";
      return index == 0 ? &string_in::kModule0
                        : index == 1 || index == 2 ? &string_in::kModule1 : nullptr;
    case FRU_FAN:
      if (m.moduleRecords != ModuleRecordTarget::Fans2And3) return nullptr;
      *label = "FAN";
      return index == 2 ? &string_in::kModule0 : index == 3 ? &string_in::kModule1 : nullptr;
    default: return nullptr;
  }
}

}  // namespace

int fruSerialNo(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index, char* out) {
  std::vector<u8> page;
  int valid = readStringIn(m, jbod, sim, page);
  // The -1 that readStringIn gives for a null jbod or a bad sim is tested first, so the state is
  // read only for a valid SIM.
  if (valid < 0 || jbod->sim[sim].state != SIM_PRESENT) return -1;
  const char* label = "";
  const string_in::FruTexts* rec = recordOf(m, type, index, &label);
  // The field must end within the valid bytes; out gets exactly kSerialField bytes, with no
  // terminator added.
  if (rec == nullptr || rec->serial + string_in::kSerialField > valid) return -1;
  const char* text = reinterpret_cast<const char*>(page.data() + rec->serial);
  if (type == FRU_SES) debugLog(3, "%s: %.20s\n", label, text);
  else debugLog(3, "%s %d: %.20s\n", label, index, text);
  std::memcpy(out, text, string_in::kSerialField);
  return 0;
}

int fruPartNo(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int, char* out) {
  std::vector<u8> page;
  int valid = readStringIn(m, jbod, sim, page);
  if (valid < 0 || jbod->sim[sim].state != SIM_PRESENT) return -1;
  // Only the midplane has a part number; kPartField bytes are copied, though the log shows at most
  // 15.
  if (type != FRU_SES || string_in::kMidplane.part + string_in::kPartField > valid) return -1;
  const char* text = reinterpret_cast<const char*>(page.data() + string_in::kMidplane.part);
  debugLog(3, "part_no: %.15s\n", text);
  std::memcpy(out, text, string_in::kPartField);
  return 0;
}

}  // namespace models
