// Data item lists, display orders, hidden items, buttons and fan names.
#include "data_items.h"

#include <cstdio>

#include "core/fru/defaults.h"
#include "core/fru/fru_fields.h"
#include "core/fru/fru_types.h"
#include "core/tables/name_table.h"

namespace models {
namespace {

// Name ids of the item names.
enum : u8 {
  // Only the ids that the code below tests by name get an enumerator. The tables further down hold
  // the same ids as bare numbers, so ID_VENDOR here and the 80 in kDisk must stay equal.
  ID_CAPACITY = 4,
  ID_ENCLOSURE_ID = 16,
  ID_INVALID = 29,
  ID_NAME = 34,
  ID_PART_NO = 40,
  ID_PRODUCT_NAME = 47,
  ID_FIRMWARE = 48,
  ID_SAS_ADDRESS = 53,
  ID_SCSI_MODE = 57,
  ID_SERIAL_NO = 59,
  ID_POSITION = 62,
  ID_SPEED = 63,
  ID_STATUS = 64,
  ID_TYPE = 78,
  ID_VENDOR = 80,
};
// Words of the fan names and positions.
constexpr int kWordFan = 19;
constexpr int kWordSystemFan = 45;
constexpr int kWordPsFan = 46;
// kWordFan, kWordSystemFan and kWordPsFan feed fruName; kWordLeft, kWordRight, kWordPs0 and
// kWordPs1 feed only fanPosition.
constexpr int kWordLeft = 31;
constexpr int kWordRight = 51;
constexpr int kWordPs0 = 43;
constexpr int kWordPs1 = 44;

// A view of one constant id array: ids points at its first entry and count is its length. A List
// built as {} has null ids and count 0, so every reader checks count before it touches ids.
struct List {
  const u8* ids;
  int count;
};
// Takes the count from the array type, so it cannot drift from the entries; for example, list(kPs)
// gives count 3.
template <size_t N>
constexpr List list(const u8 (&ids)[N]) {
  return {ids, static_cast<int>(N)};
}

// Entry i is the name id of item i. As textGetter maps them, ids 65 to 73 read as temperatures, 81
// to 96 as voltages, 97 to 100 as SAS connectors, and 106 to 111 as the two ISIM field sets.
constexpr u8 kSesShort[] = {53, 16, 80, 47, 48, 65, 66, 59, 40};
constexpr u8 kSesPlv[] = {53, 16, 80, 47, 48, 65, 66, 67, 68, 69, 70,
                          85, 86, 87, 88, 89, 90, 91, 92, 93, 59, 40};
constexpr u8 kSesIsim[] = {53, 16, 80, 47, 48};
constexpr u8 kSimWrn[] = {34, 48, 64, 57, 65, 66, 67, 82, 83, 84, 96, 82, 59, 40};
constexpr u8 kSimHrn[] = {34, 48, 64, 57, 65, 66, 67, 82, 83, 84, 94, 95, 97, 98, 99, 29, 59, 40};
constexpr u8 kSimPlv[] = {34, 48, 64, 57, 71, 72, 73, 59, 40, 97,
                          98, 99, 100, 106, 107, 108, 109, 110, 111};
constexpr u8 kSimIsim[] = {34, 48, 64, 57, 59, 40};
// Every family uses the same disk list; only its order and its buttons differ. Item 5 here is id
// 80 (ID_VENDOR), which hidden() keeps from being reported as supported.
constexpr u8 kDisk[] = {34, 64, 48, 53, 4, 80, 78, 59, 47, 63};
constexpr u8 kFan[] = {34, 78, 64, 63, 62};
// Extends kFan with serial and part number as items 5 and 6, which hidden() suppresses for fan
// indexes 0 and 1.
constexpr u8 kFanWrn[] = {34, 78, 64, 63, 62, 59, 40};
constexpr u8 kPs[] = {34, 78, 64};
constexpr u8 kPsHrn[] = {34, 78, 64, 59, 40};

// Display orders: entry d is the item shown at position d.
constexpr u8 kSesOrder[] = {0, 1, 2, 3, 4, 7, 8, 5, 6};
// Each order must be as long as its list and a permutation of its item numbers, because
// dataIdByDisplayId checks displayId only against the list length. Example for kSesOrder: display
// 5 gives item 7, and kSesShort[7] = 59 is the serial number.
constexpr u8 kSimWrnOrder[] = {0, 1, 2, 12, 13, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr u8 kSimHrnOrder[] = {0, 1, 2, 15, 16, 17, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr u8 kFanWrnOrder[] = {0, 1, 2, 5, 6, 3, 4};
// Display 1 gives item 3, and kDisk[3] = 53 is the SAS address, so the SAS address is shown
// second.
constexpr u8 kDiskOrder[] = {0, 3, 1, 8, 2, 6, 4, 7, 9, 5};

// Button kinds.
constexpr u8 kIdentOnly[] = {BUTTON_IDENT};
constexpr u8 kSimButtons[] = {BUTTON_IDENT, BUTTON_FW_DOWNLOAD, BUTTON_FW_UPLOAD, BUTTON_DATE_TIME};
constexpr u8 kSimHrnButtons[] = {BUTTON_IDENT, BUTTON_FW_DOWNLOAD, BUTTON_FW_UPLOAD,
                                 BUTTON_DATE_TIME, BUTTON_SSHD_CONFIG};
constexpr u8 kSimIsimButtons[] = {BUTTON_IDENT, BUTTON_FW_DOWNLOAD, BUTTON_FW_UPLOAD};
// Button b of a type has the kind in entry b. Only Wrn disks get BUTTON_ENABLE, and it comes
// first.
constexpr u8 kDiskWrnButtons[] = {BUTTON_ENABLE, BUTTON_IDENT, BUTTON_FW_DOWNLOAD, BUTTON_REMOVE};
constexpr u8 kDiskHrnButtons[] = {BUTTON_IDENT, BUTTON_FW_DOWNLOAD, BUTTON_REMOVE};
constexpr u8 kDiskButtons[] = {BUTTON_IDENT, BUTTON_REMOVE};

// Everything a family shows, per FruType.
struct FamilyTables {
  // Each array has one entry per FRU type and is indexed directly by the type value. validType
  // keeps that value within FRU_SES..FRU_PS before any access.
  List items[5];
  const u8* order[5];  // null: shown in item order
  // An empty List gives the type no buttons; every family leaves fans and power supplies without
  // buttons.
  List buttons[5];
};

// Wrn is the only family with a fan display order, and kFanWrnOrder matches the seven items of
// kFanWrn.
constexpr FamilyTables kWrnTables{
    {list(kSesShort), list(kSimWrn), list(kDisk), list(kFanWrn), list(kPs)},
    {kSesOrder, kSimWrnOrder, kDiskOrder, kFanWrnOrder, nullptr},
    {list(kIdentOnly), list(kSimButtons), list(kDiskWrnButtons), {}, {}},
};
constexpr FamilyTables kHrnTables{
    {list(kSesShort), list(kSimHrn), list(kDisk), list(kFan), list(kPsHrn)},
    {kSesOrder, kSimHrnOrder, kDiskOrder, nullptr, nullptr},
    {list(kIdentOnly), list(kSimHrnButtons), list(kDiskHrnButtons), {}, {}},
};
constexpr FamilyTables kPlvTables{
    {list(kSesPlv), list(kSimPlv), list(kDisk), list(kFan), list(kPs)},
    {nullptr, nullptr, kDiskOrder, nullptr, nullptr},
    {list(kIdentOnly), list(kSimButtons), list(kDiskButtons), {}, {}},
};
// Isim has no fan or power supply items: dataCount returns 0 for those types, so validItem rejects
// every item of them.
constexpr FamilyTables kIsimTables{
    {list(kSesIsim), list(kSimIsim), list(kDisk), {}, {}},
    {nullptr, nullptr, kDiskOrder, nullptr, nullptr},
    {list(kIdentOnly), list(kSimIsimButtons), list(kDiskButtons), {}, {}},
};

// A family not matched above, Isim included, falls through to the Isim tables, so the function
// always returns a table.
const FamilyTables& tablesOf(const ModuleTraits& m) {
  switch (m.family) {
    case ItemFamily::Wrn: return kWrnTables;
    case ItemFamily::Hrn: return kHrnTables;
    case ItemFamily::Plv: return kPlvTables;
    case ItemFamily::Isim: break;
  }
  return kIsimTables;
}

// The table arrays rely on this range. Each table reader checks it, either directly or through
// dataCount or buttonCount.
bool validType(int type) { return type >= FRU_SES && type <= FRU_PS; }
bool inRange(int i, int count) { return i >= 0 && i < count; }

// These items stay in their lists, so display ids keep their positions, but isDataSupported
// reports them as unsupported. SIM item 15 exists only in the Hrn list, where it is id 29; the
// Isim SIM list is too short to reach it.
bool hidden(const ModuleTraits& m, int type, int index, int item) {
  if (type == FRU_DISK && item == 5) return true;  // Vendor
  if (type == FRU_SIM && item == 15)
    return m.family == ItemFamily::Hrn || m.family == ItemFamily::Isim;
  if (type == FRU_FAN && m.family == ItemFamily::Wrn)  // module serial and part of the PSU fans
    return (item == 5 || item == 6) && (index == 0 || index == 1);
  return false;
}

// Writes the word, a blank and the number, truncated to kNameKeySize bytes, so out must hold at
// least that many bytes.
void putWordNumber(char* out, int word, int number) {
  std::snprintf(out, kNameKeySize, "%s %d", g_name_table[word], number);
}

// The text getter of an item name; the Position item is the module's own.
FruTextGetter textGetter(int id, int type) {
  // The id ranges are tested before the switch, so no id inside them reaches a case. ID_POSITION
  // has no case and falls to fieldInvalidString, which is why dataValueKey handles it first.
  if (id >= 65 && id <= 73) return fieldTemperature;
  if (id >= 81 && id <= 96) return fieldVoltage;
  if (id >= 97 && id <= 100) return fieldSasConnector;
  switch (id) {
    case ID_NAME: return fieldFruName;
    case ID_SAS_ADDRESS: return fieldSasAddress;
    case ID_ENCLOSURE_ID: return fieldEnclosureId;
    case ID_VENDOR: return fieldVendor;
    case ID_PRODUCT_NAME: return fieldProductName;
    case ID_FIRMWARE: return fieldFirmwareVersion;
    case ID_STATUS: return fieldStatus;
    case ID_SCSI_MODE: return fieldScsiMode;
    case ID_SERIAL_NO: return fieldSerialNo;
    case ID_PART_NO: return fieldPartNo;
    case 106: return fieldIsim1SerialNo;
    case 107: return fieldIsim1PartNo;
    case 108: return fieldIsim1FirmwareVersion;
    case 109: return fieldIsim2SerialNo;
    case 110: return fieldIsim2PartNo;
    case 111: return fieldIsim2FirmwareVersion;
    case ID_CAPACITY: return fieldCapacity;
    // The same id reads differently by type: a disk uses its disk type and link speed, while any
    // other type uses the type name and fan speed.
    case ID_TYPE: return type == FRU_DISK ? fieldDiskType : fieldTypeName;
    case ID_SPEED: return type == FRU_DISK ? fieldLinkSpeed : fieldFanSpeed;
    default: return fieldInvalidString;
  }
}

FruValueGetter valueGetter(int id, int type) {
  // Only temperatures, voltages, capacity and fan speed have a numeric getter. Everything else,
  // disk link speed included, reads through valueNone.
  if (id >= 65 && id <= 73) return valueTemperature;
  if (id >= 81 && id <= 96) return valueVoltage;
  if (id == ID_CAPACITY) return valueCapacity;
  if (id == ID_SPEED && type == FRU_FAN) return valueFanSpeed;
  return valueNone;
}

// The FRU is one the model has, the item one of its type's list.
bool validItem(const ModuleTraits& m, int type, int index, int item) {
  // dataCount returns 0 for a type out of range, so the item check also fails then.
  return validType(type) && inRange(index, fruCount(m, type)) && inRange(item, dataCount(m, type));
}

}  // namespace

int fruCount(const ModuleTraits& m, int type) {
  // SES always counts 2, and SIM counts 2 except for Isim's single SIM. Disk, fan and PSU counts
  // come from the traits, and an unknown type counts 0.
  switch (type) {
    case FRU_SES: return 2;
    case FRU_SIM: return m.family == ItemFamily::Isim ? 1 : 2;
    case FRU_DISK: return m.disks;
    case FRU_FAN: return m.fans;
    case FRU_PS: return m.psus;
    default: return 0;
  }
}

// A FRU index the model lacks still gets the name the model gives that
// index ("Disk 30"), so that a message can say which FRU was asked for.
void fruName(const ModuleTraits& m, JbodRecord* jbod, int type, int index, char* out) {
  // A negative index or an unknown type still writes the invalid-string text, so out always ends
  // up holding a name.
  if (!validType(type) || index < 0) {
    std::snprintf(out, kNameKeySize, "%s", g_name_table[NAME_ID_INVALID_STRING]);
    return;
  }
  if (type == FRU_FAN) {
    switch (m.family) {
      case ItemFamily::Wrn:
        // Wrn names its fans in pairs: indexes 0 and 1 give kWordPsFan with 0 and 1, and indexes 2
        // and 3 give kWordFan with 0 and 1 (index % 2).
        if (index < 4) return putWordNumber(out, index < 2 ? kWordPsFan : kWordFan, index % 2);
        break;
      case ItemFamily::Hrn:
        // Hrn names fans 0 to 3 with kWordPsFan and the index itself.
        if (index < 4) return putWordNumber(out, kWordPsFan, index);
        break;
      case ItemFamily::Plv:
        // For Plv, indexes 0 to 7 become kWordSystemFan 0 to 7, and indexes 8 and 9 become
        // kWordPsFan 0 and 1.
        if (index < 8) return putWordNumber(out, kWordSystemFan, index);
        if (index < 10) return putWordNumber(out, kWordPsFan, index - 8);
        break;
      case ItemFamily::Isim:
        break;
    }
  }
  // Every other case reaches this call: non-fan types, Isim fans, and fan indexes past the ones
  // the family names.
  formatFruName(jbod, type, index, out, kNameKeySize);
}

int dataCount(const ModuleTraits& m, int type) {
  return validType(type) ? tablesOf(m).items[type].count : 0;
}

// A bad request returns NAME_ID_INVALID_STRING rather than a negative value, so dataNameKey can
// index g_name_table without a check.
int dataNameId(const ModuleTraits& m, int type, int item) {
  if (!validType(type) || !inRange(item, dataCount(m, type))) return NAME_ID_INVALID_STRING;
  return tablesOf(m).items[type].ids[item];
}

const char* dataNameKey(const ModuleTraits& m, int type, int item) {
  return g_name_table[dataNameId(m, type, item)];
}

// A display id out of range comes back unchanged rather than flagged. A null order maps each
// display id to itself.
int dataIdByDisplayId(const ModuleTraits& m, int type, int displayId) {
  if (!validType(type) || !inRange(displayId, dataCount(m, type))) return displayId;
  const u8* order = tablesOf(m).order[type];
  return order ? order[displayId] : displayId;
}

// Besides passing the model's own tables, the item must lie below the item count of the product
// row serving this enclosure, which may be smaller. If there is no row or no count slot, the item
// is unsupported.
bool isDataSupported(const ModuleTraits& m, JbodRecord* jbod, int type, int index, int item) {
  if (!validItem(m, type, index, item) || hidden(m, type, index, item)) return false;
  // The item count of the row that serves the enclosure.
  ProductDesc* row = productRow(jbod);
  return row && row->getFruDataCount && item < row->getFruDataCount(type);
}

void dataValueKey(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                  int item, char* out) {
  // A bad request still writes the invalid text into out, through a getter with the same
  // signature.
  if (!validItem(m, type, index, item))
    return fieldInvalidString(jbod, sim, type, index, item, out);
  int id = dataNameId(m, type, item);
  // Position is built here rather than by a getter, because it depends on the family and the fan
  // index.
  if (id == ID_POSITION) return fanPosition(m, jbod, index, out);
  textGetter(id, type)(jbod, sim, type, index, item, out);
}

s64 longDataValue(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                  int item) {
  // A bad request also returns 0, so only isLongDataValue tells a real zero apart from one.
  if (!validItem(m, type, index, item)) return 0;
  return valueGetter(dataNameId(m, type, item), type)(jbod, sim, type, index, item);
}

bool isLongDataValue(const ModuleTraits& m, JbodRecord* jbod, int sim, int type, int index,
                     int item) {
  if (!validItem(m, type, index, item)) return false;
  int id = dataNameId(m, type, item);
  // Capacity counts as numeric only once the disk's capacity has been read. Temperatures, voltages
  // and any non-disk speed always count, and these ranges must match valueGetter's.
  if (id == ID_CAPACITY) return diskCapacityRead(jbod, sim, type, index);
  return (id >= 81 && id <= 96) || (id >= 65 && id <= 73) || (id == ID_SPEED && type != FRU_DISK);
}

int buttonCount(const ModuleTraits& m, int type) {
  return validType(type) ? tablesOf(m).buttons[type].count : 0;
}

int buttonKind(const ModuleTraits& m, int type, int button) {
  // buttonCount gives 0 for an invalid type. This range check therefore also guards the table
  // index and the null ids of an empty List.
  if (!inRange(button, buttonCount(m, type))) return 0;
  return tablesOf(m).buttons[type].ids[button];
}

void fanPosition(const ModuleTraits& m, JbodRecord* jbod, int index, char* out) {
  // These are the position words for fan indexes 0 to 3. Hrn gives the first two fans kWordPs0 and
  // the next two kWordPs1.
  static constexpr int kWrn[] = {kWordPs0, kWordPs1, kWordLeft, kWordRight};
  static constexpr int kHrn[] = {kWordPs0, kWordPs0, kWordPs1, kWordPs1};
  int word = NAME_ID_INVALID_STRING;
  // Plv fans carry their position in their name, so Position repeats fruName's text. Isim, or an
  // index outside 0 to 3, keeps the invalid text.
  if (m.family == ItemFamily::Plv) return fruName(m, jbod, FRU_FAN, index, out);
  if (m.family == ItemFamily::Wrn && inRange(index, 4)) word = kWrn[index];
  if (m.family == ItemFamily::Hrn && inRange(index, 4)) word = kHrn[index];
  std::snprintf(out, kNameKeySize, "%s", g_name_table[word]);
}

}  // namespace models
