// The page printers over any bytes: the first byte picks the printer (and,
// for the element runs, the count), the rest is the page as it arrived.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "core/diag/debug_log.h"
#include "core/diag/page_dump.h"

namespace {

using PagePrinter = void (*)(int, const u8*, int);
using RunPrinter = void (*)(int, const u8*, int, int);

constexpr PagePrinter kPagePrinters[] = {
    dumpConfigurationPage,   dumpAdditionalElementStatusPage, dumpDownloadMicrocodeStatusPage,
    dumpReadBufferLogData,   dumpPhyStatusPage,               dumpStringInPage,
};
constexpr RunPrinter kRunPrinters[] = {
    dumpDeviceElementStatus,     dumpPowerSupplyStatus,  dumpCoolingStatus,
    dumpTemperatureSensorStatus, dumpEnclosureServicesStatus, dumpVoltageSensorStatus,
    dumpAlarmStatus,             dumpEnclosureStatus,    dumpSasConnectorStatus,
    dumpSasExpanderStatus,       dumpSasPhyDescriptors,  dumpFcPortDescriptors,
};
constexpr size_t kPrinters = std::size(kPagePrinters) + std::size(kRunPrinters);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_debug_level = 9;  // every printer prints
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t pick = data[0] % kPrinters;
  int count = data[1];  // what a descriptor would claim: may exceed what arrived
  // A heap copy of exactly the bytes that arrived, so a read past them is caught.
  std::vector<u8> page(data + 2, data + size);
  const int received = static_cast<int>(page.size());
  if (pick < std::size(kPagePrinters))
    kPagePrinters[pick](0, page.data(), received);
  else
    kRunPrinters[pick - std::size(kPagePrinters)](0, page.data(), count, received);
  std::fflush(stdout);
  return 0;
}
