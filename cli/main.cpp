// kiv_cli. With KIV_RIG set, the enclosure emulator stands in for the host's devices.
#include "cli.h"
#include "emulator.h"
#include "standard_output.h"

int main(int argc, char** argv) {
  if (!kiv::platform::openClosedStandardDescriptors("kiv_cli")) return CLI_FILE_OPEN;
  kiv::emu::registerEmulator();
  return kiv::platform::statusAfterOutput(cliMain(argc, argv), "kiv_cli", CLI_FILE_WRITE);
}
