// kiv_cli. With KIV_RIG set, the enclosure emulator stands in for the host's devices.
#include "cli.h"
#include "emulator.h"

int main(int argc, char** argv) {
  kiv::emu::registerEmulator();
  return cliMain(argc, argv);
}
