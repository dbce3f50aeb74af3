// Rigs of large hosts, generated: plv enclosures with dual-path SAS disks in
// their first slots, spread over pairs of ports. Enclosure e is cabled to
// the port pair e % (ports / 2): SIM 0 and the first path of each of its
// disks on the pair's first port, SIM 1 and the second paths on the second.
// Loose disks (in no enclosure) come first, on ports 0 and 1. Each port
// numbers its units from target 0 of path 0 on, 255 targets a path. A cabled
// host attaches each SIM's upstream port to a host port of its own.
//
// Every disk has a number k (the enclosures' disks first, enclosure by
// enclosure, then the loose ones) from which its identity follows: the tests
// check what the programs read against hostDisk(k).
#pragma once
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "kiv_types.h"

namespace kiv::emu::test {

struct HostShape {
  int enclosures = 64;
  int disksPerEnclosure = 12;
  int ports = 8;
  int looseDisks = 0;
  bool cabled = false;
};

struct HostDisk {
  std::string serial;
  u64 naa;
  u64 blocks;     // of 512 bytes: (1000 + k) decimal gigabytes
  int gigabytes;  // what getdiskinfo shows
};

inline std::string hostEnclosureSerial(int e) {
  char text[16];
  std::snprintf(text, sizeof text, "PLV64H%07d", e);
  return text;
}

inline HostDisk hostDisk(int k) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "ZH%06d", k);
  constexpr u64 kBlocksPerGigabyte = 1000000000 / 512;
  return {serial, 0x5000c50060000000ull + 4ull * u64(k), u64(1000 + k) * kBlocksPerGigabyte,
          1000 + k};
}

inline std::string hex16(u64 v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

inline nlohmann::json hostRig(const HostShape& shape) {
  using nlohmann::json;
  int pairs = shape.ports / 2;
  std::map<int, int> nextUnit;  // per port
  auto place = [&](int port) {
    int unit = nextUnit[port]++;
    return json{{"port", port}, {"path", unit / 255}, {"target", unit % 255}};
  };
  json disks = json::array();
  auto addDisk = [&](int k, const std::string& enclosure, int slot, int firstPort) {
    HostDisk d = hostDisk(k);
    json paths = json::array();
    for (int p = 0; p < 2; ++p) {
      json path = place(firstPort + p);
      path["sasAddress"] = hex16(d.naa + 1 + u64(p));
      paths.push_back(path);
    }
    json disk = {{"id", "d" + std::to_string(k)}, {"interface", "sas"}, {"vendor", "SEAGATE"},
                 {"product", "ST8000NM0075"}, {"revision", "E004"}, {"serial", d.serial},
                 {"naa", hex16(d.naa)}, {"blocks", d.blocks}, {"paths", paths}};
    if (!enclosure.empty()) {
      disk["enclosure"] = enclosure;
      disk["slot"] = slot;
    }
    disks.push_back(disk);
  };
  int enclosureDisks = shape.enclosures * shape.disksPerEnclosure;
  for (int i = 0; i < shape.looseDisks; ++i) addDisk(enclosureDisks + i, "", 0, 0);

  json enclosures = json::array();
  for (int e = 0; e < shape.enclosures; ++e) {
    int firstPort = 2 * (e % pairs);
    u64 logicalId = 0x500a0b8c50000000ull + (u64(e) << 12);
    json sims = json::array();
    for (int s = 0; s < 2; ++s) {
      json sim = place(firstPort + s);
      sim["sasAddress"] = hex16(logicalId + (s ? 0x7e : 0x3e));
      sim["revision"] = "0112";
      sim["platformRevision"] = 112;
      if (shape.cabled)
        sim["widePorts"] = json::array(
            {{{"attached", "end"}, {"sasAddress", hex16(0x500605b000000000ull + u64(2 * e + s))}}});
      sims.push_back(sim);
    }
    std::string id = "plv" + std::to_string(e);
    enclosures.push_back({{"id", id}, {"model", "plv"}, {"serial", hostEnclosureSerial(e)},
                          {"logicalId", hex16(logicalId)}, {"sims", sims}});
    for (int slot = 0; slot < shape.disksPerEnclosure; ++slot)
      addDisk(e * shape.disksPerEnclosure + slot, id, slot, firstPort);
  }
  return {{"ports", shape.ports}, {"enclosures", enclosures}, {"disks", disks}};
}

}  // namespace kiv::emu::test
