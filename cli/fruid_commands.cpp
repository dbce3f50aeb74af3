// dumpFruData and checkFruData: the FRU-id records of an extended-control
// enclosure, read through one named SIM.
#include <cstdio>

#include "cli.h"
#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/fruid/fruid.h"

namespace {

// The named SIM after discovery, on a model with the FRU-id records: CLI_OK,
// or the message and result.
int openFruIdSim(int jbod, int sim) {
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  if (int r = checkNamedSim(jbod, sim); r != CLI_OK) return r;
  if (!cli_isExtCtrlPageSupported(jbod)) {
    std::printf("This JBOD doesn't support ZOL FRU\n");
    return CLI_METHOD_NOT_SUPPORTED;
  }
  return CLI_OK;
}

}  // namespace

// One file per flagged record, named from argv[3] (else the SIM text); a
// failed dump is the core's -1.
int main_dump_fru_data(int argc, char** argv) {
  int jbod, sim;
  if ((argc != 3 && argc != 4) || !parseOneSim(argv[2], jbod, sim)) return CLI_BAD_ARGS;
  if (int r = openFruIdSim(jbod, sim); r != CLI_OK) return r;
  int result = dumpFruIdData(cli_getSimDeviceHandle(jbod, sim), argc == 4 ? argv[3] : argv[2]);
  closeSES();
  return result;
}

int main_check_fru_data(int argc, char** argv) {
  int jbod, sim;
  if (argc != 3 || !parseOneSim(argv[2], jbod, sim)) return CLI_BAD_ARGS;
  if (int r = openFruIdSim(jbod, sim); r != CLI_OK) return r;
  int result = checkFruIdData(cli_getSimDeviceHandle(jbod, sim));
  closeSES();
  return result;
}
