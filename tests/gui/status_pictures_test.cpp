// The pictures the dialog program chooses, without a window, for an
// enclosure whose elements report unrecoverable (4), unknown (6) and no
// access (8): none of them is the normal picture.
#include <gtest/gtest.h>

#include "core/api/api.h"
#include "core/fru/fru_types.h"
#include "emulated_rig.h"
#include "gui/fru_view.h"
#include "gui/jbod_tree.h"

namespace kiv::gui {
namespace {

class StatusCodeRig : public test::CoreOnRig {
 protected:
  static void SetUpTestSuite() { startCore("tests/gui/rigs/status-codes.json"); }
};

// The rig's enclosure element reads unrecoverable; the JBOD node shows failed.
TEST_F(StatusCodeRig, JbodNodeOfAnUnrecoverableEnclosureShowsFailed) {
  std::vector<TreeNode> nodes = buildJbodNodes();
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].image, STATUS_FAILED);
}

// Each FRU's picture in the SIM detail window, read through SIM 0.
TEST_F(StatusCodeRig, FruPicturesOfUnrecoverableUnknownAndNoAccess) {
  struct Case {
    const char* what;
    int type, index, picture;
  };
  const Case cases[] = {
      {"disk, unrecoverable", FRU_DISK, 0, STATUS_FAILED},
      {"disk, unknown", FRU_DISK, 1, STATUS_WARNING},
      {"disk, no access", FRU_DISK, 2, STATUS_FAILED},
      {"fan, unrecoverable", FRU_FAN, 0, STATUS_FAILED},
      {"fan, unknown", FRU_FAN, 1, STATUS_WARNING},
      {"fan, no access", FRU_FAN, 2, STATUS_WARNING},
      {"power supply, unrecoverable", FRU_PS, 0, STATUS_FAILED},
      {"power supply, unknown", FRU_PS, 1, STATUS_WARNING},
      {"SIM, unknown", FRU_SIM, 0, STATUS_WARNING},
      {"SIM, no access", FRU_SIM, 1, STATUS_WARNING},
      {"healthy fan", FRU_FAN, 3, STATUS_NORMAL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fruImage(c.type, cli_getFruStatus(0, 0, c.type, c.index)), c.picture) << c.what;
  }
}

}  // namespace
}  // namespace kiv::gui
