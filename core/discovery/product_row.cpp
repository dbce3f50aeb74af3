// The product row of an enclosure record. Kept apart from the defaults so
// that discovery's disk binding links without the text tables.
#include "core/fru/defaults.h"

ProductDesc* productRow(const JbodRecord* jbod) {
  if (jbod == nullptr || jbod->productIndex >= static_cast<u32>(productCount())) return nullptr;
  return &product[jbod->productIndex];
}
