// The read-only commands: show, show_serialno, show_partno, getdiskinfo,
// finddisk and getdisklinkspeed. Each runs one discovery pass and prints what the
// enclosures' cached records and the per-enclosure interface give.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/api/api.h"
#include "cli.h"
#include "numbering.h"
#include "core/diag/debug_log.h"
#include "core/discovery/discovery.h"
#include "core/discovery/left_out.h"
#include "core/discovery/shared_serials.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_fields.h"
#include "core/fruid/fruid.h"
#include "core/ops/element_ops.h"
#include "core/fru/fru_types.h"
#include "core/discovery/startup.h"

int showFru(int jbod, int sim, int type, int index) {
  char name[kNameKeySize] = {};
  cli_getFruNameKey(jbod, type, index, name);
  if (!fruExists(jbod, type, index)) {
    std::printf("No such FRU - JBOD%d %s.\n\n", jbod, name);
    return CLI_OK;
  }
  std::printf("JBOD%d %s:\n", jbod, name);
  int result = printFruItems(jbod, sim, type, index);
  std::printf("\n");
  return result;
}

int printFruItems(int jbod, int sim, int type, int index, FruItemViewer viewer) {
  FirstFailure failed;
  int items = cli_getFruDataCount(jbod, type);
  for (int i = 0; i < items; ++i) {
    int id = cli_getFruDataIdByDisplayId(jbod, type, i);
    if (!cli_isFruDataSupported(jbod, type, index, id)) continue;
    FruItemView view = viewer ? viewer(sim, type, index, i) : FruItemView{sim, ""};
    char value[kNameKeySize] = {};
    cli_getFruDataValueKey(jbod, view.sim, type, index, id, value);
    if (readFailedShown(g_jbod[jbod], view.sim, type, index, value)) failed.note(CLI_READ_FAILED);
    printableText(value);
    std::printf("\t%s: %s%s\n", cli_getFruDataNameKey(jbod, type, id), view.label, value);
    std::fflush(stdout);
  }
  return failed.status();
}

void printableText(char* text) {
  sanitizeText(reinterpret_cast<u8*>(text), static_cast<int>(std::strlen(text)));
}

int showAll() {
  FirstFailure failed;
  for (int i = 0; i < getJbodCount(); ++i) {
    std::printf("JBOD%d %s\n", i, g_jbod[i]->serialNo);
    int mask = getSimMask(i);
    if (mask == 0) {
      failed.note(jbodWithoutSim(i));
      continue;
    }
    int s = workingSim(mask);
    failed.note(showFru(i, s, FRU_SES, s));
    std::printf("\n");
    for (int t = 1; t < getFruTypeCount(i); ++t) {
      for (int j = 0; j < cli_getFruCount(i, t); ++j) failed.note(showFru(i, s, t, j));
      std::printf("\n");
    }
  }
  int complete = listingComplete();
  return complete != CLI_OK ? complete : failed.status();
}

int listingComplete() {
  // An enclosure none of whose SIMs could be identified is missing from the
  // listing; a device listed as no enclosure (a dead disk) leaves none out.
  if (!unidentifiedMayHoldSims()) return CLI_OK;
  std::printf("Not every device could be identified: an enclosure may be missing above.\n");
  return CLI_READ_FAILED;
}

namespace {

// The one FRU or JBOD that show_serialno and show_partno read.
struct IdentityTarget {
  int jbod;
  int type;  // FRU_SES with index 0 for the JBOD form (the backplane)
  int index;
  bool jbodForm;
};

// argv[2] as a single FRU, else as a single JBOD; false when it is neither.
bool parseIdentityTarget(const char* text, IdentityTarget& t) {
  if (FruListPtr frus{parseFruSpecList(text)}) {
    if (frus->next || frus->first != frus->last) return false;
    t = {frus->jbod, frus->type, frus->first, false};
    return true;
  }
  if (JbodListPtr jbods{parseJbodList(text)}) {
    if (jbods->next) return false;
    t = {jbods->jbod, FRU_SES, 0, true};
    return true;
  }
  return false;
}

// The shared frame of show_serialno and show_partno: arguments, discovery,
// the SIM mask and the FRU's existence. CLI_OK with target and sim set, or
// the command's result.
int openIdentityTarget(int argc, char** argv, IdentityTarget& target, int& sim) {
  if (argc != 3 || !parseIdentityTarget(argv[2], target)) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  int mask = getSimMask(target.jbod);
  if (mask == 0) return noUsableSim(target.jbod);
  if (!target.jbodForm && !fruExists(target.jbod, target.type, target.index))
    return noSuchFru(target.jbod, target.type, target.index);
  sim = target.type == FRU_SIM ? target.index : workingSim(mask);
  return CLI_OK;
}

// "PHYSICALDRIVE" and one or more decimal digits; N their value.
bool parsePhysicalDrive(const char* text, int& n) {
  static const char kPrefix[] = "PHYSICALDRIVE";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  if (std::strncmp(text, kPrefix, kPrefixLength) != 0) return false;
  const char* digits = text + kPrefixLength;
  int read = parseDecimal(digits, &n);
  return read > 0 && digits[read] == '\0';
}

const char* const kLinkSpeedNames[] = {"Uninstalled", "1.5G", "3G", "6G"};

// The disk record of a slot that a present SIM reaches and whose status is
// normal, or null.
const DiskRecord* normalDisk(int jbod, int mask, int disk, int& sim) {
  sim = diskPathSim(jbod, mask, disk);
  if (sim < 0 || cli_getFruStatus(jbod, sim, FRU_DISK, disk) != STATUS_NORMAL) return nullptr;
  return cli_getDiskRecord(jbod, sim, disk);
}

// A disk's value as getdiskinfo prints it: its text when the last pass read
// it whole (`part`, a DISK_READ_* bit), else "NA", noted as a failed read.
std::string diskValue(const DiskRecord& r, u8 part, std::string text, FirstFailure& failed) {
  if (r.readWhole & part) return text;
  failed.note(CLI_READ_FAILED);
  return "NA";
}

// A text field of a record: up to its first zero byte, at most all but its last byte.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N - 1));
}

}  // namespace

int showDiskInfo(int jbod) {
  int mask = getSimMask(jbod);
  if (mask == 0) return jbodWithoutSim(jbod);
  FirstFailure failed;
  for (int d = 0; d < cli_getFruCount(jbod, FRU_DISK); ++d) {
    int sim;
    const DiskRecord* r = normalDisk(jbod, mask, d, sim);
    if (int unread = r ? -1 : unreadNormalDiskSim(jbod, mask, d); unread >= 0) {
      failed.note(diskBehindUnreadSim(d, unread, DiskLine::Listing));
      continue;
    }
    if (r == nullptr) {
      std::printf("[Disk%d]\nUnknown.\n", d);
      continue;
    }
    // Whole gigabytes: the byte count without its last nine digits.
    std::string bytes = diskSizeDigits(*r);
    std::string gigabytes = bytes.size() > 9 ? bytes.substr(0, bytes.size() - 9) : "0";
    int glist = getGlistCount(g_jbod[jbod], sim, d);
    char glistText[16] = "NA";
    if (glist >= 0) std::snprintf(glistText, sizeof glistText, "%d", glist);
    char revision[5];
    revisionToText(r->revision, revision);
    std::string capacity = diskValue(*r, DISK_READ_CAPACITY, gigabytes + "G", failed);
    std::string vendor = diskValue(*r, DISK_READ_IDENTITY, fieldText(r->vendor), failed);
    std::string serial = diskValue(*r, DISK_READ_SERIAL, fieldText(r->serial), failed);
    std::string shownRevision = diskValue(*r, DISK_READ_IDENTITY, revision, failed);
    std::string productId = diskValue(*r, DISK_READ_IDENTITY, fieldText(r->product), failed);
    std::printf(
        "[Disk%d]\nCapacity=%s\nVendor ID=%s\nType=%s\nSerial Number=%s\n"
        "Revision=%s\nProduct ID=%s\nGLIST Count=%s\n",
        d, capacity.c_str(), vendor.c_str(), (r->flags & DISK_SATA) ? "SATA" : "SAS",
        serial.c_str(), shownRevision.c_str(), productId.c_str(), glistText);
  }
  return failed.status();
}

int showDiskInfoByEnclosure(int enclosureNumber) {
  bool found = false;
  FirstFailure failed;
  for (int i = 0; i < getJbodCount(); ++i) {
    if (g_jbod[i]->enclosureNumber != static_cast<u32>(enclosureNumber)) continue;
    found = true;
    std::printf("[JBOD%d]\n", i);
    failed.note(showDiskInfo(i));
    std::printf("\n\n");
  }
  if (!found) std::printf("No such device.\n");
  return failed.status();
}

int showDiskLinkSpeed(int jbod, int check, int speed) {
  int mask = getSimMask(jbod);
  if (mask == 0) return jbodWithoutSim(jbod);
  // With check, a slot not at the speed decides the answer; one that could
  // not be read leaves it open unless another slot decides it.
  bool allAtSpeed = true;
  int unreadDisk = -1, unreadSim = -1;
  FirstFailure failed;
  for (int d = 0; d < cli_getFruCount(jbod, FRU_DISK); ++d) {
    int sim;
    const DiskRecord* r = normalDisk(jbod, mask, d, sim);
    int unread = r ? -1 : unreadNormalDiskSim(jbod, mask, d);
    int code = r ? (r->flags >> 6) & 3 : -1;
    if (check) {
      if (unread < 0 && code != speed) allAtSpeed = false;
      if (unread >= 0 && unreadDisk < 0) {
        unreadDisk = d;
        unreadSim = unread;
      }
    } else if (unread >= 0) {
      failed.note(diskBehindUnreadSim(d, unread, DiskLine::Listing));
    } else if (r) {
      std::printf("[Disk%d]\nLinkSpeed=%s\n", d, kLinkSpeedNames[code]);
    } else {
      std::printf("[Disk%d]\nUnknown.\n", d);
    }
  }
  if (check && allAtSpeed && unreadDisk >= 0)
    failed.note(diskBehindUnreadSim(unreadDisk, unreadSim, DiskLine::Row));
  else if (check)
    std::printf(allAtSpeed ? "0" : "1");
  closeSES();
  return failed.status();
}

int listingResult(int result) {
  bool partial = devicesLeftOut() > 0 || sharedSerialCount() > 0;
  return result == CLI_OK && partial ? CLI_READ_FAILED : result;
}

int main_show(int argc, char** argv) {
  if (argc < 3) return CLI_BAD_ARGS;
  // The listings record what they show before they print it.
  if (std::strcmp(argv[2], "jbod") == 0) {
    if (int r = discoverEnclosures(); r != CLI_OK) return r;
    int recorded = recordEveryJbodShown();
    printJbodList();
    int complete = listingResult(listingComplete());
    return recorded != CLI_OK ? recorded : complete;
  }
  if (std::strcmp(argv[2], "all") == 0) {
    if (int r = discoverEnclosures(); r != CLI_OK) return r;
    int recorded = recordEveryJbodShown();
    int result = showAll();
    return recorded != CLI_OK ? recorded : listingResult(result);
  }
  FruListPtr list{parseFruSpecList(argv[2])};
  if (!list) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  FirstFailure failed;
  for (const FruSpec* item = list.get(); item; item = item->next) {
    int mask = getSimMask(item->jbod);
    if (mask == 0) {
      failed.note(jbodWithoutSim(item->jbod));
      continue;
    }
    for (int i = item->first; i <= item->last; ++i)
      failed.note(showFru(item->jbod, workingSim(mask), item->type, i));
  }
  return listingResult(failed.status());
}

int main_show_serial_no(int argc, char** argv) {
  IdentityTarget t;
  int sim;
  if (int result = openIdentityTarget(argc, argv, t, sim); result != CLI_OK) return result;
  char serial[34] = {};
  if (cli_getFruSerialNo(t.jbod, sim, t.type, t.index, serial) != 0) {
    std::printf("Get serial number fail\n");
    return CLI_READ_FAILED;
  }
  std::printf("%s\n", serial);
  return CLI_OK;
}

// The system part number of an extended-control model, from the enclosure's
// FRU-id record: exactly its 20 bytes (zero bytes kept, other control bytes
// blanked) and a line end.
int showSystemPartNo(int jbod, int sim) {
  constexpr u32 kSystemPartNo = 20;
  u8 part[kSystemPartNo] = {};
  if (getFruIdPartNo(cli_getSimDeviceHandle(jbod, sim), part, kSystemPartNo) != 0) {
    std::printf("Get part number fail\n");
    return CLI_READ_FAILED;
  }
  sanitizeText(part, int(kSystemPartNo));
  std::fwrite(part, 1, kSystemPartNo, stdout);
  std::printf("\n");
  return CLI_OK;
}

int main_show_part_no(int argc, char** argv) {
  IdentityTarget t;
  int sim;
  if (int result = openIdentityTarget(argc, argv, t, sim); result != CLI_OK) return result;
  if (t.jbodForm && cli_isExtCtrlPageSupported(t.jbod)) return showSystemPartNo(t.jbod, sim);
  char part[17] = {};
  if (cli_getFruPartNo(t.jbod, sim, t.type, t.index, part) != 0) {
    std::printf("Get part number fail\n");
    return CLI_READ_FAILED;
  }
  std::printf("%s\n", part);
  return CLI_OK;
}

int main_get_disk_info(int argc, char** argv) {
  if (argc < 3) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  if (std::strcmp(argv[2], "-e") == 0) {
    int enclosureNumber;
    if (argc < 4 || parseDecimal(argv[3], &enclosureNumber) == 0) return CLI_BAD_ARGS;
    return listingResult(showDiskInfoByEnclosure(enclosureNumber));
  }
  JbodListPtr list{parseJbodList(argv[2])};
  if (!list) return CLI_BAD_ARGS;
  FirstFailure failed;
  for (const JbodList* item = list.get(); item; item = item->next)
    failed.note(showDiskInfo(item->jbod));
  return listingResult(failed.status());
}

int main_find_disk(int argc, char** argv) {
  int n;
  if (argc != 3 || !parsePhysicalDrive(argv[2], n)) return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  u32 naa[2];
  if (getPhysicalDriveNaa(n, naa) != 0) {
    std::printf("JBOD:-1\nSlot:-1\n");
    return CLI_READ_FAILED;
  }
  for (int j = 0; j < getJbodCount(); ++j) {
    int disks = cli_getFruCount(j, FRU_DISK);
    debugLog(3, "disk count: %d\n", disks);
    for (int s = 0; s < 2; ++s) {
      if (g_jbod[j]->sim[s].status == nullptr) {
        debugLog(3, "jbod %d, ses %d is uninstalled\n", j, s);
        continue;
      }
      for (int d = 0; d < disks; ++d) {
        const DiskRecord* r = cli_getDiskRecord(j, s, d);
        if (r == nullptr || !(r->flags & DISK_BOUND)) continue;
        debugLog(3, "disk %d, sas_addr: %08x%08x\n", d, r->NAA[0], r->NAA[1]);
        if (r->NAA[0] == naa[0] && r->NAA[1] == naa[1]) {
          std::printf("JBOD:%d\nSlot:%d\n", j, d);
          return CLI_OK;
        }
      }
    }
  }
  std::printf("JBOD:-1\nSlot:-1\n");
  // The disk may sit in a slot of an enclosure that a SIM not read reaches.
  for (int j = 0; j < getJbodCount(); ++j)
    if (!simRead(j, 0) || !simRead(j, 1)) return CLI_READ_FAILED;
  return listingResult(CLI_OK);
}

int main_get_disk_link_speed(int argc, char** argv) {
  std::printf("main_get_disk_link_speed\r\n");
  if (argc != 3 && argc != 5) return CLI_BAD_ARGS;
  bool check = argc == 5;
  int speed = 0;
  if (check && (std::strcmp(argv[3], "-y") != 0 || parseDecimal(argv[4], &speed) == 0 ||
                speed >= 4))
    return CLI_BAD_ARGS;
  if (int r = discoverEnclosures(); r != CLI_OK) return r;
  JbodListPtr list{parseJbodList(argv[2])};
  if (!list) return CLI_BAD_ARGS;
  FirstFailure failed;
  for (const JbodList* item = list.get(); item; item = item->next)
    failed.note(showDiskLinkSpeed(item->jbod, check, speed));
  closeSES();
  return listingResult(failed.status());
}
