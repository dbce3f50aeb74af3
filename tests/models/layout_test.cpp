// Status page layouts and element decoding, per model, on pages built from
// the SES-2 element formats.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "model_fixture.h"
#include "models/model_traits.h"
#include "models/status_page.h"
#include "models/status_read.h"

namespace {

using namespace mt;

// Finds the traits whose module string equals the case name by a linear scan of kAllModules; a
// case with no matching traits throws, so the test errors rather than running against the wrong
// layout.
const models::ModuleTraits& traitsOf(const ModelCase& m) {
  for (const models::ModuleTraits* t : models::kAllModules)
    if (std::string(t->module) == m.name) return *t;
  throw std::logic_error("no such module");
}

// Runs each test once per model case; m() is the case and t() looks up its traits again on every
// call.
class PerModel : public testing::TestWithParam<ModelCase> {
 protected:
  const ModelCase& m() const { return GetParam(); }
  const models::ModuleTraits& t() const { return traitsOf(GetParam()); }

  // Decodes the page into a fresh block, as the status read does.
  int decode(StatusPage& page) {
    // Copies the page and zero-pads it to kPageBuffer, so any byte the decoder reads past the page
    // length is zero.
    std::vector<u8> buf(page.bytes());
    buf.resize(models::kPageBuffer, 0);
    // A new block for every decode keeps results from an earlier loop iteration from surviving
    // into the next check.
    block = std::make_unique<SesStatusBlock>();
    return models::decodeStatusPage(t(), buf.data(), block.get());
  }
  // Owned by the fixture and replaced by each decode(); tests read the decoded elements through
  // it.
  std::unique_ptr<SesStatusBlock> block;
};

// The model name becomes the test-name suffix, e.g. Models/PerModel.SasConnectors/plv_isim.
std::string paramName(const testing::TestParamInfo<ModelCase>& info) { return info.param.name; }

// The overall descriptor positions and page lengths of each model, as the
// enclosures report them (position n is page bytes 4n .. 4n + 3).
TEST(Layouts, DescriptorPositionsAndPageLengths) {
  struct Row {
    const models::ModuleTraits* t;
    std::map<u8, int> overall;
    int pageLength;
  };
  // Each row maps element types to descriptor positions; types not listed in a row are not checked
  // for that model.
  const Row rows[] = {
      {&models::kWrn,
       {{T_DEVICE, 2},
        {T_PSU, 15},
        {T_COOLING, 18},
        {T_TEMP, 23},
        {T_ALARM, 32},
        {T_ESC, 35},
        {T_ENCLOSURE, 38},
        {T_VOLTAGE, 40},
        {T_CONNECTOR, 51}},
       220},
      {&models::kHrn,
       {{T_DEVICE, 2},
        {T_PSU, 27},
        {T_COOLING, 30},
        {T_TEMP, 35},
        {T_ESC, 44},
        {T_ENCLOSURE, 47},
        {T_VOLTAGE, 49},
        {T_CONNECTOR, 60},
        {T_EXPANDER, 91}},
       376},
      {&models::kPlv,
       {{T_DEVICE, 2},
        {T_PSU, 63},
        {T_COOLING, 66},
        {T_TEMP, 77},
        {T_ESC, 90},
        {T_ENCLOSURE, 93},
        {T_VOLTAGE, 95},
        {T_CONNECTOR, 105},
        {T_EXPANDER, 170}},
       696},
      {&models::kPlvIsim, {{T_DEVICE, 2}, {T_ESC, 27}, {T_CONNECTOR, 30}}, 220},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t->module);
    // Structured bindings copy each map entry; int(type) prints the type as a number instead of a
    // u8 character.
    for (auto [type, pos] : r.overall)
      EXPECT_EQ(r.t->layout->overallPosition(type), pos) << int(type);
    EXPECT_EQ(r.t->layout->pageLength, r.pageLength);
    // Only the wrn layout has an alarm descriptor; every other model must report a negative
    // position for it.
    EXPECT_EQ(r.t->layout->overallPosition(T_ALARM) >= 0, r.t == &models::kWrn);
  }
  // These compare layout pointers, so glr and yol share the hrn layout object and zas shares
  // plv's; later tests rely on this by mapping those names to a family.
  EXPECT_EQ(models::kGlr.layout, models::kHrn.layout);
  EXPECT_EQ(models::kYol.layout, models::kHrn.layout);
  EXPECT_EQ(models::kZas.layout, models::kPlv.layout);
}

TEST_P(PerModel, TraitsAgreeWithTheStandardPage) {
  StatusPage page(m());
  EXPECT_EQ(int(page.bytes().size()), t().layout->pageLength);
  for (const TypeRun& r : m().runs) {
    // Positions count 4-byte descriptors, so the byte offset is four times the position: for wrn,
    // the PSU position 15 is byte 60.
    EXPECT_EQ(4 * t().layout->overallPosition(r.type), page.overall(r.type));
    EXPECT_EQ(t().layout->elementCount(r.type), r.count);
  }
  EXPECT_EQ(t().disks, m().disks);
  EXPECT_EQ(t().fans, m().fans);
  EXPECT_EQ(t().psus, m().psus);
}

TEST_P(PerModel, DeviceSlotStatusCodes) {
  struct Case {
    const char* what;
    u8 byte0, byte3;
    int plain, isim;  // expected FruStatus with FAULT SENSED or DEVICE OFF as the fault bit
  };
  const Case cases[] = {
      {"ok", CODE_OK, 0, STATUS_NORMAL, STATUS_NORMAL},
      {"not installed", CODE_NOT_INSTALLED, 0, STATUS_UNINSTALLED, STATUS_UNINSTALLED},
      {"not installed, fault sensed", CODE_NOT_INSTALLED, 0x40, STATUS_FAILED, STATUS_UNINSTALLED},
      {"not installed, device off", CODE_NOT_INSTALLED, 0x10, STATUS_UNINSTALLED, STATUS_FAILED},
      {"not available", CODE_NOT_AVAILABLE, 0, STATUS_FAILED, STATUS_FAILED},
      {"no access", CODE_NO_ACCESS, 0x40, STATUS_ACCESS_DENIED, STATUS_ACCESS_DENIED},
      {"disabled (byte 0 bit 5)", CODE_OK | 0x20, 0, STATUS_WARNING, STATUS_WARNING},
      {"fault sensed", CODE_OK, 0x40, STATUS_FAILED, STATUS_NORMAL},
      {"device off", CODE_OK, 0x10, STATUS_NORMAL, STATUS_FAILED},
      {"unsupported", CODE_UNSUPPORTED, 0, STATUS_NORMAL, STATUS_NORMAL},
      {"critical", CODE_CRITICAL, 0, STATUS_CRITICAL, STATUS_CRITICAL},
      {"noncritical", CODE_NONCRITICAL, 0, STATUS_WARNING, STATUS_WARNING},
      {"unrecoverable", CODE_UNRECOVERABLE, 0, STATUS_FAILED, STATUS_FAILED},
      {"unknown", CODE_UNKNOWN, 0, STATUS_WARNING, STATUS_WARNING},
      {"reserved", CODE_RESERVED, 0, STATUS_WARNING, STATUS_WARNING},
      {"no access, nothing sensed", CODE_NO_ACCESS, 0, STATUS_ACCESS_DENIED, STATUS_ACCESS_DENIED},
      {"unrecoverable, disabled", CODE_UNRECOVERABLE | 0x20, 0, STATUS_WARNING, STATUS_WARNING},
      {"critical, fault sensed", CODE_CRITICAL, 0x40, STATUS_FAILED, STATUS_CRITICAL},
      {"not available, disabled and fault", CODE_NOT_AVAILABLE | 0x20, 0x50, STATUS_WARNING,
       STATUS_WARNING},
  };
  // Only the last slot is altered; slot 0 is checked after each decode to show that one slot's
  // bytes do not spill into another's status.
  int last = m().disks - 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StatusPage page(m());
    // Byte 0 carries the status code plus bit 5 (0x20, disabled); byte 3 carries 0x40 (fault
    // sensed) and 0x10 (device off).
    page.at(T_DEVICE, last)[0] = c.byte0;
    page.at(T_DEVICE, last)[3] = c.byte3;
    decode(page);
    // The table shows disabled overrides every code to warning, even unrecoverable; no access
    // stays access denied whatever byte 3 holds; and the model's fault bit turns not installed
    // into failed.
    int expected = m().faultIsDeviceOff ? c.isim : c.plain;
    // The FruStatus sits in bits 1 to 3 of the slot flags, hence the shift by one and the mask of
    // 7.
    EXPECT_EQ((block->disks[last].flags >> 1) & 7, expected);
    EXPECT_EQ((block->disks[0].flags >> 1) & 7, STATUS_NORMAL);
  }
}

TEST_P(PerModel, DeviceSlotIdentRemoveAndSummary) {
  StatusPage page(m());
  // IDENT in byte 2 should surface as flag 0x20, and RMV (0x04) as bit 0 of slotBytes[1]; each
  // slot is also checked for not picking up the other bit.
  page.at(T_DEVICE, 1)[2] = 0x02;  // IDENT
  page.at(T_DEVICE, 2)[2] = 0x04;  // RMV
  // The device overall descriptor decodes into bits 3 to 5 of the summary.
  page.overallAt(T_DEVICE)[0] = CODE_CRITICAL;
  decode(page);
  EXPECT_EQ(block->disks[1].flags & 0x20, 0x20);
  EXPECT_EQ(block->disks[1].slotBytes[1] & 1, 0);
  EXPECT_EQ(block->disks[2].slotBytes[1] & 1, 1);
  EXPECT_EQ(block->disks[2].flags & 0x20, 0);
  EXPECT_EQ((block->summary >> 3) & 7, u32(STATUS_CRITICAL));
}

TEST_P(PerModel, AnsweringSimByReport) {
  StatusPage page(m());
  std::vector<u8> buf;
  // Takes a new snapshot of the page on every call, so an edit made to the page after an earlier
  // call is seen.
  auto sim = [&] {
    buf = page.bytes();
    buf.resize(models::kPageBuffer, 0);
    return models::answeringSim(t(), buf.data());
  };
  page.answeringSim(0);
  EXPECT_EQ(sim(), 0);
  page.answeringSim(1);
  EXPECT_EQ(sim(), 1);
  page.at(T_ESC, 1)[2] = 0;
  EXPECT_EQ(sim(), 1);  // nobody reports: SIM 1
}

TEST_P(PerModel, SimElementsAndControllersOverall) {
  StatusPage page(m());
  page.answeringSim(1);
  // Element 0 keeps only its status code, while element 1's IDENT (0x80 in byte 1) adds 0x08 and
  // 0x10 to its normal status.
  page.at(T_ESC, 0)[0] = CODE_CRITICAL;
  page.at(T_ESC, 1)[1] = 0x80;  // IDENT
  // The ESC overall descriptor feeds both summary bits 0 to 2 and the low bits of the enclosure
  // flags.
  page.overallAt(T_ESC)[0] = CODE_NONCRITICAL;
  int jbodStatus = decode(page);
  EXPECT_EQ(block->sims[0].flags, STATUS_CRITICAL);
  EXPECT_EQ(block->sims[1].flags, STATUS_NORMAL | 0x08 | 0x10);
  EXPECT_EQ(block->summary & 7, u32(STATUS_WARNING));
  EXPECT_EQ(block->enclosure.flags & 7, STATUS_WARNING);
  // Without an enclosure element the controllers' overall status is the JBOD's.
  EXPECT_EQ(jbodStatus, m().faultIsDeviceOff ? STATUS_WARNING : STATUS_NORMAL);
}

TEST_P(PerModel, EnclosureElement) {
  // A model with no fans is treated as having no enclosure element.
  if (m().fans == 0) GTEST_SKIP() << "no enclosure element";
  StatusPage page(m());
  // The decoder returns the enclosure element's status, failed for not available, and 0x80 in byte
  // 1 sets flag 0x08.
  page.at(T_ENCLOSURE, 0)[0] = CODE_NOT_AVAILABLE;
  page.at(T_ENCLOSURE, 0)[1] = 0x80;
  EXPECT_EQ(decode(page), STATUS_FAILED);
  EXPECT_EQ(block->enclosure.flags & 0x08, 0x08);
}

TEST_P(PerModel, FansAndPowerSupplies) {
  if (m().fans == 0) GTEST_SKIP() << "no fans or power supplies";
  StatusPage page(m());
  // Fan speed is 11 bits: the low 3 bits of byte 1 are the high part and byte 2 the low part,
  // stored from bit 21 up; 0x07 and 0xFF give 0x7FF = 2047, and 0 and 123 give 123.
  u8* fan = page.at(T_COOLING, m().fans - 1);
  fan[1] = 0;
  fan[2] = 123;  // 1230 rpm
  page.at(T_COOLING, 0)[0] = CODE_NOT_INSTALLED;
  page.at(T_COOLING, 1)[1] = 0x07;  // the high bits of the speed
  page.at(T_COOLING, 1)[2] = 0xFF;
  page.overallAt(T_COOLING)[0] = CODE_CRITICAL;
  // AC FAIL turns an OK code into failed; byte 3 value 0x02 appears as 0x01 in the low flag bits
  // and 0x03 as 0x03, with the status in bits 2 to 4.
  page.at(T_PSU, 0)[3] = 0x02;  // AC FAIL with an OK code
  page.at(T_PSU, 1)[0] = CODE_NOT_INSTALLED;
  page.at(T_PSU, 1)[3] = 0x03;
  // 0x80 in byte 1 of a power supply sets flag 0x20.
  page.at(T_PSU, 1)[1] = 0x80;
  // The cooling overall descriptor lands in summary bits 6 to 8, the power supply overall in bits
  // 9 to 11.
  page.overallAt(T_PSU)[0] = CODE_NOT_AVAILABLE;
  decode(page);
  EXPECT_EQ(block->fans[m().fans - 1].statusAndSpeed, (123u << 21) | STATUS_NORMAL);
  EXPECT_EQ(block->fans[0].statusAndSpeed & 7, u32(STATUS_UNINSTALLED));
  EXPECT_EQ(block->fans[1].statusAndSpeed >> 21, 0x7FFu);
  EXPECT_EQ((block->summary >> 6) & 7, u32(STATUS_CRITICAL));
  EXPECT_EQ(block->psus[0].flags, 0x01 | (STATUS_FAILED << 2));
  EXPECT_EQ(block->psus[1].flags, 0x03 | (STATUS_UNINSTALLED << 2) | 0x20);
  EXPECT_EQ((block->summary >> 9) & 7, u32(STATUS_FAILED));
}

// Unrecoverable, unknown and no access reach every element and summary as
// failed, warning and access denied.
TEST_P(PerModel, UnrecoverableUnknownAndNoAccessAreNotNormal) {
  StatusPage page(m());
  page.answeringSim(0);
  page.at(T_ESC, 0)[0] = CODE_UNKNOWN;
  page.at(T_ESC, 1)[0] = CODE_NO_ACCESS;
  page.overallAt(T_ESC)[0] = CODE_UNRECOVERABLE;
  page.overallAt(T_DEVICE)[0] = CODE_NO_ACCESS;
  page.at(T_CONNECTOR, 0)[0] = CODE_UNRECOVERABLE;
  // Elements below exist only on models with fans, the same test EnclosureElement uses.
  bool enclosureElement = m().fans > 0;
  if (enclosureElement) {
    page.at(T_COOLING, 0)[0] = CODE_UNRECOVERABLE;
    page.at(T_COOLING, 1)[0] = CODE_UNKNOWN;
    page.at(T_COOLING, 2)[0] = CODE_NO_ACCESS;
    page.overallAt(T_COOLING)[0] = CODE_UNKNOWN;
    page.at(T_PSU, 0)[0] = CODE_UNRECOVERABLE;
    page.at(T_PSU, 1)[0] = CODE_NO_ACCESS;
    page.at(T_PSU, 1)[3] = 0x02;  // AC FAIL does not hide no access
    // A reserved overall code summarizes as warning, like unknown.
    page.overallAt(T_PSU)[0] = CODE_RESERVED;
    page.at(T_ENCLOSURE, 0)[0] = CODE_UNKNOWN;
  }
  int jbodStatus = decode(page);
  EXPECT_EQ(block->sims[0].flags & 7, STATUS_WARNING);
  EXPECT_EQ(block->sims[1].flags & 7, STATUS_ACCESS_DENIED);
  EXPECT_EQ(block->summary & 7, u32(STATUS_FAILED));
  EXPECT_EQ(block->enclosure.flags & 7, STATUS_FAILED);
  EXPECT_EQ((block->summary >> 3) & 7, u32(STATUS_ACCESS_DENIED));
  // Connector records are checked only on models whose traits declare SAS connectors.
  if (t().hasSasConnectors) {
    EXPECT_EQ(block->connectors[0].status, STATUS_FAILED);
  }
  // With no enclosure element the return value follows the ESC overall descriptor (unrecoverable,
  // so failed); otherwise it follows the enclosure element (unknown, so warning).
  if (!enclosureElement) {
    EXPECT_EQ(jbodStatus, STATUS_FAILED) << "the controllers' overall status";
    return;
  }
  EXPECT_EQ(jbodStatus, STATUS_WARNING) << "the enclosure element";
  EXPECT_EQ(block->fans[0].statusAndSpeed & 7, u32(STATUS_FAILED));
  EXPECT_EQ(block->fans[1].statusAndSpeed & 7, u32(STATUS_WARNING));
  EXPECT_EQ(block->fans[2].statusAndSpeed & 7, u32(STATUS_ACCESS_DENIED));
  EXPECT_EQ((block->summary >> 6) & 7, u32(STATUS_WARNING));
  EXPECT_EQ((block->psus[0].flags >> 2) & 7, STATUS_FAILED);
  EXPECT_EQ((block->psus[1].flags >> 2) & 7, STATUS_ACCESS_DENIED);
  EXPECT_EQ((block->summary >> 9) & 7, u32(STATUS_WARNING));
}

// Sensor groups read the page positions the enclosures assign them.
TEST_P(PerModel, SensorGroupsReadTheirPositions) {
  struct Groups {
    // Up to three groups per sensor kind, each a list of descriptor positions in the order the
    // accessors index them; plv voltage group 2 is the union of groups 0 and 1.
    std::vector<int> temp[3], volt[3];
  };
  const std::map<std::string, Groups> expected = {
      {"wrn",
       {{{24, 25, 26}, {29, 30, 31}, {27, 28}}, {{41, 42, 43, 44, 45}, {46, 47, 48, 49, 50}, {}}}},
      {"hrn",
       {{{36, 37, 38}, {41, 42, 43}, {39, 40}}, {{50, 51, 52, 53, 54}, {55, 56, 57, 58, 59}, {}}}},
      {"plv",
       {{{78, 79, 80}, {84, 85, 86}, {81, 82, 83, 87, 88, 89}},
        {{96, 97, 98, 99}, {100, 101, 102, 103, 104}, {96, 97, 98, 99, 100, 101, 102, 103, 104}}}},
      {"plv_isim", {}},
  };
  std::string family = m().name;
  // glr and yol share the hrn layout, and zas the plv layout.
  if (family == "glr" || family == "yol") family = "hrn";
  if (family == "zas") family = "plv";
  const Groups& g = expected.at(family);

  StatusPage page(m());
  std::vector<u8>& bytes = page.bytes();
  // Every descriptor from position 2 on gets its own position in bytes 2 and 3, so a reading names
  // the position it came from; as a big-endian 16-bit voltage, position 41 reads 0x2929 = 41 ×
  // 257.
  for (int pos = 2; 4 * pos + 3 < int(bytes.size()); ++pos) {
    bytes[4 * pos + 2] = static_cast<u8>(pos);  // temperature byte / voltage high byte
    bytes[4 * pos + 3] = static_cast<u8>(pos);
  }
  if (m().temperatures) {
    page.at(T_TEMP, 0)[0] = CODE_NONCRITICAL;  // over-temperature warning on element 0 ...
    page.at(T_TEMP, 0)[3] = 0x04;
  }
  decode(page);
  // Zero-initialized, with only sim 0 pointing at the decoded block; the accessors reach the
  // readings through it.
  JbodRecord rec{};
  rec.sim[0].status = block.get();
  // Group 3 is included to check that an out-of-range group yields no record at any index.
  for (int group = 0; group < 4; ++group) {
    SCOPED_TRACE(group);
    size_t nt = group < 3 ? g.temp[group].size() : 0;
    size_t nv = group < 3 ? g.volt[group].size() : 0;
    for (size_t i = 0; i < nt; ++i) {
      TemperatureRecord* r = models::temperatureRecord(t(), &rec, 0, int(i), group);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->reading, g.temp[group][i]);
    }
    // The index one past the end of a group must give null, so group sizes are checked exactly.
    EXPECT_EQ(models::temperatureRecord(t(), &rec, 0, int(nt), group), nullptr);
    for (size_t i = 0; i < nv; ++i) {
      VoltageRecord* r = models::voltageRecord(t(), &rec, 0, int(i), group);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->reading, g.volt[group][i] * 257);
    }
    EXPECT_EQ(models::voltageRecord(t(), &rec, 0, int(nv), group), nullptr);
  }
  EXPECT_EQ(models::temperatureRecord(t(), &rec, 0, -1, 0), nullptr);
  if (m().temperatures) {  // ... is the first entry of group 0
    TemperatureRecord* r = models::temperatureRecord(t(), &rec, 0, 0, 0);
    // Noncritical with OT WARNING decodes to sensor status 2, the same mapping SensorStates
    // checks.
    EXPECT_EQ(r->sensorStatus, 2);
  }
}

TEST_P(PerModel, SensorStates) {
  if (m().temperatures == 0) GTEST_SKIP() << "no sensors";
  struct Case {
    u8 code, flags;
    u8 temp;
  };
  // Temperature flags in byte 3: 3 OT FAILURE, 2 OT WARNING, 1 UT FAILURE, 0 UT WARNING.
  const Case cases[] = {
      {CODE_OK, 0x0F, 0},          {CODE_CRITICAL, 0x08, 1},    {CODE_CRITICAL, 0x02, 3},
      {CODE_CRITICAL, 0x0A, 3},    {CODE_NONCRITICAL, 0x04, 2}, {CODE_NONCRITICAL, 0x01, 4},
      {CODE_NONCRITICAL, 0x05, 6},
  };
  for (const Case& c : cases) {
    StatusPage page(m());
    page.at(T_TEMP, 0)[0] = c.code;
    page.at(T_TEMP, 0)[3] = c.flags;
    // The same code and flag byte go into voltage byte 1, so one table drives both decoders.
    page.at(T_VOLTAGE, 0)[0] = c.code;
    page.at(T_VOLTAGE, 0)[1] = c.flags;
    decode(page);
    EXPECT_EQ(block->temperatures[0].sensorStatus, c.temp) << int(c.code) << " " << int(c.flags);
    // Voltage bits: 0 CRIT UNDER, 1 CRIT OVER, 2 WARN UNDER, 3 WARN OVER.
    u8 volt = 0;
    // Critical checks only flag bits 1 and 0, so 0x08 expects 0 and 0x0A expects 1; noncritical
    // 0x05 expects 4, since bit 3 is clear.
    if (c.code == CODE_CRITICAL) volt = ((c.flags & 2) ? 1 : 0) | ((c.flags & 1) ? 3 : 0);
    if (c.code == CODE_NONCRITICAL) volt = ((c.flags & 8) ? 2 : 0) | ((c.flags & 4) ? 4 : 0);
    EXPECT_EQ(block->voltages[0].sensorStatus, volt) << int(c.code) << " " << int(c.flags);
  }
}

TEST_P(PerModel, SasConnectors) {
  StatusPage page(m());
  u8* c = page.at(T_CONNECTOR, m().connectors - 1);
  c[0] = CODE_NONCRITICAL;
  // IDENT plus connector type 2 should decode to identAndType 0x05, and FAIL (0x40 in byte 3) to
  // failBits 0x02.
  c[1] = 0x80 | 0x02;  // IDENT, Mini SAS 4x receptacle
  c[2] = 7;
  c[3] = 0x40;  // FAIL
  decode(page);
  const SasConnectorRecord& r = block->connectors[m().connectors - 1];
  // On wrn the connector record stays all zero even though its layout has a connector descriptor.
  if (std::string(m().name) == "wrn") {  // no connector records
    EXPECT_EQ(r.status | r.identAndType | r.physicalLink | r.failBits, 0);
    return;
  }
  EXPECT_EQ(r.status, STATUS_WARNING);
  EXPECT_EQ(r.identAndType, 0x05);
  EXPECT_EQ(r.physicalLink, 7);
  EXPECT_EQ(r.failBits, 0x02);
}

// A page cut short leaves the missing descriptors zero, whatever the buffer held.
TEST_P(PerModel, ShortPageDecodesMissingDescriptorsAsZero) {
  StatusPage page(m());
  std::vector<u8> buf(page.bytes());
  // 0xFF past the page stands for stale data, so a decoded zero proves clearBeyondPage cleared it.
  buf.resize(models::kPageBuffer, 0xFF);                   // stale bytes past the answer
  u32 received = static_cast<u32>(4 * m().runs[0].count);  // part of the device slots
  u32 valid = models::clearBeyondPage(buf.data(), models::kPageBuffer, received);
  EXPECT_EQ(valid, received);
  auto b = std::make_unique<SesStatusBlock>();
  models::decodeStatusPage(t(), buf.data(), b.get());
  EXPECT_EQ((b->disks[0].flags >> 1) & 7, STATUS_NORMAL);
  // The last slot lies beyond the received bytes; its zero code decodes as normal with no IDENT
  // flag.
  EXPECT_EQ((b->disks[m().disks - 1].flags >> 1) & 7, STATUS_NORMAL);  // code 0: no status bits
  EXPECT_EQ(b->disks[m().disks - 1].flags & 0x20, 0);
  EXPECT_EQ(b->sims[0].flags, STATUS_NORMAL);
}

TEST(ClearBeyondPage, PageLengthAndBytesReceivedBoundTheAnswer) {
  std::vector<u8> buf(64, 0xAA);
  // Bytes 2 and 3 hold the big-endian length after the 4-byte header, so 12 means bytes 0 to 15;
  // clearing starts at byte 16 and the function returns 16.
  kiv::putBe16(&buf[2], 12);  // a 16-byte page
  EXPECT_EQ(models::clearBeyondPage(buf.data(), 64, 40), 16u);
  EXPECT_EQ(buf[15], 0xAA);
  EXPECT_EQ(buf[16], 0);
  std::fill(buf.begin(), buf.end(), 0xAA);
  // When the stated length exceeds what arrived, the bytes received bound the answer: 20 is
  // returned and byte 20 is cleared.
  kiv::putBe16(&buf[2], 0xFFFF);  // claims more than arrived
  EXPECT_EQ(models::clearBeyondPage(buf.data(), 64, 20), 20u);
  EXPECT_EQ(buf[20], 0);
  // Fewer than 4 bytes cannot hold the header, so the result is 0 and clearing starts at byte 0.
  EXPECT_EQ(models::clearBeyondPage(buf.data(), 64, 3), 0u);
  EXPECT_EQ(buf[0], 0);
}

// Names each instance after its model through paramName.
INSTANTIATE_TEST_SUITE_P(Models, PerModel, testing::ValuesIn(modelCases()), paramName);

}  // namespace

namespace {

// The position helpers the emulator uses agree with the groups the accessors read.
TEST(Layouts, SensorPositionHelpers) {
  // The arguments are traits, group and index: plv group 2 index 3 is 87, the fourth entry of {81,
  // 82, 83, 87, ...} in the group table above.
  EXPECT_EQ(models::temperaturePosition(models::kPlv, 2, 3), 87);
  EXPECT_EQ(models::temperaturePosition(models::kHrn, 1, 0), 41);
  EXPECT_EQ(models::temperaturePosition(models::kWrn, 2, 1), 28);
  EXPECT_EQ(models::voltagePosition(models::kPlv, 1, 4), 104);
  // An empty group, a model without sensors and group 3 all give -1.
  EXPECT_EQ(models::voltagePosition(models::kHrn, 2, 0), -1);
  EXPECT_EQ(models::temperaturePosition(models::kPlvIsim, 0, 0), -1);
  EXPECT_EQ(models::temperaturePosition(models::kPlv, 3, 0), -1);
}

}  // namespace
