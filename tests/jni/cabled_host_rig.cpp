// Writes the rig of a large generated host whose SIMs are all cabled to host
// ports of their own (tests/emu/host_rig.h) to the file its argument names:
// 64 enclosures over 8 SCSI ports, no disks.
#include <fstream>

#include "tests/emu/host_rig.h"

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::ofstream out(argv[1]);
  out << kiv::emu::test::hostRig({.disksPerEnclosure = 0, .cabled = true}).dump(2) << "\n";
  out.close();
  return out ? 0 : 1;
}
