// What distinguishes the enclosure models: the element layout of the
// enclosure status page, the counts of the status block, the pages each
// model reads and the identity of each model row. The drivers are one
// template over these descriptions; the emulator builds its pages from them:
// - configuration page 0x01: one type descriptor header per run of the
//   layout, in order, with the run's SES-2 type code and count; the row's
//   product name (byte 28) and tag (bytes 54..57);
// - status page 0x02: 8-byte header, then per run an overall descriptor and
//   `count` element descriptors (layout.pageLength bytes in all);
// - additional element status 0x0A: one 36-byte SAS descriptor per disk slot;
// - String In (0x1C when extCtrlPage, else 0x04): the string_in offsets;
// - PHY status (phyPage): byte 4 phyCount, byte 5 errCntPerPhy, the 32-bit
//   counters, then one link speed byte per PHY.
#pragma once
#include <array>

#include "kiv_types.h"

namespace models {

// SES-2 element type codes of the types the models report.
enum ElementType : u8 {
  ELEMENT_DEVICE_SLOT = 0x01,
  ELEMENT_POWER_SUPPLY = 0x02,
  ELEMENT_COOLING = 0x03,
  ELEMENT_TEMPERATURE = 0x04,
  ELEMENT_AUDIBLE_ALARM = 0x06,
  ELEMENT_ESC_ELECTRONICS = 0x07,  // enclosure services controller electronics (a SIM)
  ELEMENT_ENCLOSURE = 0x0E,
  ELEMENT_VOLTAGE = 0x12,
  ELEMENT_SAS_EXPANDER = 0x18,
  ELEMENT_SAS_CONNECTOR = 0x19,
};

// One element type of the status page: its overall descriptor followed by
// `count` element descriptors. `dumpRuns` splits the elements for the debug
// dump, which numbers each run from 0 (zeros end the list; none: one run).
struct ElementRun {
  u8 type;
  u8 count;
  std::array<u8, 3> dumpRuns{};
};

// The status page (0x02): an 8-byte header, then the runs in order. The
// descriptor at position n occupies bytes 4n .. 4n + 3, so position 2 is the
// first after the header.
struct StatusLayout {
  const ElementRun* runs;
  int runCount;
  int pageLength;  // bytes of the whole page, header included

  // Position of the overall descriptor of `type`, or -1 when the model lacks it.
  constexpr int overallPosition(u8 type) const {
    int pos = 2;
    for (int i = 0; i < runCount; ++i) {
      if (runs[i].type == type) return pos;
      pos += 1 + runs[i].count;
    }
    return -1;
  }
  // Position of element 0 of `type`, or -1.
  constexpr int firstPosition(u8 type) const {
    int o = overallPosition(type);
    return o < 0 ? -1 : o + 1;
  }
  constexpr int elementCount(u8 type) const {
    for (int i = 0; i < runCount; ++i)
      if (runs[i].type == type) return runs[i].count;
    return 0;
  }
  // Bytes the runs occupy, header included: equals pageLength.
  constexpr int layoutBytes() const {
    int pos = 2;
    for (int i = 0; i < runCount; ++i) pos += 1 + runs[i].count;
    return 4 * pos;
  }
};

// A sensor group: indexes into the block's sensor array.
struct SensorGroup {
  const u8* entries;
  int count;
};

// Which data item tables and FRU names a module shows.
enum class ItemFamily { Wrn, Hrn, Plv, Isim };

// Where the String In records of the two power supply and fan modules go.
enum class ModuleRecordTarget { Fans2And3, Psus, None };

// Which header the module's extended control requests (0x1B) carry.
enum class ExtCtrlHeader {
  None,        // the module has no extended control page: String Out and page-2 DISABLE
  Long,        // the 12-byte header always
  ByRevision,  // the 12-byte header from platform revision 110 on, else the 10-byte one
};

struct ModuleTraits {
  const char* module;     // "plv"
  const char* traceWord;  // "PLV", in the trace texts of the status read
  const StatusLayout* layout;
  ItemFamily family;

  // Counts of the status block.
  int disks, fans, psus, temperatures, voltages, connectors;
  // Sensor arrays of the block, as element indexes of the sensor runs in page order.
  const u8* temperatureOrder;
  const u8* voltageOrder;
  // Sensor groups 0 (SIM 0), 1 (SIM 1) and 2 (enclosure), as indexes of the arrays.
  SensorGroup temperatureGroups[3];
  SensorGroup voltageGroups[3];

  // Pages and their reading.
  bool extCtrlPage;                // String In is 0x1C (else 0x04); extended control page 0x1B
  int keyOffset;                   // String In offset of the 20-byte identity serial field
  bool keysByIsim;                 // record isimNumber (String In byte 11)
  bool jbodStatusFromControllers;  // JBOD status from the controllers' overall element
  bool faultIsDeviceOff;           // device slot fault bit is DEVICE OFF (else FAULT SENSED)
  bool readsNaa;                   // parseStringInPage takes the SIM's VPD 0x83 NAA
  bool sim1FromSim0;               // SIM 1 texts are the SIM 0 record's
  ModuleRecordTarget moduleRecords;
  u32 additionalStatusBuffer;  // allocation of page 0x0A
  u8 phyPage;                  // PHY status page (0x14 or 0x1D)
  int phyCount;
  int errCntPerPhy;

  // Wide-port roles: the port towards the host and the two towards children.
  int upstreamPort;
  int downstreamPorts[2];

  // Fixed answers.
  int fwPacketSize;
  int updatePeerTime;
  bool hasSasConnectors;
  // Slots the module leaves null or to the core.
  bool hasPartNoSlots;    // 69, 70, 86
  bool hasClearSlots;     // 87, 88, 89
  bool hasConnectorSlot;  // 74
  bool timeFromCore;      // 65, 66 are the core's getTimeDefault / setTimeDefault

  // FRU control.
  ExtCtrlHeader extCtrlHeader = ExtCtrlHeader::Long;
  int timeOffset = 48;  // configuration page offset of the six BCD clock bytes
};

// One model row: an init function's identity.
struct RowIdentity {
  const char* initName;  // "plv_init"
  const char* productName;
  u32 productNameLength;
  const char* vendor;
  const char* tag;  // 4-character model code, or null: matched by name
  u32 fruTypeCount;
  bool nameField16;  // the name is copied as a 16-byte field
  const ModuleTraits* module;
};

// The String In page (0x1C, or 0x04).
namespace string_in {
constexpr int kEnclosureNumber = 233;
constexpr int kSasAddress = 240;
constexpr int kPortsStart = 256;  // wide-port descriptor k at 256 + 16k
constexpr int kPortSpacing = 16;
constexpr int kPortCount = 3;
constexpr int kPortDeviceType = 1;  // within a descriptor
constexpr int kPortAttachedAddress = 4;
constexpr int kSerialField = 20;
constexpr int kPartField = 15;
// The five FRU records: part number and serial number offsets.
struct FruTexts {
  int part;
  int serial;
};
constexpr FruTexts kSim0{12, 27}, kSim1{51, 66}, kMidplane{90, 105}, kModule0{129, 144},
    kModule1{168, 183};
constexpr int kIsimNumber = 11;
}  // namespace string_in

// The additional element status page (0x0A): one 36-byte descriptor per device slot from byte 8.
namespace aes {
constexpr int kFirst = 8;
constexpr int kStride = 36;
constexpr int kSataByte = 11;    // within a descriptor, bit 0 SATA DEVICE
constexpr int kSasAddress = 20;  // within a descriptor, 8 bytes
}  // namespace aes

// Page position of entry i of sensor group `group` (see SensorGroup), or -1.
inline int temperaturePosition(const ModuleTraits& m, int group, int i) {
  if (group < 0 || group > 2 || i < 0 || i >= m.temperatureGroups[group].count) return -1;
  return m.layout->firstPosition(ELEMENT_TEMPERATURE) +
         m.temperatureOrder[m.temperatureGroups[group].entries[i]];
}
inline int voltagePosition(const ModuleTraits& m, int group, int i) {
  if (group < 0 || group > 2 || i < 0 || i >= m.voltageGroups[group].count) return -1;
  return m.layout->firstPosition(ELEMENT_VOLTAGE) +
         m.voltageOrder[m.voltageGroups[group].entries[i]];
}

extern const ModuleTraits kWrn, kHrn, kGlr, kYol, kPlv, kZas, kPlvIsim;
extern const RowIdentity kRowPlv, kRowPlvIsim, kRowZas, kRowMarlo, kRowYol, kRowWrn, kRowTavin,
    kRowTavin1, kRowOsric;
// The seven modules and the nine rows, for tables and tests.
extern const ModuleTraits* const kAllModules[7];
extern const RowIdentity* const kAllRows[9];

}  // namespace models
