// Two enclosures that report one serial, as the dialog program meets them:
// its start-up and every refresh write the core's warning on standard
// error, and the tree shows one JBOD, the enclosure met first, with its own
// SIMs (SIM 0 at plvA's SAS address). Its own process: the core runs once,
// over this rig.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/discovery/startup.h"
#include "emulated_rig.h"
#include "gui/jbod_tree.h"

namespace kiv::gui {
namespace {

class TwinSerialRig : public test::CoreOnRig {
 protected:
  static void SetUpTestSuite() {
    testing::internal::CaptureStderr();
    startCore("tests/rigs/twin_serial.json");
    startWarnings_ = testing::internal::GetCapturedStderr();
  }
  static constexpr const char* kWarning =
      "Warning: 2 enclosures report the serial PLVTWIN0001. JBOD0 is the one with logical identifier "
      "500a0b8c44a0a000; the SIMs of the other are left out until each enclosure has a serial of its own.\n";
  static inline std::string startWarnings_;
};

TEST_F(TwinSerialRig, StartAndRefreshWarnAndTheTreeShowsTheEnclosureMetFirst) {
  EXPECT_NE(startWarnings_.find(kWarning), std::string::npos) << startWarnings_;
  testing::internal::CaptureStderr();
  rescanSES();
  std::string refreshWarnings = testing::internal::GetCapturedStderr();
  EXPECT_NE(refreshWarnings.find(kWarning), std::string::npos) << refreshWarnings;
  std::vector<TreeNode> nodes = buildJbodNodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].text, "left-rack");
  EXPECT_EQ(nodes[0].sims.size(), 2u);
  EXPECT_NE(simDetailText(0, 0).find("\tSAS Address: 50:0A:0B:8C:44:A0:A0:3E\n"), std::string::npos)
      << simDetailText(0, 0);
}

}  // namespace
}  // namespace kiv::gui
