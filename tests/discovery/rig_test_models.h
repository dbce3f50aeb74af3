// Test model rows for the emulated rigs: plv recognised by its product code,
// yol by its name; both keep the firmware revision where extended-control
// models do.
#pragma once
#include <cstring>

#include "tests/core/core_fixture.h"

namespace coretest {

inline bool extendedControl() { return true; }

inline void plvTestInit(ProductDesc* row) {
  testModelInit(row);
  row->isExtCtrlPageSupported = extendedControl;
  std::memcpy(row->product_identifier, "PLV ", 4);
}

inline void yolTestInit(ProductDesc* row) {
  testModelInit(row);
  row->isExtCtrlPageSupported = extendedControl;
  std::strcpy(row->product_name, "Storage Yol");
  row->product_name_length = 11;
  std::memset(row->product_identifier, ' ', 4);
}

}  // namespace coretest
