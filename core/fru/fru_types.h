// FRU kinds and statuses shared by the core, the model drivers and the
// front ends.
#pragma once

enum FruType : int {
  FRU_SES = 0,  // the enclosure (midplane)
  FRU_SIM = 1,
  FRU_DISK = 2,
  FRU_FAN = 3,
  FRU_PS = 4,
};

enum FruStatus : int {
  STATUS_NORMAL = 0,
  STATUS_UNINSTALLED = 1,
  STATUS_WARNING = 2,
  STATUS_FAILED = 3,
  STATUS_CRITICAL = 4,
  STATUS_ACCESS_DENIED = 5,
};
