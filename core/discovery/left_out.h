// Devices that a handle scan or a discovery pass found but had no table room
// for. The handle scan counts its ports and PhysicalDrives afresh, the pass
// its enclosure SIMs and disk paths; the pass ends with one warning on
// standard error naming how many of each were left out and why.
#pragma once

struct LeftOutDevices {
  int ports;           // SCSI ports past the OS handle table
  int physicalDrives;  // PhysicalDrives past the OS handle table
  int sims;            // SIMs of enclosures past the enclosure list
  int diskPaths;       // disk paths past the disk table
};
extern LeftOutDevices g_left_out;

// How many devices the last scan and pass left out, in all.
int devicesLeftOut();
// The warning of the pass, when it left anything out.
void warnDevicesLeftOut();
