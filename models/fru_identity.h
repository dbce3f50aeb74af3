// Serial and part numbers of an enclosure's FRUs, read afresh from the
// String In page through the asking SIM.
#pragma once
#include "model_traits.h"
#include "core/discovery/registry.h"

namespace models {

// The 20-byte serial number of the FRU's String In record, copied as it
// stands (no terminator added): the midplane, a SIM, or a power-supply
// module (modules that carry them on fans: fans 2 and 3). 0, or -1 when the
// page cannot be read, the SIM is not present or the FRU has no record.
int fruSerialNo(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index, char* out);
// The 15-byte part number of the midplane; 0 or -1 as above.
int fruPartNo(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index, char* out);

}  // namespace models
