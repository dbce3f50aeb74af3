/*
 * Prints SES diagnostic pages and element status arrays from an enclosure as labelled lines, at
 * the caller's debug level. Every public printer takes the count of bytes actually received and
 * checks each part with arrived before reading it, so a short buffer prints a truncation note
 * instead of reading past its end. A page is bounded both by that count and by its own length
 * field. Nested descriptors get only their own remaining size. All element arrays share one
 * generic printer, driven by a per-kind table of status bits.
 */
#include "core/diag/page_dump.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <span>

#include "bytes.h"
#include "core/diag/debug_log.h"

using kiv::getBe16;
using kiv::getBe16Signed;
using kiv::getBe24;
using kiv::getBe32;
using kiv::getLe32;

namespace {

// "Label                 : value\n"
__attribute__((format(printf, 2, 3))) void field(const char* label, const char* format, ...) {
  // Labels are padded to 22 columns so the values line up.
  std::printf("%-22s: ", label);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
}

void banner(const char* name) { std::printf("************* %s *************\n", name); }
void bannerEnd(const char* name) { std::printf("*********** %s end ***********\n", name); }

// True when `size` bytes at `offset` lie before `end`; otherwise reports the
// part named by whatFormat as truncated.
__attribute__((format(printf, 4, 5))) bool arrived(int offset, int size, int end,
                                                   const char* whatFormat, ...) {
  // Written as offset <= end - size so that offset plus size cannot overflow; a negative offset or
  // size fails. Example: offset 8, size 40 and end 30 print "... truncated: 22 of 40 bytes
  // received".
  if (offset >= 0 && size >= 0 && offset <= end - size) return true;
  va_list args;
  va_start(args, whatFormat);
  std::vprintf(whatFormat, args);
  va_end(args);
  std::printf(" truncated: %d of %d bytes received\n", std::clamp(end - offset, 0, size), size);
  return false;
}

void countTruncated(const char* what, int have, int count) {
  std::printf("%s truncated: %d of %d received\n", what, have, count);
}

// The bytes that can be read, or 0 for a missing buffer.
int usable(const u8* data, int received) { return data == nullptr ? 0 : std::max(received, 0); }

// Prints the page length field (bytes 2..3) and returns the end of the page:
// the bytes received, cut to the length the page gives itself.
int pageLengthField(const u8* page, int received) {
  // The length field counts the bytes after the 4-byte header. Example: a field of 36 with 30
  // bytes received prints the truncation note and returns 30.
  int declared = 4 + getBe16(page + 2);
  field("Page length", "%d", declared - 4);
  if (declared > received) countTruncated("Page bytes", received, declared);
  return std::min(declared, received);
}

// A fixed-length text field as printable, zero-terminated text.
void text(char* out, const u8* field, int length) {
  // out must hold length + 1 bytes for the terminator.
  copySanitized(reinterpret_cast<u8*>(out), field, length);
  out[length] = 0;
}

void textField(const char* label, const u8* data, int length) {
  char buf[256];
  // Cut to 255 so that the text and its terminator fit in buf.
  text(buf, data, std::min(length, 255));
  field(label, "%s", buf);
}

void sasAddressField(const char* label, const u8* address) {
  char buf[24];
  formatSasAddress(address, buf);
  field(label, "%s", buf);
}

// ---------------------------------------------------------------- configuration page

constexpr int kEnclosureDescriptorMin = 40;  // through the product revision

// The caller has checked the first 4 bytes, so bytes 1..3 print before the 40-byte check. The
// fixed fields end at byte 40, and anything after them is dumped raw.
void printEnclosureDescriptor(int index, const u8* d, int size) {
  std::printf("Enclosure descriptor %d%s\n", index, index == 0 ? " (primary)" : "");
  field("  Subenclosure id", "%d", d[1]);
  field("  Element types", "%d", d[2]);
  field("  Descriptor length", "%d", d[3]);
  if (!arrived(0, kEnclosureDescriptorMin, size, "  Enclosure descriptor %d", index)) return;
  sasAddressField("  Logical identifier", d + 4);
  textField("  Vendor", d + 12, 8);
  textField("  Product", d + 20, 16);
  textField("  Revision", d + 36, 4);
  if (size > kEnclosureDescriptorMin)
    dumpBuffer(d + kEnclosureDescriptorMin, size - kEnclosureDescriptorMin, "  Vendor specific");
}

void printConfiguration(const u8* page, int end) {
  // Descriptors start after the 8-byte header. page[1] counts the subenclosures besides the
  // primary, so page[1] + 1 descriptors are read, each 4 bytes plus its length byte.
  int off = 8;
  int types = 0;
  for (int i = 0; i <= page[1]; ++i) {
    if (!arrived(off, 4, end, "Enclosure descriptor %d", i)) return;
    int size = 4 + page[off + 3];
    if (!arrived(off, size, end, "Enclosure descriptor %d", i)) return;
    printEnclosureDescriptor(i, page + off, size);
    // Byte 2 of each enclosure descriptor counts its type descriptor headers, and all of them
    // follow the last enclosure descriptor.
    types += page[off + 2];
    off += size;
  }
  // The type texts follow all the headers, in header order, so the first text starts 4 * types
  // bytes after the headers begin. Example: 3 types with headers at offset 48 put the texts at 60.
  int textOff = off + 4 * types;
  for (int t = 0; t < types; ++t, off += 4) {
    if (!arrived(off, 4, end, "Type descriptor header %d", t)) return;
    const u8* h = page + off;
    std::printf("Type descriptor header %d\n", t);
    field("  Element type", "%02x", h[0]);
    field("  Possible elements", "%d", h[1]);
    field("  Subenclosure id", "%d", h[2]);
    field("  Text length", "%d", h[3]);
    if (arrived(textOff, h[3], end, "  Type descriptor text %d", t))
      textField("  Text", page + textOff, h[3]);
    // Advanced even when a text is truncated, so later texts keep their positions.
    textOff += h[3];
  }
}

// ---------------------------------------------------------------- additional element status

constexpr int kProtocolFc = 0x0;
constexpr int kProtocolSas = 0x6;
constexpr int kSasPhyDescriptorSize = 28;
constexpr int kFcPortDescriptorSize = 16;

// Only bits 0x08, 0x04 and 0x02 are read; "none" is printed when all three are clear.
void portKinds(const char* label, u8 bits) {
  field(label, "%s%s%s%s", (bits & 0x08) ? " SSP" : "", (bits & 0x04) ? " STP" : "",
        (bits & 0x02) ? " SMP" : "", (bits & 0x0E) ? "" : " none");
}

// info starts after the descriptor header, so with EIP its byte 3 is the bay number. The
// descriptor type is the top two bits of byte 1, and only type 0 has its PHY descriptors printed,
// starting at byte 4.
void printSasInfo(int level, const u8* info, int size, bool eip) {
  if (!arrived(0, 4, size, "  SAS header")) return;
  int type = info[1] >> 6;
  field("  PHY count", "%d", info[0]);
  field("  Not all PHYs", "%d", info[1] & 1);
  field("  Descriptor type", "%d", type);
  if (eip) field("  Bay number", "%d", info[3]);
  if (type == 0) dumpSasPhyDescriptors(level, info + 4, info[0], size - 4);
}

void printFcInfo(int level, const u8* info, int size, bool eip) {
  // The header is 12 bytes: port count at 0, bay at 3 with EIP, and the node name at 4..11 shown
  // in the SAS address format. The port descriptors follow it.
  if (!arrived(0, 12, size, "  FC header")) return;
  field("  Port count", "%d", info[0]);
  if (eip) field("  Bay number", "%d", info[3]);
  sasAddressField("  Node name", info + 4);
  dumpFcPortDescriptors(level, info + 12, info[0], size - 12);
}

void printAdditionalDescriptors(int level, const u8* page, int end) {
  // Walks variable-size descriptors from offset 8 up to the page end; each is 2 bytes plus its
  // length byte.
  for (int off = 8, i = 0; off < end; ++i) {
    if (!arrived(off, 2, end, "Descriptor %d", i)) return;
    const u8* d = page + off;
    int size = 2 + d[1];
    if (!arrived(off, size, end, "Descriptor %d", i)) return;
    // With EIP set, the header grows to 4 bytes and byte 3 holds the element index, so the
    // protocol part starts at 4 instead of 2.
    bool eip = (d[0] & 0x10) != 0;
    int protocol = d[0] & 0x0F;
    std::printf("Descriptor %d\n", i);
    field("  Protocol identifier", "%x", protocol);
    field("  EIP", "%d", eip);
    field("  Length", "%d", d[1]);
    int infoOff = 2;
    if (eip) {
      // A descriptor whose length byte is below 2 cannot hold the longer header.
      if (!arrived(0, 4, size, "  Descriptor %d header", i)) return;
      field("  Element index", "%d", d[3]);
      infoOff = 4;
    }
    if (protocol == kProtocolSas) printSasInfo(level, d + infoOff, size - infoOff, eip);
    else if (protocol == kProtocolFc) printFcInfo(level, d + infoOff, size - infoOff, eip);
    else dumpBuffer(d + infoOff, size - infoOff, "  Protocol specific");
    off += size;
  }
}

// ---------------------------------------------------------------- element status

// A status bit as its position in the status word (the element's 4 bytes read
// as a little-endian u32): byte b, bit n is bit 8b + n.
struct StatusBit {
  int position;
  const char* name;
};
// Example: at(3, 6, "fail") is position 30, tested as bit 30 of the status word.
constexpr StatusBit at(int byte, int bit, const char* name) { return {byte * 8 + bit, name}; }

// Common status byte 0 of SES-2: bit 6 PRDFAIL, bit 5 DISABLED, bit 4 SWAP.
constexpr u32 kPrdFail = 1u << 6;
constexpr u32 kSwap = 1u << 4;

// Describes how one element kind prints: the fixed fields, an optional printer of its values, then
// every listed bit that is set.
struct ElementKind {
  const char* label;  // of the hex dump
  const char* name;   // of the status line
  bool codeFirst;     // status code printed right after "common:"
  // Null when the kind has no values beyond its bits.
  void (*values)(const u8* element);
  std::span<const StatusBit> bits;
};

// The low four bits of byte 0.
int statusCode(const u8* e) { return e[0] & 0x0F; }
void printStatusCode(const u8* e) { std::printf(" status=%x", statusCode(e)); }

// Set bits are printed in table order.
constexpr StatusBit kDeviceBits[] = {
    at(2, 0, "report"),      at(2, 1, "ident"),       at(2, 2, "rmv"),
    at(2, 3, "readytoinsert"), at(2, 4, "enclbypb"),  at(2, 5, "enclbypa"),
    at(2, 6, "donotremove"), at(2, 7, "appbypa"),     at(3, 0, "devbypb"),
    at(3, 1, "devbypa"),     at(3, 2, "bypb"),        at(3, 3, "bypa"),
    at(3, 4, "deviceoff"),   at(3, 5, "faultreqstd"), at(3, 6, "faultsensed"),
    at(3, 7, "appbypb"),
};
constexpr StatusBit kPowerBits[] = {
    at(1, 7, "ident"),      at(2, 1, "dcovercurrent"), at(2, 2, "dcundervoltage"),
    at(2, 3, "dcovervoltage"), at(3, 0, "dcfail"),     at(3, 1, "acfail"),
    at(3, 2, "tempwarn"),   at(3, 3, "overtmpfail"),   at(3, 4, "off"),
    at(3, 5, "rqstedon"),   at(3, 6, "fail"),
};
constexpr StatusBit kCoolingBits[] = {
    at(1, 7, "ident"), at(3, 4, "off"), at(3, 5, "rqstedon"), at(3, 6, "fail"),
};
constexpr StatusBit kTemperatureBits[] = {
    at(1, 6, "fail"),      at(1, 7, "ident"),     at(3, 0, "utwarning"),
    at(3, 1, "utfailure"), at(3, 2, "otwarning"), at(3, 3, "otfailure"),
};
constexpr StatusBit kIdentFailBits[] = {at(1, 6, "fail"), at(1, 7, "ident")};
constexpr StatusBit kEnclosureServicesBits[] = {
    at(1, 6, "fail"), at(1, 7, "ident"), at(2, 0, "report"),
};
constexpr StatusBit kVoltageBits[] = {
    at(1, 0, "critunder"), at(1, 1, "critover"), at(1, 2, "warnunder"),
    at(1, 3, "warnover"),  at(1, 6, "fail"),     at(1, 7, "ident"),
};
constexpr StatusBit kAlarmBits[] = {
    at(1, 6, "fail"),    at(1, 7, "ident"),  at(3, 0, "unrecov"),
    at(3, 1, "crit"),    at(3, 2, "noncrit"), at(3, 3, "info"),
    at(3, 4, "remind"),  at(3, 6, "muted"),  at(3, 7, "rqstmute"),
};
constexpr StatusBit kEnclosureBits[] = {
    at(1, 7, "ident"),      at(2, 0, "warningind"), at(2, 1, "failureind"),
    at(3, 0, "warningreq"), at(3, 1, "failurereq"),
};
constexpr StatusBit kSasConnectorBits[] = {at(1, 7, "ident"), at(3, 6, "fail")};

// Indexed by the low three bits of byte 3, so every possible code has a name.
constexpr const char* kSpeedCodes[8] = {"stop",   "lowest", "seclowest",    "speed3",
                                        "speed4", "speed5", "intermediate", "highest"};

const ElementKind kDevice{"deviceStat", "Disk", true,
                          [](const u8* e) { std::printf(" slot(%x) ", e[1]); }, kDeviceBits};
const ElementKind kPowerSupply{"powerStat", "Power", false, nullptr, kPowerBits};
const ElementKind kCooling{"coolingElementStat", "Fan", false,
                           [](const u8* e) {
                             std::printf(" speed code(%s)", kSpeedCodes[e[3] & 0x07]);
                             // The speed is 11 bits, three from byte 1 and eight from byte 2, in
                             // units of 10 rpm: bytes 0x01 and 0x2C give 300, printed as 3000 rpm.
                             std::printf(" actual speed %d rpm", (((e[1] & 0x07) << 8) | e[2]) * 10);
                           },
                           kCoolingBits};
// The temperature is byte 2 less 20: a byte of 45 prints 25 C.
const ElementKind kTemperature{"temperatureSensorStat", "Temp", false,
                               [](const u8* e) { std::printf("temp:(%d C)", e[2] - 20); },
                               kTemperatureBits};
const ElementKind kEnclosureServices{"enclServStat", "Ctrl", false, printStatusCode,
                                     kEnclosureServicesBits};
const ElementKind kVoltage{"voltageSensorStat", "Vol", false,
                           [](const u8* e) {
                             printStatusCode(e);
                             // The signed 16-bit value of bytes 2..3 in units of 10 mV: 500 prints
                             // 5000mV, and a negative value prints negative.
                             std::printf(" Vol(%dmV)", getBe16Signed(e + 2) * 10);
                           },
                           kVoltageBits};
const ElementKind kAlarm{"alarmStat", "Alarm", false, printStatusCode, kAlarmBits};
const ElementKind kEnclosure{"enclosureStat", "Enclosure", false, printStatusCode,
                             kEnclosureBits};
const ElementKind kSasConnector{"sasconnectorStat", "SAS Connector", false, nullptr,
                                kSasConnectorBits};
const ElementKind kSasExpander{"sasExpanderStat", "SAS Expander", false, nullptr, kIdentFailBits};

void dumpElements(const ElementKind& kind, int level, const u8* elements, int count,
                  int received) {
  if (level > g_debug_level) return;
  // Only whole 4-byte elements that arrived are printed. Example: a count of 10 with 22 bytes
  // gives 5 elements and the note "5 of 10 received".
  int n = std::clamp(count, 0, usable(elements, received) / 4);
  for (int i = 0; i < n; ++i) {
    const u8* e = elements + 4 * i;
    u32 word = getLe32(e);
    dumpBuffer(e, 4, "%s %d", kind.label, i);
    std::printf("%s %d common:", kind.name, i);
    // The disk kind puts its status code right after "common:" rather than in a value printer.
    if (kind.codeFirst) std::printf("%x ", statusCode(e));
    // Bits 6 and 4 of byte 0 are tested for every kind, before the kind's own bits.
    std::printf("%s%s", (word & kPrdFail) ? " prdfail" : "", (word & kSwap) ? " rstswap" : "");
    if (kind.values) kind.values(e);
    for (const StatusBit& bit : kind.bits)
      if ((word >> bit.position) & 1) std::printf(" %s", bit.name);
    std::printf("\n");
  }
  if (count > n) countTruncated(kind.label, n, count);
}

// ---------------------------------------------------------------- String In page

constexpr const char* kStringInRecords[] = {"SIM 0     ", "SIM 1     ", "MID       ",
                                            "PS 0 FAN 0", "PS 1 FAN 1"};
// Five records of 39 bytes starting at offset 8 end at 203; the wide-port part starts at 232.
constexpr int kFruRecordOffset = 8;
constexpr int kFruRecordSize = 39;  // ID 4, part number 15, serial number 20
constexpr int kWidePortOffset = 232;
constexpr int kWidePortHeaderSize = 24;
constexpr int kWidePortDescriptorHeader = 12;  // then one byte per PHY

// Returns false at the first truncated record, so the caller skips the wide-port part. Each text
// buffer is one byte longer than its field, for the terminator.
bool printFruRecords(const u8* page, int end) {
  int off = kFruRecordOffset;
  for (const char* name : kStringInRecords) {
    if (!arrived(off, kFruRecordSize, end, "FRU record %s", name)) return false;
    const u8* r = page + off;
    char id[5], partNo[16], serialNo[21];
    text(id, r, 4);
    text(partNo, r + 4, 15);
    text(serialNo, r + 19, 20);
    std::printf("%s ID: %s PN: %s SN: %s\n", name, id, partNo, serialNo);
    off += kFruRecordSize;
  }
  return true;
}

void printWidePorts(const u8* page, int end) {
  if (!arrived(kWidePortOffset, kWidePortHeaderSize, end, "Wide-port header")) return;
  const u8* w = page + kWidePortOffset;
  field("Wide-port type", "%x", w[0]);
  field("Enclosure id", "%d", w[1]);
  field("Wide-port length", "%d", getBe16(w + 2));
  field("Role", "%s", (w[4] & 1) ? "Master" : "Slave");
  field("Port count", "%d", w[5]);
  sasAddressField("SAS address", w + 8);
  sasAddressField("WWN", w + 16);
  // Wide-port descriptors follow the 24-byte header. Each is 12 bytes plus one per PHY, so 4 PHYs
  // make 16. Both the fixed part and the PHY bytes are checked before printing.
  int off = kWidePortOffset + kWidePortHeaderSize;
  for (int k = 0; k < w[5]; ++k) {
    if (!arrived(off, kWidePortDescriptorHeader, end, "Wide port %d", k)) return;
    const u8* d = page + off;
    int size = kWidePortDescriptorHeader + d[3];
    if (!arrived(off, size, end, "Wide port %d", k)) return;
    std::printf("Wide port %d\n", k);
    field("  Length", "%d", d[0]);
    field("  Attached device type", "%d", d[1] & 0x07);
    field("  PHY count", "%d", d[3]);
    sasAddressField("  Attached SAS address", d + 4);
    std::printf("%-22s:", "  Attached PHYs");
    for (int i = 0; i < d[3]; ++i) std::printf(" %d", d[kWidePortDescriptorHeader + i]);
    std::printf("\n");
    off += size;
  }
}

// A page printer: banner, the page's own fields when its header of
// headerSize bytes arrived, closing banner.
template <typename Body>
void printPage(int level, const char* name, const u8* page, int received, int headerSize,
               Body body) {
  // The level test comes first, so nothing prints above g_debug_level, not even the banners. The
  // header check guards the body's fixed reads, and the closing banner prints even when the body
  // returns early.
  if (level > g_debug_level) return;
  banner(name);
  if (arrived(0, headerSize, usable(page, received), "Page header")) body();
  bannerEnd(name);
}

}  // namespace

void dumpConfigurationPage(int level, const u8* page, int received) {
  printPage(level, "Configuration Status Page", page, received, 8, [&] {
    field("Page code", "%x", page[0]);
    field("Subenclosures", "%d", page[1]);
    // From here on, end bounds everything the body reads beyond the header.
    int end = pageLengthField(page, received);
    field("Generation code", "%u", getBe32(page + 4));
    printConfiguration(page, end);
  });
}

void dumpAdditionalElementStatusPage(int level, const u8* page, int received) {
  printPage(level, "Additional Element Status Page", page, received, 8, [&] {
    field("Page code", "%x", page[0]);
    int end = pageLengthField(page, received);
    field("Generation code", "%u", getBe32(page + 4));
    printAdditionalDescriptors(level, page, end);
  });
}

void dumpSasPhyDescriptors(int level, const u8* phys, int count, int received) {
  if (level > g_debug_level) return;
  // Called with the bytes left in the parent descriptor; only whole 28-byte descriptors are
  // printed.
  int n = std::clamp(count, 0, usable(phys, received) / kSasPhyDescriptorSize);
  for (int i = 0; i < n; ++i) {
    const u8* p = phys + i * kSasPhyDescriptorSize;
    std::printf("  PHY %d\n", i);
    // The device type is bits 4..6 of byte 0.
    field("    Device type", "%d", (p[0] >> 4) & 0x07);
    portKinds("    Initiator ports", p[2]);
    portKinds("    Target ports", p[3]);
    // Byte 3 also carries the SATA bits, which lie outside the 0x0E mask that portKinds reads.
    field("    SATA port selector", "%d", p[3] >> 7);
    field("    SATA device", "%d", p[3] & 1);
    sasAddressField("    Attached SAS address", p + 4);
    sasAddressField("    SAS address", p + 12);
    field("    PHY identifier", "%d", p[20]);
  }
  if (count > n) countTruncated("  PHY descriptors", n, count);
}

void dumpFcPortDescriptors(int level, const u8* ports, int count, int received) {
  if (level > g_debug_level) return;
  // Only whole 16-byte descriptors are printed; the port id is the 24-bit value at byte 5.
  int n = std::clamp(count, 0, usable(ports, received) / kFcPortDescriptorSize);
  for (int i = 0; i < n; ++i) {
    const u8* p = ports + i * kFcPortDescriptorSize;
    std::printf("  Port %d\n", i);
    field("    Loop position", "%d", p[0]);
    field("    Hard address", "%02x", p[4]);
    field("    Port id", "%06x", getBe24(p + 5));
    sasAddressField("    Port name", p + 8);
  }
  if (count > n) countTruncated("  Port descriptors", n, count);
}

void dumpDeviceElementStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kDevice, level, elements, count, received);
}
void dumpPowerSupplyStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kPowerSupply, level, elements, count, received);
}
void dumpCoolingStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kCooling, level, elements, count, received);
}
void dumpTemperatureSensorStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kTemperature, level, elements, count, received);
}
void dumpEnclosureServicesStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kEnclosureServices, level, elements, count, received);
}
void dumpVoltageSensorStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kVoltage, level, elements, count, received);
}
void dumpAlarmStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kAlarm, level, elements, count, received);
}
void dumpEnclosureStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kEnclosure, level, elements, count, received);
}
void dumpSasConnectorStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kSasConnector, level, elements, count, received);
}
void dumpSasExpanderStatus(int level, const u8* elements, int count, int received) {
  dumpElements(kSasExpander, level, elements, count, received);
}

void dumpDownloadMicrocodeStatusPage(int level, const u8* page, int received) {
  printPage(level, "Download Microcode Status Page", page, received, 8, [&] {
    field("Page code", "%x", page[0]);
    field("Subenclosures", "%d", page[1]);
    int end = pageLengthField(page, received);
    field("Generation code", "%u", getBe32(page + 4));
    // Reads page[1] + 1 descriptors of 16 bytes from offset 8. A truncated one ends the loop, and
    // the return leaves only the lambda, so the end banner still prints.
    for (int i = 0, off = 8; i <= page[1]; ++i, off += 16) {
      if (!arrived(off, 16, end, "Subenclosure descriptor %d", i)) return;
      const u8* d = page + off;
      std::printf("Subenclosure descriptor %d\n", i);
      field("  Subenclosure id", "%d", d[1]);
      field("  Download status", "%02x", d[2]);
      field("  Additional status", "%02x", d[3]);
      field("  Maximum size", "%u", getBe32(d + 4));
      field("  Expected buffer id", "%02x", d[11]);
      field("  Expected offset", "%u", getBe32(d + 12));
    }
  });
}

void dumpReadBufferLogData(int level, const u8* data, int received) {
  if (level > g_debug_level) return;
  constexpr int kHeader = 12;
  received = usable(data, received);
  // The 12-byte header and one more byte are dumped raw first, or fewer when less arrived.
  dumpBuffer(data, std::min(received, kHeader + 1), "SCSI_VD_ReadDBufferMode1Data");
  if (!arrived(0, kHeader, received, "Log block header")) return;
  // The log length is the 24-bit value at bytes 9..11. Each entry is 8 bytes, so a length of 40
  // gives 5 entries.
  u32 logLength = getBe24(data + 9);
  field("Mode", "%d", data[4]);
  field("Data length", "%d", getBe16(data + 2));
  field("Data offset", "0x%x", getBe24(data + 5));
  field("Continue", "%d", data[8] >> 7);
  field("Log length", "%u", logLength);
  std::printf("EID TID YYYY MM DD hh mm ss\n");
  int entries = static_cast<int>(logLength / 8);
  // Entries are also limited by the bytes after the header; a partial entry is not printed.
  int n = std::min(entries, (received - kHeader) / 8);
  for (int i = 0; i < n; ++i) {
    const u8* e = data + kHeader + 8 * i;
    // The year byte is added to 0x2000 and printed in hex, so 0x24 shows as 2024; the top bit of
    // the second byte is masked off.
    std::printf("%-3d %-3d %04x %02x %02x %02x %02x %02x\n", e[0], e[1] & 0x7F, 0x2000 + e[2],
                e[3], e[4], e[5], e[6], e[7]);
  }
  if (entries > n) countTruncated("Log entries", n, entries);
}

void dumpPhyStatusPage(int level, const u8* page, int received) {
  printPage(level, "PHY Status Page", page, received, 8, [&] {
    field("Page code", "%x", page[0]);
    int end = pageLengthField(page, received);
    int phys = page[4];
    int counters = page[5];
    field("PHY count", "%d", phys);
    field("Error type count", "%d", counters);
    dumpPhyErrorCounters(level, phys, counters, page + 8, end - 8);
    // The counters fill 4 * phys * counters bytes from offset 8, followed by one speed byte per
    // PHY. Example: 2 PHYs with 3 counters put the speeds at 32; with an end of 33, one speed
    // prints with the note "1 of 2".
    int speeds = 8 + 4 * phys * counters;
    int have = std::clamp(end - speeds, 0, phys);
    // When have is 0, null is passed so the dump prints "empty".
    dumpBuffer(have > 0 ? page + speeds : nullptr, have, "PHY Speed");
    if (have < phys) countTruncated("PHY speeds", have, phys);
  });
}

void dumpPhyErrorCounters(int level, int phyCount, int countersPerPhy, const u8* counters,
                          int received) {
  if (level > g_debug_level) return;
  phyCount = std::max(phyCount, 0);
  countersPerPhy = std::max(countersPerPhy, 0);
  // Held in 64 bits so that the row offsets cannot overflow an int.
  long long rowBytes = 4LL * countersPerPhy;
  int rows = phyCount;
  // With no counters per PHY, each PHY prints just its index and nothing counts as truncated.
  if (rowBytes > 0)
    rows = static_cast<int>(std::min<long long>(phyCount, usable(counters, received) / rowBytes));
  for (int r = 0; r < rows; ++r) {
    std::printf("%02d ", r);
    for (int c = 0; c < countersPerPhy; ++c)
      std::printf(" 0x%08x", getBe32(counters + r * rowBytes + 4 * c));
    std::printf("\n");
  }
  if (rows < phyCount) countTruncated("PHY counters", rows, phyCount);
}

void dumpStringInPage(int level, const u8* page, int received) {
  printPage(level, "String In Page", page, received, 8, [&] {
    field("Page code", "%x", page[0]);
    field("Subenclosure", "%d", page[1]);
    int end = pageLengthField(page, received);
    field("Download status", "%x", page[4]);
    field("FRU record length", "%d", getBe16(page + 6));
    // The wide-port part is read only when all FRU records arrived and the page reaches past
    // offset 232.
    if (printFruRecords(page, end) && end > kWidePortOffset) printWidePorts(page, end);
  });
}
