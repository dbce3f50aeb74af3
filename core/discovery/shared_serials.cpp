/*
 * Keeps, for each JBOD index, one note per distinct enclosure logical identifier whose SIM
 * reported that JBOD's serial, held in the vector s_namings for the whole pass. takeSimOfEnclosure
 * adds notes and decides whether a SIM belongs to the enclosure the JBOD already holds.
 * enclosuresNaming and sharedSerialCount count those notes, and warnSharedSerials prints one
 * warning for each JBOD named by two or more enclosures. clearSharedSerials must run before a
 * pass, or the counts carry over into it.
 */
#include "core/discovery/shared_serials.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/discovery/numbering_record.h"
#include "core/discovery/registry.h"

namespace {

// An enclosure whose SIM named a JBOD, once per JBOD and identifier.
struct Naming {
  int jbod;
  // Compared over all 8 bytes; only the first SIM of a (jbod, identifier) pair is noted, so source
  // is that SIM's.
  u8 logicalId[8];
  SerialSource source;
};
std::vector<Naming> s_namings;

// What parts the enclosures under JBOD jbod's serial, ending the warning.
std::string partedBy(int jbod) {
  bool bySim0 = false;
  // The SIM 0 ending is chosen when any enclosure noted under this JBOD took its serial from SIM
  // 0.
  for (const Naming& n : s_namings) bySim0 = bySim0 || (n.jbod == jbod && n.source == SerialSource::Sim0);
  if (!bySim0) return "until each enclosure has a serial of its own.";
  return std::string("until one of them reports another SIM 0 serial number: a ") +
         product[g_jbod[jbod]->productIndex].product_name +
         " goes by its SIM 0's serial, which no command of kiv_cli can change (setMIRQSystemSN writes the "
         "midplane's serial, which does not part them).";
}

}  // namespace

bool takeSimOfEnclosure(int jbod, const u8 logicalId[8], SerialSource source) {
  // An index outside the list is refused and nothing is noted for it.
  if (jbod < 0 || jbod >= g_jbod_count) return false;
  bool noted = false;
  for (const Naming& n : s_namings)
    noted = noted || (n.jbod == jbod && std::memcmp(n.logicalId, logicalId, sizeof n.logicalId) == 0);
  // Noting happens before the decision below, so an enclosure that is refused is still counted for
  // the warning.
  if (!noted) {
    Naming n{jbod, {}, source};
    std::memcpy(n.logicalId, logicalId, sizeof n.logicalId);
    s_namings.push_back(n);
  }
  const JbodRecord* rec = g_jbod[jbod];
  // Takes the SIM when the record's scanMark is not SCAN_SEEN, or when its identifier matches this
  // one; a second enclosure under a seen JBOD gets false but has been noted, so enclosuresNaming
  // reaches 2.
  return rec->scanMark != SCAN_SEEN || std::memcmp(rec->logicalId, logicalId, sizeof rec->logicalId) == 0;
}

int enclosuresNaming(int jbod) {
  int n = 0;
  for (const Naming& naming : s_namings) n += naming.jbod == jbod;
  return n;
}

int sharedSerialCount() {
  int shared = 0;
  // Counts serials, not enclosures: three enclosures under one JBOD add 1.
  for (int j = 0; j < g_jbod_count; ++j) shared += enclosuresNaming(j) > 1;
  return shared;
}

void warnSharedSerials() {
  NumberedEnclosure e{};
  for (int j = 0; j < g_jbod_count; ++j) {
    int n = enclosuresNaming(j);
    // A JBOD that enclosureAt cannot fill is skipped, since the warning needs its serial and
    // identifier.
    if (n < 2 || !enclosureAt(j, e)) continue;
    // Flushes stdout first so the warning on stderr lands after what was already printed.
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Warning: %d enclosures report the serial %s. JBOD%d is the one with logical identifier %s; "
                 "the SIMs of the %s are left out %s\n",
                 n, printableSerial(e.serial).c_str(), j, identifierText(e.logicalId).c_str(),
                 n == 2 ? "other" : "others", partedBy(j).c_str());
  }
}

void clearSharedSerials() { s_namings.clear(); }
