// The model status decoders over any bytes: the first byte picks the model,
// the second which page the rest is (enclosure status, additional element
// status or PHY status), as a SIM might send it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "core/diag/debug_log.h"
#include "model_traits.h"
#include "status_block.h"
#include "status_page.h"
#include "status_read.h"

using namespace models;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_debug_level = 9;  // the page dumps run too
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size - 2 > kPageBuffer) return 0;
  const ModuleTraits& m = *kAllModules[data[0] % std::size(kAllModules)];
  const u32 received = static_cast<u32>(size - 2);
  // The buffer as the reader holds it: kPageBuffer bytes, the answer first.
  std::vector<u8> page(kPageBuffer, 0);
  std::memcpy(page.data(), data + 2, received);
  auto block = std::make_unique<SesStatusBlock>();
  switch (data[1] % 3) {
    case 0: {
      u32 valid = clearBeyondPage(page.data(), kPageBuffer, received);
      dumpStatusPage(m, page.data(), static_cast<int>(valid));
      answeringSim(m, page.data());
      decodeStatusPage(m, page.data(), block.get());
      break;
    }
    case 1: {
      u32 valid = clearBeyondPage(page.data(), kPageBuffer, received);
      decodeAdditionalStatus(m, page.data(), valid, block.get());
      break;
    }
    default:
      decodeLinkSpeeds(m, page.data(), received, block.get());
      break;
  }
  std::fflush(stdout);
  return 0;
}
