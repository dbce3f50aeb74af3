// The vendor PHY status page (0x1D, or 0x14 on the smaller models): PHY
// count, counters per PHY, four 32-bit error counters per PHY, then one
// link-speed byte per PHY. PHY i serves device slot i. Each SIM's expander
// reports its own counters.
#include "bytes.h"
#include "enclosure_state.h"
#include "ses_elements.h"
#include "ses_pages.h"

namespace kiv::emu {
namespace {
constexpr size_t COUNTERS_PER_PHY = 4;  // invalid dwords, disparity, loss of sync, reset problems
}

std::vector<u8> phyStatusPage(SesPageContext& s, u8 pageCode, u8 phyCount) {
  size_t speedsAt = 8 + 4 * phyCount * COUNTERS_PER_PHY;
  std::vector<u8> p(speedsAt + phyCount);
  p[0] = pageCode;
  p[4] = phyCount;
  p[5] = u8(COUNTERS_PER_PHY);
  const auto& counters = simPhyCounters(s, s.simIndex);
  for (size_t phy = 0; phy < phyCount && phy < counters.size(); ++phy) {
    const auto& list = counters[phy];
    for (size_t c = 0; c < COUNTERS_PER_PHY && list.is_array() && c < list.size(); ++c)
      putBe32(&p[8 + 4 * (phy * COUNTERS_PER_PHY + c)], list[c].get<u32>());
  }
  int slots = elementCount(*s.enclosure.model, ELEMENT_DEVICE_SLOT);
  for (int i = 0; i < slots && i < phyCount; ++i) {
    if (!diskInSlot(s, i)) continue;
    p[speedsAt + size_t(i)] = u8(elementState(s, "slots", i).value("linkSpeed", 3) & 0x03);
  }
  finishSesPage(p);
  return p;
}

}  // namespace kiv::emu
