// The model descriptions: element layouts, counts, pages and row identities.
#include "model_traits.h"

namespace models {
namespace {

// Element layouts of the status page, in page order.
constexpr ElementRun kWrnRuns[] = {
    {ELEMENT_DEVICE_SLOT, 12},   {ELEMENT_POWER_SUPPLY, 2},
    {ELEMENT_COOLING, 4},        {ELEMENT_TEMPERATURE, 8, {3, 2, 3}},
    {ELEMENT_AUDIBLE_ALARM, 2},  {ELEMENT_ESC_ELECTRONICS, 2},
    {ELEMENT_ENCLOSURE, 1},      {ELEMENT_VOLTAGE, 10, {5, 5}},
    {ELEMENT_SAS_CONNECTOR, 3},
};
// Page length worked from the runs: 2 header positions plus 25+3+5+9+3+2+11+31+3 descriptor
// positions make 94, and 94 × 4 = 376 bytes, the pageLength that kHrnLayout states.
constexpr ElementRun kHrnRuns[] = {
    {ELEMENT_DEVICE_SLOT, 24},     {ELEMENT_POWER_SUPPLY, 2},
    {ELEMENT_COOLING, 4},          {ELEMENT_TEMPERATURE, 8, {3, 2, 3}},
    {ELEMENT_ESC_ELECTRONICS, 2},  {ELEMENT_ENCLOSURE, 1},
    {ELEMENT_VOLTAGE, 10, {5, 5}}, {ELEMENT_SAS_CONNECTOR, 30},
    {ELEMENT_SAS_EXPANDER, 2},
};
// The twelve temperature elements dump as runs of 3, 6 and 3, and the nine voltages as runs of 4
// and 5; the dump numbers each run from 0.
constexpr ElementRun kPlvRuns[] = {
    {ELEMENT_DEVICE_SLOT, 60},    {ELEMENT_POWER_SUPPLY, 2},
    {ELEMENT_COOLING, 10},        {ELEMENT_TEMPERATURE, 12, {3, 6, 3}},
    {ELEMENT_ESC_ELECTRONICS, 2}, {ELEMENT_ENCLOSURE, 1},
    {ELEMENT_VOLTAGE, 9, {4, 5}}, {ELEMENT_SAS_CONNECTOR, 64},
    {ELEMENT_SAS_EXPANDER, 3},
};
// There is no power supply, cooling, sensor, alarm or enclosure run, so overallPosition and
// firstPosition return -1 for those types. The decoders that check for -1 skip them, and the JBOD
// status stays the controllers' overall value.
constexpr ElementRun kIsimRuns[] = {
    {ELEMENT_DEVICE_SLOT, 24},
    {ELEMENT_ESC_ELECTRONICS, 2},
    {ELEMENT_SAS_CONNECTOR, 24},
};

// The run count is written by hand and must equal the length of the runs array; the page length is
// checked against the runs just below.
constexpr StatusLayout kWrnLayout{kWrnRuns, 9, 220};
constexpr StatusLayout kHrnLayout{kHrnRuns, 9, 376};
constexpr StatusLayout kPlvLayout{kPlvRuns, 9, 696};
constexpr StatusLayout kIsimLayout{kIsimRuns, 3, 220};
// If a run count changes without its page length, or the reverse, the build stops here.
static_assert(kWrnLayout.layoutBytes() == kWrnLayout.pageLength);
static_assert(kHrnLayout.layoutBytes() == kHrnLayout.pageLength);
static_assert(kPlvLayout.layoutBytes() == kPlvLayout.pageLength);
static_assert(kIsimLayout.layoutBytes() == kIsimLayout.pageLength);
// Element 0 of the controller run holds the bit that answeringSim reads. For kPlvLayout, 2 + 61 +
// 3 + 11 + 13 puts the overall descriptor at 90 and element 0 at 91.
static_assert(kPlvLayout.firstPosition(ELEMENT_ESC_ELECTRONICS) == 91);
static_assert(kHrnLayout.firstPosition(ELEMENT_ESC_ELECTRONICS) == 45);
static_assert(kWrnLayout.firstPosition(ELEMENT_ESC_ELECTRONICS) == 36);
static_assert(kIsimLayout.firstPosition(ELEMENT_ESC_ELECTRONICS) == 28);

// Sensor arrays: which element of the sensor run fills each array entry.
// The 8-sensor models put the two enclosure sensors (elements 3 and 4) last.
constexpr u8 kTemp8Order[] = {0, 1, 2, 5, 6, 7, 3, 4};
// The identity order, long enough for the largest sensor array (12 temperatures): entry i reads
// element i of the run.
constexpr u8 kInOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Sensor groups as array indexes.
constexpr u8 kFirst3[] = {0, 1, 2};
constexpr u8 kSecond3[] = {3, 4, 5};
// Worked example for an 8-sensor model: group 2 entry 0 is array index 6, and kTemp8Order[6] is
// element 3. The kHrn temperature run has its element 0 at position 36, so temperaturePosition
// returns 39.
constexpr u8 kLast2[] = {6, 7};
constexpr u8 kFirst5[] = {0, 1, 2, 3, 4};
constexpr u8 kSecond5[] = {5, 6, 7, 8, 9};
// The PLV modules use kInOrder, so these array indexes are also element indexes: SIM 1 owns
// temperature elements 6 to 8, and the enclosure owns 3 to 5 and 9 to 11.
constexpr u8 kPlvTempSim1[] = {6, 7, 8};
constexpr u8 kPlvTempEnclosure[] = {3, 4, 5, 9, 10, 11};
constexpr u8 kPlvVoltSim0[] = {0, 1, 2, 3};
constexpr u8 kPlvVoltSim1[] = {4, 5, 6, 7, 8};
// The enclosure voltage group lists all nine entries, so it shares every entry with the two SIM
// groups.
constexpr u8 kPlvVoltEnclosure[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// Builds the traits of the three modules on kHrnLayout; only the names, NAA reading, extended
// control header, clock offset and clear slots differ. The designated initializers must follow the
// member order of ModuleTraits.
constexpr ModuleTraits hrnLike(const char* module, const char* trace, bool readsNaa,
                               ExtCtrlHeader header, int timeOffset, bool hasClearSlots) {
  return ModuleTraits{
      .module = module,
      .traceWord = trace,
      .layout = &kHrnLayout,
      .family = ItemFamily::Hrn,
      .disks = 24, .fans = 4, .psus = 2, .temperatures = 8, .voltages = 10, .connectors = 30,
      .temperatureOrder = kTemp8Order,
      .voltageOrder = kInOrder,
      .temperatureGroups = {{kFirst3, 3}, {kSecond3, 3}, {kLast2, 2}},
      .voltageGroups = {{kFirst5, 5}, {kSecond5, 5}, {nullptr, 0}},
      .extCtrlPage = true,
      .keyOffset = string_in::kMidplane.serial,
      .keysByIsim = false,
      .jbodStatusFromControllers = false,
      .faultIsDeviceOff = false,
      .readsNaa = readsNaa,
      .sim1FromSim0 = false,
      .moduleRecords = ModuleRecordTarget::Psus,
      .additionalStatusBuffer = 4096,
      .phyPage = 0x1D, .phyCount = 36, .errCntPerPhy = 4,
      .upstreamPort = 0, .downstreamPorts = {1, 2},
      .fwPacketSize = 4096, .updatePeerTime = 1000,
      .hasSasConnectors = true,
      .hasPartNoSlots = true, .hasClearSlots = hasClearSlots, .hasConnectorSlot = true,
      .timeFromCore = false,
      .extCtrlHeader = header,
      .timeOffset = timeOffset,
  };
}

// kPlv and kZas differ only in their names; extCtrlHeader and timeOffset keep the struct defaults,
// Long and 48.
constexpr ModuleTraits plvLike(const char* module, const char* trace) {
  return ModuleTraits{
      .module = module,
      .traceWord = trace,
      .layout = &kPlvLayout,
      .family = ItemFamily::Plv,
      .disks = 60, .fans = 10, .psus = 2, .temperatures = 12, .voltages = 9, .connectors = 64,
      .temperatureOrder = kInOrder,
      .voltageOrder = kInOrder,
      .temperatureGroups = {{kFirst3, 3}, {kPlvTempSim1, 3}, {kPlvTempEnclosure, 6}},
      .voltageGroups = {{kPlvVoltSim0, 4}, {kPlvVoltSim1, 5}, {kPlvVoltEnclosure, 9}},
      .extCtrlPage = true,
      .keyOffset = string_in::kMidplane.serial,
      .keysByIsim = false,
      .jbodStatusFromControllers = false,
      .faultIsDeviceOff = false,
      .readsNaa = true,
      .sim1FromSim0 = false,
      .moduleRecords = ModuleRecordTarget::Psus,
      .additionalStatusBuffer = 4096,
      .phyPage = 0x1D, .phyCount = 108, .errCntPerPhy = 4,
      .upstreamPort = 0, .downstreamPorts = {1, 2},
      .fwPacketSize = 4096, .updatePeerTime = 1000,
      .hasSasConnectors = true,
      .hasPartNoSlots = true, .hasClearSlots = true, .hasConnectorSlot = true,
      .timeFromCore = false,
  };
}

}  // namespace

// The only module with String In on page 0x04 and no extended control page. Its layout has three
// connector elements, but hasSasConnectors is false, so decodeConnectors leaves the connector
// records untouched.
const ModuleTraits kWrn{
    .module = "wrn",
    .traceWord = "WRN",
    .layout = &kWrnLayout,
    .family = ItemFamily::Wrn,
    .disks = 12, .fans = 4, .psus = 2, .temperatures = 8, .voltages = 10, .connectors = 3,
    .temperatureOrder = kTemp8Order,
    .voltageOrder = kInOrder,
    .temperatureGroups = {{kFirst3, 3}, {kSecond3, 3}, {kLast2, 2}},
    .voltageGroups = {{kFirst5, 5}, {kSecond5, 5}, {nullptr, 0}},
    .extCtrlPage = false,
    .keyOffset = string_in::kMidplane.serial,
    .keysByIsim = false,
    .jbodStatusFromControllers = false,
    .faultIsDeviceOff = false,
    .readsNaa = false,
    .sim1FromSim0 = false,
    .moduleRecords = ModuleRecordTarget::Fans2And3,
    .additionalStatusBuffer = 4096,
    .phyPage = 0x14, .phyCount = 24, .errCntPerPhy = 4,
    .upstreamPort = 2, .downstreamPorts = {0, 1},
    .fwPacketSize = 4096, .updatePeerTime = 300,
    .hasSasConnectors = false,
    .hasPartNoSlots = false, .hasClearSlots = false, .hasConnectorSlot = false,
    .timeFromCore = true,
    .extCtrlHeader = ExtCtrlHeader::None,
};
// kHrn and kGlr are built from the same arguments and differ only in their names.
const ModuleTraits kHrn = hrnLike("hrn", "HRN", false, ExtCtrlHeader::ByRevision, 128, false);
const ModuleTraits kGlr = hrnLike("glr", "GLR", false, ExtCtrlHeader::ByRevision, 128, false);
// yol carries its own clear and SAS-address requests, always in the 12-byte form.
const ModuleTraits kYol = hrnLike("yol", "YOL", true, ExtCtrlHeader::Long, 48, true);
const ModuleTraits kPlv = plvLike("plv", "PLV");
const ModuleTraits kZas = plvLike("zas", "ZAS");
// The only module whose identity key is the SIM 0 serial (offset 27) rather than the midplane's
// (105). Every sensor group is empty, so temperaturePosition and voltagePosition return -1 for any
// entry.
const ModuleTraits kPlvIsim{
    .module = "plv_isim",
    .traceWord = "PLV_ISIM",
    .layout = &kIsimLayout,
    .family = ItemFamily::Isim,
    .disks = 24, .fans = 0, .psus = 0, .temperatures = 0, .voltages = 0, .connectors = 24,
    .temperatureOrder = kInOrder,
    .voltageOrder = kInOrder,
    .temperatureGroups = {},
    .voltageGroups = {},
    .extCtrlPage = true,
    .keyOffset = string_in::kSim0.serial,
    .keysByIsim = true,
    .jbodStatusFromControllers = true,
    .faultIsDeviceOff = true,
    .readsNaa = true,
    .sim1FromSim0 = true,
    .moduleRecords = ModuleRecordTarget::None,
    .additionalStatusBuffer = 2048,
    .phyPage = 0x1D, .phyCount = 108, .errCntPerPhy = 4,
    .upstreamPort = 0, .downstreamPorts = {1, 2},
    .fwPacketSize = 4096, .updatePeerTime = 1000,
    .hasSasConnectors = true,
    .hasPartNoSlots = true, .hasClearSlots = true, .hasConnectorSlot = true,
    .timeFromCore = false,
};

// Fields in order: init name, product name, its length (8 for this 8-character name), vendor,
// 4-byte tag, FRU type count, 16-byte name flag, module.
const RowIdentity kRowPlv{"plv_init", "PLV SIM", 8, "NORVIK", "PLV ", 5, false, &kPlv};
const RowIdentity kRowPlvIsim{"plv_isim_init", "PLV ISIM", 8, "NORVIK", "PLVI", 3, false,
                              &kPlvIsim};
const RowIdentity kRowZas{"zas_init", "ZAS SIM", 8, "NORVIK", "ZAS ", 5, false, &kZas};
// Rows without a tag are matched by name, and kRowYol's 7-character name is the first 7 characters
// of this row's name.
const RowIdentity kRowMarlo{"marlo_init", "Storage Marlo", 13, "ZOL", nullptr, 5, false, &kHrn};
const RowIdentity kRowYol{"yol_init", "Storage", 7, "ZOL", nullptr, 5, false, &kYol};
// The three rows that copy a 16-byte name all use kWrn and differ only in the name and its length.
const RowIdentity kRowWrn{"wrn_init", "Brisa", 5, "ZOL", nullptr, 5, true, &kWrn};
const RowIdentity kRowTavin{"tavin_init", "Bravonetix Tavin", 16, "ZOL", nullptr, 5, true, &kWrn};
const RowIdentity kRowTavin1{"tavin_1_init", "Storage Tavin", 13, "ZOL", nullptr, 5, true, &kWrn};
const RowIdentity kRowOsric{"osric_init", "Storage Osric", 13, "ZOL", nullptr, 5, false, &kGlr};

// The array bounds fix the counts; an entry left out of the initializer would be null.
const ModuleTraits* const kAllModules[7] = {&kWrn, &kHrn, &kGlr, &kYol, &kPlv, &kZas, &kPlvIsim};
const RowIdentity* const kAllRows[9] = {&kRowPlv,  &kRowPlvIsim, &kRowZas,    &kRowMarlo, &kRowYol,
                                        &kRowWrn,  &kRowTavin,   &kRowTavin1, &kRowOsric};

}  // namespace models
