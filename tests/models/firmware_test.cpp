// The firmware slots of every module over scripted devices: the size field
// of a read-back header, the SIM piece with its refusal, and the kinds that
// have no firmware.
#include <gtest/gtest.h>

#include "core/fru/fru_types.h"
#include "models/firmware.h"
#include "models/model_traits.h"

namespace {

using namespace models;

// 00 10 00 00 at the size field is 4096 in every module's layout.
TEST(FirmwareHeader, SizeFieldPerModule) {
  for (const ModuleTraits* m : kAllModules) {
    SCOPED_TRACE(m->module);
    const FirmwareTraits& fw = m->firmware;
    u8 header[128] = {};
    header[fw.sizeAt + 1] = 0x10;
    header[fw.sizeAt + 3] = 0x7F;  // beyond a 3-byte field
    s64 expected = fw.sizeBytes == 3 ? 4096 : 0x7F001000;
    EXPECT_EQ(imageSizeOfHeader(fw, header, u32(fw.headerSize)), expected);
    EXPECT_EQ(imageSizeOfHeader(fw, header, u32(fw.headerSize - 1)), -1) << "a header cut short";
  }
  EXPECT_EQ(kWrn.firmware.headerSize, 64);
  EXPECT_EQ(kWrn.firmware.sizeAt, 44);
  EXPECT_EQ(kPlv.firmware.headerSize, 128);
  EXPECT_EQ(kPlv.firmware.sizeAt, 56);
}

TEST(FirmwareSlots, KindsWithoutFirmwareSendNothing) {
  JbodRecord jbod{};
  u8 piece[16] = {};
  for (const ModuleTraits* m : kAllModules) {
    SCOPED_TRACE(m->module);
    EXPECT_EQ(sendImage(*m, &jbod, 0, FRU_FAN, 0, piece, 16, 0, 16), IMAGE_NOT_SERVED);
    EXPECT_EQ(sendFinalImage(*m, &jbod, 0, FRU_PS, 0), IMAGE_NOT_SERVED);
    EXPECT_EQ(rcvImage(*m, &jbod, 0, FRU_DISK, 0, piece, 16, 0), 0);
    EXPECT_EQ(rcvImageSize(*m, &jbod, 0, FRU_DISK, 0), 0);
    // Pieces READ BUFFER cannot carry are never asked for.
    EXPECT_EQ(rcvImage(*m, &jbod, 0, FRU_SIM, 0, piece, 16, 0x1000000), 0);
  }
}

}  // namespace
