// The FRU-id page of every model that has one: a pointer per possible
// element, flagged records for the enclosure, the SIMs and the power
// supplies, their CRCs as zlib computes them, and the system part number
// inside the enclosure's record.
#include <zlib.h>

#include <algorithm>

#include "bytes.h"
#include "emu_fixture.h"
#include "fruid_pages.h"
#include "models.h"

namespace kiv::emu::test {
namespace {

// A span of one record's data, which starts after the record's 4-byte header: CRC-32 over `length`
// bytes from `start`, stored big-endian as 32 bits at `crcAt`.
struct Region {
  size_t start, length, crcAt;
};

// The CRC regions of each record kind.
std::vector<Region> regionsOf(u8 type) {
  // The flagged kinds share this whole-record region, and ESC electronics adds a short one before
  // it. Any other kind gets an empty list, so the test expects its record to be unflagged.
  const Region record{1471, 572, 2044};
  if (type == ELEMENT_ESC_ELECTRONICS) return {{1459, 7, 1467}, record};
  if (type == ELEMENT_ENCLOSURE || type == ELEMENT_POWER_SUPPLY) return {record};
  return {};
}

class FruIdPage : public EmuTest {
 protected:
  void SetUp() override { installSourceRig("rigs/all-models.json"); }
  // Reads page 0x00 with an allocation of 512 and looks for `code` anywhere from byte 4 on, past
  // the page's header.
  bool hasPage(const std::string& sim, u8 code) {
    std::vector<u8> p = ask(sim, rcvDiagCdb(0x00, 512));
    return std::find(p.begin() + 4, p.end(), code) != p.end();
  }
};

TEST_F(FruIdPage, FlaggedRecordsCarryCrcsAsZlibComputesThem) {
  int checked = 0;
  for (const Target& t : emu_->targets()) {
    // Only SIM targets that list page 0x10 are checked, so models without the page are skipped
    // here.
    if (!t.sim || !hasPage(t.id, 0x10)) continue;
    std::vector<u8> page = ask(t.id, rcvDiagCdb(0x10, 0xFFFF), 0xFFFF);
    ASSERT_GE(page.size(), 8u);
    ASSERT_EQ(page[0], 0x10);
    // The length in bytes 2-3 excludes the 4-byte header. For example, a length of 0x0FFC means a
    // 4096-byte page.
    ASSERT_EQ(getBe16(&page[2]) + 4u, page.size()) << t.id;
    // The pointer table starts at byte 8, with one 2-byte pointer per possible element, in the
    // order of the model's element list.
    size_t entry = 8;
    for (const auto& el : t.enclosure->model->elements) {
      for (int i = 0; i < el.count; ++i, entry += 2) {
        ASSERT_LE(entry + 2, page.size());
        size_t at = getBe16(&page[entry]);
        // A pointer must leave room for at least the record's 4-byte header before the data length
        // is read from it.
        ASSERT_LE(at + 4, page.size()) << t.id << " type " << int(el.type) << " #" << i;
        const u8* rec = &page[at];
        size_t length = getBe16(&rec[2]);
        ASSERT_LE(at + 4 + length, page.size());
        std::vector<Region> regions = regionsOf(el.type);
        // Bit 0 of the record's first byte flags that it carries CRCs. It must be set exactly when
        // regionsOf gives this type regions.
        EXPECT_EQ(rec[0] & 1, regions.empty() ? 0 : 1) << t.id << " type " << int(el.type) << " #" << i;
        if (regions.empty()) continue;
        ASSERT_EQ(length, kFruIdData);
        const u8* data = rec + 4;
        // crc32 seeded with 0 is zlib's plain CRC-32 of the region, and it is compared with the
        // big-endian value stored at crcAt.
        for (const Region& r : regions)
          EXPECT_EQ(getBe32(&data[r.crcAt]), u32(::crc32(0L, data + r.start, uInt(r.length))))
              << t.id << " type " << int(el.type) << " #" << i << " region at " << r.start;
        if (el.type == ELEMENT_ENCLOSURE) {
          // The expected part number is the third fruIds entry of the enclosure's initial state.
          // The fixed-size field holds it followed by NUL padding up to kSystemPartNoLen.
          std::string pn = t.enclosure->initialState["fruIds"][2]["partNumber"];
          std::string field(reinterpret_cast<const char*>(data + kSystemPartNoAt), kSystemPartNoLen);
          EXPECT_EQ(field, pn + std::string(kSystemPartNoLen - pn.size(), '\0')) << t.id;
        }
        // Counts only flagged records, because unflagged ones continue before reaching here.
        ++checked;
      }
    }
    // Each possible element takes one 2-byte pointer, so the table ends at 8 + 2 × (sum of
    // counts). For example, counts 1, 2 and 4 end it at 8 + 14 = 22.
    EXPECT_EQ(entry, 8 + 2 * [&] {
      size_t n = 0;
      for (const auto& el : t.enclosure->model->elements) n += el.count;
      return n;
    }());
  }
  // Keeps the test from passing when no model had a flagged record.
  EXPECT_GT(checked, 0);
}

// Models without the extended control pages have neither page.
TEST_F(FruIdPage, OnlyTheExtendedControlModelsListThePages) {
  for (const Target& t : emu_->targets()) {
    if (!t.sim) continue;
    // A model has the extended pages unless its key is "brisa" or starts with "tavin"; rfind with
    // position 0 tests only the prefix.
    bool ext = std::string(t.enclosure->model->key) != "brisa" && std::string(t.enclosure->model->key).rfind("tavin", 0) != 0;
    EXPECT_EQ(hasPage(t.id, 0x07), ext) << t.id;
    EXPECT_EQ(hasPage(t.id, 0x10), ext) << t.id;
  }
}


// The fault knobs that change the structure pages.
TEST_F(FruIdPage, StructureFaultsChangeThePages) {
  // Splices a fruIdFault key into kSmallRig's text right after the enclosure's serial, then
  // installs that rig. The text must contain that exact snippet, or find gives npos.
  auto withFault = [&](const std::string& fault) {
    std::string rig = kSmallRig;
    std::string at = R"("serial": "YOL-1",)";
    rig.replace(rig.find(at), at.size(), at + R"( "fruIdFault": ")" + fault + R"(",)");
    install(rig);
  };
  withFault("shortConfiguration");
  std::vector<u8> config = ask("e.sim0", rcvDiagCdb(0x01, 1024), 1024);
  // 46 bytes is the 4-byte header plus the 42 bytes the length field declares.
  ASSERT_EQ(config.size(), 46u);
  EXPECT_EQ(getBe16(&config[2]), 42);
  EXPECT_TRUE(hasPage("e.sim0", 0x07));
  // The rig is installed again, carrying only this second fault.
  withFault("noDescriptors");
  EXPECT_FALSE(hasPage("e.sim0", 0x07));
  EXPECT_TRUE(hasPage("e.sim0", 0x10));
}

}  // namespace
}  // namespace kiv::emu::test
