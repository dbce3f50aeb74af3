// A rig file: the host the emulator stands in for. JSON, validated strictly:
// an unknown key, a key given twice or a bad value is refused with a message
// naming the file, the line and the key ("rig.json:12: enclosures[0].fans.3.rpm:
// must be between 0 and 20470"). docs/rigs.md describes every key; rigKeys()
// lists them as the loader reads them.
//
//   { "ports": 2,
//     "enclosures": [ { "id": "encA", "model": "plv", "serial": "...",
//                       "logicalId": "500a0b8c00001000", "enclosureNumber": 1,
//                       "sims": [ { "port": 0, "path": 0, "target": 8, "lun": 0,
//                                   "sasAddress": "500a0b8c00001003",
//                                   "revision": "0112", "platformRevision": 112,
//                                   "serial": "...", "partNumber": "...",
//                                   "widePorts": [ { "attached": "end", "sasAddress": "..." } ],
//                                   "upstream": "encB.sim0",
//                                   "log": { "capacity": 4096, "events": [ [ 9, 3 ] ],
//                                            "generate": 0, "quirk": "overCount" },
//                                   "withoutPages": [ 19 ], "phyCounters": [ ... ],
//                                   "microcodeStatus": [ 18, 17 ],
//                                   "download": { "busySeconds": 30, "outcome": "done",
//                                                 "restartSeconds": 20, "imageSize": 262144 } } ],
//                       "partNumber": "...", "modules": [ { "serial": "...", "partNumber": "..." } ],
//                       "phyCounters": [ [ 0, 0, 0, 0 ], [ 12, 3, 1, 0 ] ],
//                       "slots": { "1": { "ident": true }, "7": { "fault": true } },
//                       "fans": [ { "rpm": 5200 } ], "powerSupplies": { "1": { "off": true } },
//                       ... one key per element kind (elementKinds() in rig.cpp) } ],
//     (an element list is an object of element index to element, or an
//     array from element 0; every element may hold "status" and "ident")
//     "disks": [ { "id": "d0", "interface": "sas", "vendor": "...", "product": "...",
//                  "revision": "...", "serial": "...", "naa": "5000c50000000001",
//                  "blocks": 1000000, "blockLength": 512, "grownDefects": 0,
//                  "naaAfterUpdate": "5000c50000000002" (its port's NAA after a firmware image),
//                  (a SATA disk: "interposer": "LSI SS2530", "interposerPageLength": 162,
//                   "interposerFailOffset": 4096)
//                  "enclosure": "encA", "slot": 0, "portIdentifier": "naa",
//                  "paths": [ { "port": 0, "path": 0, "target": 20, "lun": 0,
//                               "sasAddress": "...", "physicalDrive": 0 } ] } ],
//     RAID controllers; a SIM or a disk path behind one names it in place of
//     (a SIM: or beside) its port address: { "controller": "arc0", "channel": 0,
//     "device": 5 } behind an Adaptec adapter, { "controller": "mr0",
//     "deviceId": 17, "enclDeviceId": 252 } behind a MegaRAID controller.
//     "controllers": [ { "id": "arc0", "kind": "adaptec", "pciVendor": 36869,
//                        "pciDevice": 652, "pciSubVendor": 0, "pciSubDevice": 0,
//                        "events": [ { "type": 8192, "subtype": 24, "subtypeCode": 0,
//                                      "logicalDrive": 0, "text": "..." } ] },
//                      { "id": "mr0", "kind": "megaraid", "productName": "...",
//                        "version": [ "07.01", "00" ],
//                        "components": [ { "name", "version", "buildDate", "buildTime" } ],
//                        "otherDevices": [ { "deviceId": 30, "enclDeviceId": 252, "type": 1 } ] } ],
//     "adaptecControllerCount": 1   (what the Adaptec SDK reports; default: its adapters)
//   }
#pragma once
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "kiv_types.h"
#include "models.h"

namespace kiv::emu {

class RigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Address {
  int port = 0;  // -1: not on any OS port
  u8 path = 0, target = 0, lun = 0;
  auto operator<=>(const Address&) const = default;
};

// Where a device sits behind a RAID controller.
struct RaidPath {
  std::string controller;  // empty: not behind a controller
  u32 channel = 0, device = 0;            // Adaptec
  u16 deviceId = 0, enclDeviceId = 0xFFFF;  // MegaRAID
};

struct DiskPath {
  Address address;
  RaidPath raid;
  u64 sasAddress = 0;       // the target port's address
  int physicalDrive = -1;   // claimed by the OS as "\\.\PhysicalDrive<n>"; -1 unclaimed
};

struct DiskSpec {
  std::string id;
  bool sata = false;
  std::string interposer;  // empty: none
  // An interposer's version log page: its total length picks the layout
  // (118, 142, 158 or 162); a firmware piece written at interposerFailOffset
  // is refused (-1: none).
  u32 interposerPageLength = 162;
  s64 interposerFailOffset = -1;
  std::string vendor, product, revision, serial;
  u64 naa = 0;  // logical unit name
  u64 blocks = 0;
  u32 blockLength = 512;
  std::string enclosure;  // empty: not in an enclosure
  int slot = -1;
  std::vector<DiskPath> paths;
  bool absent = false;
  // Grown defects: entries of the grown defect list (SAS), or non-zero
  // entries of SMART log 0xA8 (SATA).
  int grownDefects = 0;
  // How VPD page 0x83 names the target port: an NAA designator (as SAS
  // disks do), an 8-byte vendor-specific one, or none at all.
  enum class PortId { Naa, Vendor, None } portId = PortId::Naa;
  // The target port name VPD page 0x83 reports on every path once a
  // firmware image arrived (a drive that comes back as another unit); 0:
  // unchanged.
  u64 naaAfterUpdate = 0;
};

// One of a SIM's three wide ports and what is cabled to it.
struct WidePort {
  u8 attachedType = 0;  // 0 nothing, 1 end device (a host), 2 expander
  u64 attachedSasAddress = 0;
};

// A SIM's system log at start: its capacity in bytes (a multiple of 8), the
// events it holds, oldest first, as (event code, parameter), then `generate`
// more entries of real event codes. `quirk` makes the SIM answer a log
// request wrongly: "overCount" reports twice the bytes of entries it sends,
// "emptyWithMore" sends no entry but `more` for every block after the first.
struct LogSpec {
  u32 capacity = 4096;
  std::vector<std::pair<u8, u8>> events;
  int generate = 0;
  std::string quirk;
};

struct SimSpec {
  std::string id;  // "<enclosure id>.sim<n>"
  Address address;
  RaidPath raid;
  u64 sasAddress = 0;
  std::string revision;  // 4 characters: INQUIRY revision and configuration page revision
  u16 platformRevision = 0;
  bool absent = false;  // not present until a re-enumeration brings it
  nlohmann::json fruId;  // {"serial", "partNumber"} of its String In record
  std::vector<WidePort> widePorts;
  // "<enclosure id>.sim<n>": this SIM's upstream port is cabled to the first
  // free downstream port of that SIM; the wide ports of both say so.
  std::string upstream;
  LogSpec log;
  std::vector<u8> withoutPages;  // diagnostic pages this SIM neither lists nor serves
  // Its expander's error counters per PHY; null: the enclosure's "phyCounters".
  nlohmann::json phyCounters;
  // Download microcode status bytes the SIM reports, one per status read,
  // once an image has arrived whole; the last one stays. Empty: the download
  // below.
  std::vector<u8> microcodeStatus;
  // What the SIM does with a whole image ("download"): it is busy for
  // busySeconds of virtual time, then done (it restarts, gone for
  // restartSeconds, and comes back with the image's revision) or failed;
  // "refused" refuses the first piece. Its own image, read back with READ
  // BUFFER until a download replaces it, holds imageSize bytes.
  enum class DownloadOutcome { Done, Failed, Refused };
  struct Download {
    u32 busySeconds = 30;
    DownloadOutcome outcome = DownloadOutcome::Done;
    u32 restartSeconds = 20;
    u32 imageSize = 262144;
  } download;
};

struct EnclosureSpec {
  std::string id;
  const ModelInfo* model = nullptr;
  std::string vendor, product, productCode;  // the model's unless the rig overrides them
  std::string serial;
  u64 logicalId = 0;
  u8 enclosureNumber = 0;  // what the String In page reports
  std::vector<SimSpec> sims;
  // Initial state of the enclosure that pages read and control pages change:
  // "nickname", "time" (the enclosure clock, "YYYY-MM-DD hh:mm:ss", at virtual
  // time "timeSetAtMs"), "fruIds" (the five String In records: SIM 0, SIM 1,
  // midplane, modules 0 and 1, each {"serial", "partNumber"}), "phyCounters"
  // (per PHY from 0 its four error counters, for every SIM without its own),
  // and under
  // "elements" per element kind ("slots", "fans", "powerSupplies",
  // "temperatureSensors", "voltageSensors", "alarms", "controllers",
  // "enclosureElement", "sasConnectors", "sasExpanders") one object per
  // element of the model.
  nlohmann::json initialState;
  std::vector<DiskSpec> disks;  // the rig's disks in its slots
};

struct ControllerComponent {
  std::string name, version, buildDate, buildTime;
};

struct RaidEventSpec {
  u32 type = 0, subtype = 0, subtypeCode = 0, logicalDrive = 0;
  std::string text;
};

// A device only a controller lists (a tape): never addressed by a command.
struct OtherDevice {
  u16 deviceId = 0, enclDeviceId = 0xFFFF;
  u8 type = 0;
};

struct ControllerSpec {
  std::string id;
  bool adaptec = false;  // else MegaRAID
  int index = 0;         // position among the controllers of its kind
  // Adaptec adapter.
  u16 pciVendor = 0x9005, pciDevice = 0x028C, pciSubVendor = 0, pciSubDevice = 0;
  std::vector<RaidEventSpec> events;  // queued at start, handed over once
  // MegaRAID controller.
  std::string productName, versionMajor = "07.01", versionMinor = "00";
  std::vector<ControllerComponent> components;
  std::vector<OtherDevice> otherDevices;
};

struct Rig {
  std::string source;  // file name, for messages
  // Of what the rig says (as loaded: whitespace, line ends and the order of
  // keys aside), and of the file's bytes, as the earlier versions saved it:
  // a state saved for another rig is discarded.
  std::string digest, bytesDigest;
  int ports = 0;
  std::vector<EnclosureSpec> enclosures;
  std::vector<DiskSpec> disks;
  std::vector<ControllerSpec> controllers;
  int adaptecControllerCount = 0;

  const ControllerSpec* findController(const std::string& id) const {
    for (const auto& c : controllers)
      if (c.id == id) return &c;
    return nullptr;
  }
  // Things that load but are likely mistakes ("rig.json:7: warning:
  // enclosures[1].serial: ..."); programs print them on standard error.
  std::vector<std::string> warnings;
};

// Both throw RigError("<source>:<line>: <key path>: <what>").
Rig loadRig(const std::string& path);
Rig parseRig(const std::string& text, const std::string& source);

// A key the loader reads: the place of its object in the rig ("",
// "enclosures[]", "enclosures[].fans[]", "disks[].paths[]", ...) and its name.
struct RigKey {
  std::string scope, key;
  auto operator<=>(const RigKey&) const = default;
};
std::vector<RigKey> rigKeys();
// The words an element's "status" may hold.
std::vector<std::string> elementStatusWords();
// A whole-number value of an element and its bounds: the element kind (its
// key of the enclosure state's "elements"), the value's key, lowest, highest.
struct ElementValueRange {
  std::string kind, value;
  s64 lo, hi;
};
std::vector<ElementValueRange> elementValueRanges();

// FNV-1a over bytes, as 16 hex digits.
std::string digestOf(const std::string& bytes);

}  // namespace kiv::emu
