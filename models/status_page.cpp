// Enclosure status page (0x02) decoding by element position.
#include "status_page.h"

#include <cstring>

#include "bytes.h"
#include "core/fru/defaults.h"
#include "core/ops/element_ops.h"
#include "core/fru/fru_types.h"
#include "core/diag/page_dump.h"

namespace models {
namespace {

// Position n is byte 4n, so position 2 is byte 8, the first byte after the header.
const u8* at(const u8* page, int position) { return page + 4 * position; }
// Byte 0 of the descriptor lands in the low 8 bits of the word.
u32 word(const u8* element) { return kiv::getLe32(element); }

int fruStatus(const u8* element) {
  u32 w = word(element);
  return elementStatusToFruStatus(&w);
}

// There is no -1 check because every layout has a controller run. The overall status is ORed into
// summary bits 0..2, which are never cleared here, and it replaces enclosure flag bits 0..2, which
// decodeStatusPage reads afterwards.
void decodeSims(const StatusLayout& l, const u8* page, SesStatusBlock* b) {
  int o = l.overallPosition(ELEMENT_ESC_ELECTRONICS);
  int overall = fruStatus(at(page, o));
  b->summary |= u32(overall);
  b->enclosure.flags = static_cast<u8>((b->enclosure.flags & ~7) | overall);
  for (int i = 0; i < 2 && i < l.elementCount(ELEMENT_ESC_ELECTRONICS); ++i) {
    const u8* e = at(page, o + 1 + i);
    u32 w = word(e);
    // Flag bit 3 is byte 2 bit 0, the bit answeringSim tests on element 0; bit 4 is byte 1 bit 7,
    // which indicatorState returns for a SIM.
    b->sims[i].flags = static_cast<u8>(simElementStatus(&w) | ((e[2] & 1) << 3) |
                                       ((e[1] >> 7) << 4));
  }
}

void decodeFans(const ModuleTraits& m, const u8* page, SesStatusBlock* b) {
  int o = m.layout->overallPosition(ELEMENT_COOLING);
  if (o < 0) return;
  b->summary |= u32(fruStatus(at(page, o))) << 6;
  for (int i = 0; i < m.fans; ++i) {
    const u8* e = at(page, o + 1 + i);
    u32 w = word(e);
    // The speed has eleven bits: e[1] = 0x02 and e[2] = 0x58 give 600, that is 6000 rpm, stored
    // from bit 21 upward above the status.
    u32 speed = (u32(e[1] & 7) << 8) | e[2];  // units of 10 rpm
    b->fans[i].statusAndSpeed = u32(fanElementStatus(&w)) | (speed << 21);
  }
}

void decodePowerSupplies(const ModuleTraits& m, const u8* page, SesStatusBlock* b) {
  int o = m.layout->overallPosition(ELEMENT_POWER_SUPPLY);
  if (o < 0) return;
  b->summary |= u32(fruStatus(at(page, o))) << 9;
  for (int i = 0; i < m.psus; ++i) {
    const u8* e = at(page, o + 1 + i);
    u32 w = word(e);
    // Bits 0 and 1 take byte 3 bits 1 and 0, swapped; bits 2..4 hold the status, and bit 5 takes
    // byte 1 bit 7, which indicatorState reads.
    b->psus[i].flags = static_cast<u8>(((e[3] >> 1) & 1) | ((e[3] & 1) << 1) |
                                       (psElementStatus(&w) << 2) | ((e[1] >> 7) << 5));
  }
}

void decodeSensors(const ModuleTraits& m, const u8* page, SesStatusBlock* b) {
  int t = m.layout->firstPosition(ELEMENT_TEMPERATURE);
  for (int i = 0; t >= 0 && i < m.temperatures; ++i) {
    // Array entry i reads the element that the order table names, so on 8-sensor models entry 3
    // reads element 5.
    const u8* e = at(page, t + m.temperatureOrder[i]);
    u32 w = word(e);
    b->temperatures[i] = {tempSensorStatus(&w), e[2]};
  }
  int v = m.layout->firstPosition(ELEMENT_VOLTAGE);
  for (int i = 0; v >= 0 && i < m.voltages; ++i) {
    const u8* e = at(page, v + m.voltageOrder[i]);
    u32 w = word(e);
    b->voltages[i] = {voltSensorStatus(&w), 0, kiv::getBe16Signed(e + 2)};
  }
}

void decodeConnectors(const ModuleTraits& m, const u8* page, SesStatusBlock* b) {
  int c = m.layout->firstPosition(ELEMENT_SAS_CONNECTOR);
  // Skipped for kWrn, whose layout has connector elements but whose hasSasConnectors is false.
  if (!m.hasSasConnectors || c < 0) return;
  for (int i = 0; i < m.connectors; ++i) {
    const u8* e = at(page, c + i);
    // Byte 1 is rotated left by one bit: 0x81 gives 0x103, stored as 0x03.
    b->connectors[i] = {static_cast<u8>(fruStatus(e)),
                        static_cast<u8>((e[1] << 1) | (e[1] >> 7)), e[2],
                        static_cast<u8>(((e[3] >> 6) & 1) << 1)};
  }
}

void decodeDeviceSlots(const ModuleTraits& m, const u8* page, SesStatusBlock* b) {
  int o = m.layout->overallPosition(ELEMENT_DEVICE_SLOT);
  // There is no -1 check because every layout begins with the device slot run, with its overall
  // descriptor at position 2; its status goes into summary bits 3..5.
  b->summary |= u32(fruStatus(at(page, o))) << 3;
  for (int i = 0; i < m.disks; ++i) {
    const u8* e = at(page, o + 1 + i);
    DiskRecord& d = b->disks[i];
    int status = deviceSlotStatus(e, m.faultIsDeviceOff);
    u8 ident = (e[2] & 0x02) ? kDiskIdent : 0;
    // Only the status bits and IDENT are replaced; other disk flags such as DISK_BOUND keep their
    // values.
    d.flags = static_cast<u8>((d.flags & ~((7 << DISK_STATUS_SHIFT) | kDiskIdent)) |
                              (status << DISK_STATUS_SHIFT) | ident);
    u8& removeFlags = d.slotBytes[kRemoveFlagsByte];
    // Byte 2 bit 2 becomes bit 0 of the remove flags, the value that removeState returns.
    removeFlags = static_cast<u8>((removeFlags & ~1) | ((e[2] >> 2) & 1));
  }
}

// Dumps `count` descriptors from `position` with the printer of the type,
// split into the layout's dump runs.
using RunPrinter = void (*)(int level, const u8* elements, int count, int received);

RunPrinter printerOf(u8 type) {
  switch (type) {
    case ELEMENT_DEVICE_SLOT: return dumpDeviceElementStatus;
    case ELEMENT_POWER_SUPPLY: return dumpPowerSupplyStatus;
    case ELEMENT_COOLING: return dumpCoolingStatus;
    case ELEMENT_TEMPERATURE: return dumpTemperatureSensorStatus;
    case ELEMENT_AUDIBLE_ALARM: return dumpAlarmStatus;
    case ELEMENT_ESC_ELECTRONICS: return dumpEnclosureServicesStatus;
    case ELEMENT_ENCLOSURE: return dumpEnclosureStatus;
    case ELEMENT_VOLTAGE: return dumpVoltageSensorStatus;
    case ELEMENT_SAS_CONNECTOR: return dumpSasConnectorStatus;
    // Any type not listed, which in these layouts is only the SAS expander, gets the expander
    // printer.
    default: return dumpSasExpanderStatus;
  }
}

// Bytes received from `position` on.
int remaining(int received, int position) {
  // Example: with 220 bytes received, position 54 leaves 4 bytes and position 55 leaves none.
  int left = received - 4 * position;
  return left > 0 ? left : 0;
}

}  // namespace

// The valid bytes are the smaller of received and size, clamped to the header's length field plus
// 4; under 4 bytes, nothing counts. Example: size 696, 100 received, declared length 692: 100
// bytes stay and 596 are zeroed.
u32 clearBeyondPage(u8* page, u32 size, u32 received) {
  u32 valid = received < size ? received : size;
  if (valid >= 4) {
    u32 declared = 4 + u32(kiv::getBe16(page + 2));
    if (declared < valid) valid = declared;
  } else {
    valid = 0;
  }
  std::memset(page + valid, 0, size - valid);
  return valid;
}

int answeringSim(const ModuleTraits& m, const u8* page) {
  const u8* first = at(page, m.layout->firstPosition(ELEMENT_ESC_ELECTRONICS));
  // If byte 2 bit 0 of controller element 0 is set, SIM 0 answered; if it is clear, SIM 1 did.
  return (first[2] & 1) ? 0 : 1;
}

// A slot reads its code's status: no access always, not installed and not
// available while no fault is sensed. Otherwise DISABLED makes it a warning,
// and a fault failed.
int deviceSlotStatus(const u8* e, bool faultIsDeviceOff) {
  u32 code = e[0] & 0x0F;
  int coded = elementCodeStatus(code);
  bool fault = faultIsDeviceOff ? (e[3] & 0x10) : (e[3] & 0x40);
  // Byte 0 bit 5 is DISABLED in the SES-2 status element (SWAP is bit 4);
  // a slot with it set reads as a warning.
  bool disabled = e[0] & 0x20;
  // Example: code NOT INSTALLED with the fault bit clear returns its coded status; with the fault
  // bit set it reads failed, or warning when DISABLED is also set.
  if (code == ELEMENT_CODE_NO_ACCESS) return coded;
  bool away = code == ELEMENT_CODE_NOT_INSTALLED || code == ELEMENT_CODE_NOT_AVAILABLE;
  if (away && !fault) return coded;
  if (disabled) return STATUS_WARNING;
  return fault ? static_cast<int>(STATUS_FAILED) : coded;
}

int decodeStatusPage(const ModuleTraits& m, const u8* page, SesStatusBlock* b) {
  const StatusLayout& l = *m.layout;
  // The order matters: decodeSims sets enclosure flag bits 0..2, which are read below as the
  // controllers' status.
  decodeSims(l, page, b);
  decodeFans(m, page, b);
  decodePowerSupplies(m, page, b);
  decodeSensors(m, page, b);
  decodeConnectors(m, page, b);
  decodeDeviceSlots(m, page, b);
  int jbodStatus = b->enclosure.flags & 7;  // the controllers' overall element
  int encl = l.firstPosition(ELEMENT_ENCLOSURE);
  // A layout without an enclosure run (kIsimLayout) keeps the controllers' status. Otherwise bit 3
  // of the enclosure flags takes byte 1 bit 7, which indicatorState returns for FRU_SES.
  if (encl >= 0) {
    const u8* e = at(page, encl);
    b->enclosure.flags = static_cast<u8>((b->enclosure.flags & ~0x08) | ((e[1] >> 7) << 3));
    if (!m.jbodStatusFromControllers) jbodStatus = fruStatus(e);
  }
  return jbodStatus;
}

void dumpStatusPage(const ModuleTraits& m, const u8* page, int received) {
  const StatusLayout& l = *m.layout;
  int pos = 2;
  for (int r = 0; r < l.runCount; ++r) {
    const ElementRun& run = l.runs[r];
    RunPrinter print = printerOf(run.type);
    // The overall descriptor prints alone; remaining limits each printer to the bytes that
    // arrived.
    print(3, at(page, pos), 1, remaining(received, pos));
    ++pos;
    int done = 0;
    for (u8 n : run.dumpRuns) {
      if (n == 0) break;
      print(3, at(page, pos + done), n, remaining(received, pos + done));
      done += n;
    }
    // Elements left after the dump runs, or all of them when the run has no dump runs, print as
    // one run, so the 60 PLV slots print together.
    if (done < run.count)
      print(3, at(page, pos + done), run.count - done, remaining(received, pos + done));
    pos += run.count;
  }
}

}  // namespace models
