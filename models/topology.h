// SAS topology: each SIM finds what lies upstream of it, a host adapter port
// (the SIM becomes a root) or a downstream port of another SIM (the two are
// linked as parent and child). Links live in the SIMs' status blocks.
#pragma once
#include "model_traits.h"
#include "core/discovery/product.h"
#include "core/discovery/registry.h"

namespace models {

// Whether the SIM was read and sees its enclosure: a SIM the topology pass
// places in the tree. Links in the status block of any other SIM are from an
// earlier pass.
bool seesEnclosure(JbodRecord* jbod, int sim);
// Links `child` below a free downstream port of this SIM cabled to an
// expander with the child's address. A SIM is never its own child, and a
// child that is already above this SIM is refused (no cycles).
TopologyNode attachChild(const ModuleTraits& m, JbodRecord* jbod, int sim, TopologyNode child,
                         const u32 sasAddress[2]);
void findHostPort(const ModuleTraits& m, JbodRecord* jbod, int sim);
TopologyNode getParent(JbodRecord* jbod, int sim);
TopologyNode getChildAt(const ModuleTraits& m, JbodRecord* jbod, int sim, int child);

}  // namespace models
