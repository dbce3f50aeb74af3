/*
 * Reads and writes the enclosure facts that several SES pages share, all kept in the JSON
 * enclosure state of a SesPageContext. The readers return a reference to a static empty value when
 * the state lacks an entry, so callers need not check for absence. The writers check the parameter
 * length and field values first and refuse bad input by throwing the sense exceptions from the
 * page helpers. A written SIM SAS address is two-stage: setSimSasAddress parks it as pending,
 * restartSim makes it current, and simSasAddress prefers a well-formed current value over the
 * rig's address.
 */
#include "enclosure_state.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bytes.h"
#include "enclosure_clock.h"
#include "ses_pages.h"
#include "system_log.h"

namespace kiv::emu {

using nlohmann::json;

const json& fruRecord(const SesPageContext& s, size_t record) {
  // A static empty object, so the returned reference stays valid when the state has no such
  // record.
  static const json none = json::object();
  auto ids = s.state.find("fruIds");
  if (ids == s.state.end() || !ids->is_array() || record >= ids->size() || !(*ids)[record].is_object())
    return none;
  return (*ids)[record];
}

void setFruValue(SesPageContext& s, size_t record, const char* key, json value) {
  json& ids = s.state["fruIds"];
  if (!ids.is_array()) ids = json::array();
  while (ids.size() < FRU_RECORDS) ids.push_back({{"serial", ""}, {"partNumber", ""}});
  if (record >= FRU_RECORDS) throw invalidFieldInParameters();
  ids[record][key] = std::move(value);
}

void setFruField(SesPageContext& s, const u8* data, size_t n) {
  if (n < 1) throw parameterListLengthError();
  if (data[0] > 2) throw invalidFieldInParameters();
  // Field id 0 is the midplane record; 1 and 2 map to FRU_MODULE0 and FRU_MODULE1. A one-byte
  // write (n = 1) stores empty text.
  size_t record = data[0] == 0 ? FRU_MIDPLANE : FRU_MODULE0 + data[0] - 1;
  setFruValue(s, record, "serial", pageText(data + 1, std::min(n - 1, FRU_SERIAL_LEN)));
}

void setSimSasAddress(SesPageContext& s, int sim, const u8* data, size_t n) {
  if (n < 8) throw parameterListLengthError();
  char hex[17];
  // Eight big-endian bytes become 16 lowercase hex digits, the same form simSasAddress parses
  // back.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(getBe64(data)));
  // Kept pending only; simSasAddress keeps answering with the old address until restartSim moves
  // this value.
  s.state["simSasAddressPending"][std::to_string(sim)] = hex;
}

void restartSim(json& enclosureState, int sim) {
  auto pending = enclosureState.find("simSasAddressPending");
  // With nothing pending for this SIM the current address stays as it is.
  if (pending == enclosureState.end() || !pending->is_object()) return;
  std::string key = std::to_string(sim);
  auto it = pending->find(key);
  if (it == pending->end()) return;
  enclosureState["simSasAddress"][key] = *it;
  pending->erase(it);
}

u64 simSasAddress(const json& enclosureState, const EnclosureSpec& e, int sim) {
  // A SIM index outside the rig's list falls back to address 0.
  u64 rig = sim >= 0 && size_t(sim) < e.sims.size() ? e.sims[size_t(sim)].sasAddress : 0;
  auto set = enclosureState.find("simSasAddress");
  if (set == enclosureState.end() || !set->is_object()) return rig;
  auto it = set->find(std::to_string(sim));
  if (it == set->end() || !it->is_string()) return rig;
  const std::string& hex = it->get_ref<const std::string&>();
  char* end = nullptr;
  unsigned long long v = std::strtoull(hex.c_str(), &end, 16);
  // A stored value is used only when it is exactly 16 hex digits that strtoull reads in full; any
  // other string falls back to the rig's address.
  return hex.size() == 16 && end == hex.c_str() + hex.size() ? u64(v) : rig;
}

const json& simPhyCounters(const SesPageContext& s, int sim) {
  // A static empty array is returned when the state, or this SIM's entry, holds no counter list.
  static const json none = json::array();
  auto all = s.state.find("simPhyCounters");
  if (all == s.state.end() || !all->is_array() || sim < 0 || size_t(sim) >= all->size()) return none;
  const json& counters = (*all)[size_t(sim)];
  return counters.is_array() ? counters : none;
}
u64 simSasAddress(const SesPageContext& s, int sim) { return simSasAddress(s.state, s.enclosure, sim); }

// Zeros every counter of the requesting SIM only, keeping the list's shape, so each PHY still has
// its counters. A simIndex beyond the list (or negative, which wraps as size_t) leaves everything
// unchanged.
void clearPhyCounters(SesPageContext& s) {
  json& all = s.state["simPhyCounters"];
  if (!all.is_array() || size_t(s.simIndex) >= all.size()) return;
  for (json& phy : all[size_t(s.simIndex)])
    if (phy.is_array())
      for (json& c : phy) c = 0;
}

void clearSystemLog(SesPageContext& s) { clearLog(s, s.simIndex); }

// Stamps the new time with the command's virtual time, so enclosureTime counts from this write.
void setClockFromBcd(SesPageContext& s, const u8* bcd, size_t n) {
  if (n < 6) throw parameterListLengthError();
  auto t = getBcdTime(bcd);
  if (!t) throw invalidFieldInParameters();
  setEnclosureTime(s.state, *t, s.command.nowMs);
}

}  // namespace kiv::emu
