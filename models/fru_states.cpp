// FRU states from the records of the status block.
#include "fru_states.h"

#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "status_read.h"

namespace models {

int indicatorState(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index) {
  switch (type) {
    case FRU_SES:
      if (const EnclosureRecord* r = sesRecord(jbod, sim)) return (r->flags >> 3) & 1;
      return 0;
    case FRU_SIM:
      if (const SimRecord* r = simRecord(jbod, sim, index)) return (r->flags >> 4) & 1;
      return 0;
    case FRU_DISK:
      if (const DiskRecord* r = diskRecord(m, jbod, sim, index))
        return (r->flags & kDiskIdent) ? 1 : 0;
      return 0;
    case FRU_PS:
      if (const PsRecord* r = psRecord(m, jbod, sim, index)) return (r->flags >> 5) & 1;
      return 0;
    default:
      return 0;
  }
}

int removeState(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index) {
  if (type != FRU_DISK) return 0;
  const DiskRecord* r = diskRecord(m, jbod, sim, index);
  return r ? r->slotBytes[kRemoveFlagsByte] & 1 : 0;
}

// A disk is enabled unless it reads uninstalled or failed (disabled); a SIM
// unless its element reads failed, which is how a SIM that was shut down
// reads through its peer.
int enableState(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index) {
  if (type == FRU_SIM)
    return simRecord(jbod, sim, index) && getFruStatusDefault(jbod, sim, FRU_SIM, index) == STATUS_FAILED ? 0 : 1;
  if (type != FRU_DISK) return 1;
  if (!diskRecord(m, jbod, sim, index)) return 0;
  int status = getFruStatusDefault(jbod, sim, FRU_DISK, index);
  return status == STATUS_UNINSTALLED || status == STATUS_FAILED ? 0 : 1;
}

bool hasDiskHandle(const ModuleTraits& m, JbodRecord* jbod, int sim, int index) {
  const DiskRecord* r = diskRecord(m, jbod, sim, index);
  return r && (r->flags & DISK_BOUND);
}

}  // namespace models
