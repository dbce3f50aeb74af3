// The vendor String In page (0x1C, or the standard String In page 0x04):
// the FRU identity records, this SIM's role and SAS address and its wide
// ports; and the String Out page (0x04) with the vendor commands that change
// what String In, the configuration page and the PHY page report.
#include <algorithm>

#include "bytes.h"
#include "enclosure_state.h"
#include "ses_pages.h"
#include "system_log.h"

namespace kiv::emu {
namespace {

using nlohmann::json;

constexpr size_t FRU_RECORDS_AT = 8, FRU_RECORD = 39;
constexpr size_t ID_LEN = 4;
constexpr size_t WIDE_PORTS_AT = 232, SAS_ADDRESS_AT = 240, WWN_AT = 248, PORT_DESCRIPTORS_AT = 256;
constexpr size_t PORT_DESCRIPTOR = 16, PORT_COUNT = 3, PHYS_PER_PORT = 4;
constexpr size_t PAGE_LEN = PORT_DESCRIPTORS_AT + PORT_COUNT * PORT_DESCRIPTOR;
const char* const kRecordIds[FRU_RECORDS] = {"SIM0", "SIM1", "MIDP", "PSU0", "PSU1"};

// String Out vendor commands.
constexpr u8 STRING_OUT_SET_SAS_ADDRESS = 1, STRING_OUT_CLEAR_PHY_COUNTERS = 3, STRING_OUT_FRU_FIELD = 4,
             STRING_OUT_SET_TIME = 39, STRING_OUT_CLEAR_LOG = 40;
constexpr size_t STRING_OUT_DATA_AT = 5, STRING_OUT_DATA = 20;

}  // namespace

std::vector<u8> stringInPage(SesPageContext& s, u8 pageCode) {
  std::vector<u8> p = sesPage(pageCode, PAGE_LEN - 8);
  putBe16(&p[6], u32(FRU_RECORDS * FRU_RECORD));
  for (size_t k = 0; k < FRU_RECORDS; ++k) {
    u8* r = &p[FRU_RECORDS_AT + k * FRU_RECORD];
    const json& rec = fruRecord(s, k);
    putText(r, kRecordIds[k], ID_LEN);
    putText(r + ID_LEN, rec.value("partNumber", ""), FRU_PART_LEN);
    putText(r + ID_LEN + FRU_PART_LEN, rec.value("serial", ""), FRU_SERIAL_LEN);
  }
  p[WIDE_PORTS_AT] = 0x01;  // wide-port descriptor type
  p[WIDE_PORTS_AT + 1] = s.enclosure.enclosureNumber;
  putBe16(&p[WIDE_PORTS_AT + 2], u32(PAGE_LEN - WIDE_PORTS_AT - 4));
  p[WIDE_PORTS_AT + 4] = s.simIndex == 0 ? 1 : 0;  // SIM 0 is the master
  p[WIDE_PORTS_AT + 5] = u8(PORT_COUNT);
  putBe64(&p[SAS_ADDRESS_AT], simSasAddress(s, s.simIndex));
  putBe64(&p[WWN_AT], s.enclosure.logicalId);
  for (size_t k = 0; k < PORT_COUNT; ++k) {
    u8* d = &p[PORT_DESCRIPTORS_AT + k * PORT_DESCRIPTOR];
    d[0] = u8(PORT_DESCRIPTOR);
    d[3] = u8(PHYS_PER_PORT);
    u64 attached = k < s.sim.widePorts.size() ? s.sim.widePorts[k].attachedSasAddress : 0;
    bool there = !s.command.simThereAt || s.command.simThereAt(attached);
    if (k < s.sim.widePorts.size() && there) {
      d[1] = s.sim.widePorts[k].attachedType & 0x07;
      putBe64(&d[4], s.command.sasAddressNow ? s.command.sasAddressNow(attached) : attached);
    }
    for (size_t i = 0; i < PHYS_PER_PORT; ++i) d[12 + i] = u8(k * PHYS_PER_PORT + i);
  }
  finishSesPage(p);
  return p;
}

// The vendor commands: set this SIM's SAS address (8 bytes), clear the PHY
// error counters, write a FRU field (field id, then text), set the time (six
// BCD bytes), clear the system log. The page carries at most 20 data bytes.
void stringOutPage(SesPageContext& s, const u8* page, u32 len) {
  if (len <= STRING_OUT_DATA_AT) throw parameterListLengthError();
  appendLogEntry(s, s.simIndex, TRACE_SES_DIAGNOSTIC, page[0]);
  const u8* data = &page[STRING_OUT_DATA_AT];
  size_t n = std::min<size_t>(len - STRING_OUT_DATA_AT, STRING_OUT_DATA);
  switch (page[4]) {
    case STRING_OUT_SET_SAS_ADDRESS: setSimSasAddress(s, s.simIndex, data, n); break;
    case STRING_OUT_CLEAR_PHY_COUNTERS: clearPhyCounters(s); break;
    case STRING_OUT_FRU_FIELD: setFruField(s, data, n); break;
    case STRING_OUT_SET_TIME: setClockFromBcd(s, data, n); break;
    case STRING_OUT_CLEAR_LOG: clearSystemLog(s); break;
    default: throw invalidFieldInParameters();
  }
}

}  // namespace kiv::emu
