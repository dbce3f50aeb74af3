// FRU states read from the status block: locator LED, remove request,
// enabled state and the binding of a disk slot to a host device. A SIM
// without a block, a FRU outside the model's range or a type without the
// state reads 0 (enabled: 1 as the model's default).
#pragma once
#include "model_traits.h"
#include "core/discovery/registry.h"

namespace models {

int indicatorState(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index);
int removeState(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index);
int enableState(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index);
bool hasDiskHandle(const ModuleTraits& m, JbodRecord* jbod, int sim, int index);

}  // namespace models
