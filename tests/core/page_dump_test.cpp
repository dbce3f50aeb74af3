/*
 * Golden-output and robustness tests for the SES page and element printers. Byte helpers build
 * well-formed sample pages, and the golden tests compare each printer's output at a given debug
 * level with exact text. The malformed tests run every printer in printers() on prefixes of its
 * sample, on samples whose length and count bytes are forced to 0xFF or 0, and on a null buffer.
 * Each run goes through an exactly sized heap copy, so a read past the received bytes trips the
 * sanitizer. Printed text must stay printable and contain "truncated" whenever input is short, and
 * a printer is silent when its level is above the captured level.
 */
#include "core/diag/page_dump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/diag/debug_log.h"
#include "platform/bytes.h"
#include "tests/core/capture_stdout.h"

namespace {

using Bytes = std::vector<u8>;

// Each value keeps only its low 8 bits.
void put(Bytes& b, std::initializer_list<int> values) {
  for (int v : values) b.push_back(static_cast<u8>(v));
}
void putText(Bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }
void putZeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }
// Bytes 2..3: the length of what follows the 4-byte header.
Bytes& framed(Bytes& b) {
  // E.g. the 64-byte configuration page gets 60, the "Page length : 60" of its golden output.
  kiv::putBe16(b.data() + 2, static_cast<u32>(b.size() - 4));
  return b;
}
// The 8-byte address every sample uses, printed as 50:06:05:B0:00:C9:A8:3F.
const std::initializer_list<int> kAddress = {0x50, 0x06, 0x05, 0xB0, 0x00, 0xC9, 0xA8, 0x3F};

// ---------------------------------------------------------------- sample pages

Bytes configurationPage() {
  Bytes b;
  // Page code 1 with no extra subenclosures, and generation code 7 in bytes 4..7.
  put(b, {0x01, 0x00, 0, 0, 0, 0, 0, 7});
  put(b, {0x11, 0x00, 2, 40});  // one process, subenclosure 0, 2 type headers, 44 bytes
  put(b, kAddress);
  // Vendor (8 bytes), product (16) and revision (4), shown separately in the golden output.
  putText(b, "KIVTEST JBOD 24 BAY     0102");
  putText(b, "R203");  // vendor specific
  // Type headers: element type 1 with 24 elements and 4 bytes of text, then type 2 with 2 elements
  // and none, so the text "Disk" belongs to the first.
  put(b, {0x01, 24, 0, 4});
  put(b, {0x02, 2, 0, 0});
  putText(b, "Disk");
  return framed(b);
}

// One 28-byte SAS PHY descriptor: device type in the high nibble of byte 0, initiator and target
// bits, the attached address, a SAS address ending in `last`, then `last` again as the PHY
// identifier. E.g. targets 0x83 print as SMP, with SATA port selector and SATA device both 1.
Bytes sasPhy(int device, int initiators, int targets, u8 last) {
  Bytes b;
  put(b, {device << 4, 0, initiators, targets});
  put(b, kAddress);
  put(b, {0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, last});
  put(b, {last});
  putZeros(b, 7);
  return b;
}

// One 16-byte FC port descriptor: loop position, hard address 0xEF, port id 010203 and the port
// name.
Bytes fcPort(int loop) {
  Bytes b;
  put(b, {loop, 0, 0, 0, 0xEF, 0x01, 0x02, 0x03});
  put(b, kAddress);
  return b;
}

// Sizes: the SAS descriptor's length 34 is 6 + 28 PHY bytes, and the FC one's 30 is 6 + 8 node
// name + 16 port bytes; 8 + 36 + 32 = 76 bytes framed as 72.
Bytes additionalElementStatusPage() {
  Bytes b;
  put(b, {0x0A, 0, 0, 0, 0, 0, 0, 3});
  put(b, {0x16, 34, 0, 1, 1, 0x01, 0, 5});  // SAS, EIP, element 1, 1 PHY, not all, bay 5
  Bytes phy = sasPhy(1, 0x00, 0x83, 0x11);
  b.insert(b.end(), phy.begin(), phy.end());
  put(b, {0x10, 30, 0, 2, 1, 0, 0, 6});  // FC, EIP, element 2, 1 port, bay 6
  put(b, kAddress);
  Bytes port = fcPort(3);
  b.insert(b.end(), port.begin(), port.end());
  return framed(b);
}

Bytes downloadMicrocodePage() {
  Bytes b;
  put(b, {0x0E, 0, 0, 0, 0, 0, 0, 9});
  // Subenclosure 1 with status 01; bytes 4..7 give 0x00010000 = 65536 as maximum size and bytes
  // 12..15 give 0x1000 = 4096 as expected offset.
  put(b, {0, 1, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0});
  return framed(b);
}

Bytes readBufferBlock() {
  Bytes b;
  // Header: data length 20, offset 0x40 in byte 7, the continue flag from the top bit of 0x80, and
  // log length 16, covering two 8-byte entries.
  put(b, {0x13, 0, 0, 20, 1, 0, 0, 0x40, 0x80, 0, 0, 16});
  // The TID prints as 5 for 0x85, so the high bit is not part of it; each time byte prints its hex
  // digits, e.g. 0x15 as 15.
  put(b, {12, 0x85, 0x24, 0x03, 0x15, 0x10, 0x20, 0x30});
  put(b, {200, 0x02, 0x25, 0x12, 0x31, 0x23, 0x59, 0x59});
  return b;
}

Bytes phyStatusPage() {
  Bytes b;
  // PHY count 2 and error type count 2, so 2 x 2 big-endian 32-bit counters follow, then two speed
  // bytes: 26 bytes framed as 22.
  put(b, {0x1D, 0, 0, 0, 2, 2, 0, 0});
  put(b, {0, 0, 0, 1, 0, 0, 0, 2});
  put(b, {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF});
  put(b, {0x0A, 0x09});
  return framed(b);
}

Bytes stringInPage() {
  Bytes b;
  // Byte 7 is the FRU record length, 195 = five records of 4 + 15 + 7 + 1 + 12 = 39 bytes.
  put(b, {0x1C, 0, 0, 0, 0x02, 0, 0, 195});
  const char* ids[] = {"SIM0", "SIM1", "MID ", "PSU0", "PSU1"};
  for (int k = 0; k < 5; ++k) {
    putText(b, ids[k]);
    putText(b, "PN-" + std::to_string(k) + std::string(11, ' '));
    putText(b, "SN0000" + std::to_string(k));
    // This byte prints as the space after each serial in the golden output.
    b.push_back(0x07);  // a control byte inside the field
    putZeros(b, 12);
  }
  // The wide-port section starts at byte 232; its port count ends up at byte 237 and its wide
  // port's PHY count at 259, the offsets printers() marks.
  putZeros(b, 232 - b.size());
  put(b, {0x01, 3, 0, 24, 1, 1, 0, 0});
  put(b, kAddress);
  put(b, {0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
  put(b, {16, 2, 0, 4});
  put(b, kAddress);
  put(b, {4, 5, 6, 7});
  return framed(b);
}

// Three 4-byte element status entries, used whole or from their second and third entries.
const Bytes kElements = {0xC1, 0x05, 0x17, 0x46,  // prdfail, OK, slot 5 / speed 0x517
                         0xB5, 0x00, 0x2D, 0x04,  // disabled, swap, not installed
                         0x02, 0x80, 0x01, 0x2C};

// ---------------------------------------------------------------- golden output

TEST(PageDumpGolden, ConfigurationPage) {
  Bytes page = configurationPage();
  std::string out = captured(4, [&] { dumpConfigurationPage(4, page.data(), int(page.size())); });
  EXPECT_EQ(out,
            "************* Configuration Status Page *************\n"
            "Page code             : 1\n"
            "Subenclosures         : 0\n"
            "Page length           : 60\n"
            "Generation code       : 7\n"
            "Enclosure descriptor 0 (primary)\n"
            "  Subenclosure id     : 0\n"
            "  Element types       : 2\n"
            "  Descriptor length   : 40\n"
            "  Logical identifier  : 50:06:05:B0:00:C9:A8:3F\n"
            "  Vendor              : KIVTEST \n"
            "  Product             : JBOD 24 BAY     \n"
            "  Revision            : 0102\n"
            "  Vendor specific: buf =     \n0000    52 32 30 33 " + std::string(12 * 3, ' ') +
                "    R203\n"
            "Type descriptor header 0\n"
            "  Element type        : 01\n"
            "  Possible elements   : 24\n"
            "  Subenclosure id     : 0\n"
            "  Text length         : 4\n"
            "  Text                : Disk\n"
            "Type descriptor header 1\n"
            "  Element type        : 02\n"
            "  Possible elements   : 2\n"
            "  Subenclosure id     : 0\n"
            "  Text length         : 0\n"
            "  Text                : \n"
            "*********** Configuration Status Page end ***********\n");
}

TEST(PageDumpGolden, AdditionalElementStatusPage) {
  Bytes page = additionalElementStatusPage();
  std::string out =
      captured(5, [&] { dumpAdditionalElementStatusPage(5, page.data(), int(page.size())); });
  EXPECT_EQ(out,
            "************* Additional Element Status Page *************\n"
            "Page code             : a\n"
            "Page length           : 72\n"
            "Generation code       : 3\n"
            "Descriptor 0\n"
            "  Protocol identifier : 6\n"
            "  EIP                 : 1\n"
            "  Length              : 34\n"
            "  Element index       : 1\n"
            "  PHY count           : 1\n"
            "  Not all PHYs        : 1\n"
            "  Descriptor type     : 0\n"
            "  Bay number          : 5\n"
            "  PHY 0\n"
            "    Device type       : 1\n"
            "    Initiator ports   :  none\n"
            "    Target ports      :  SMP\n"
            "    SATA port selector: 1\n"
            "    SATA device       : 1\n"
            "    Attached SAS address: 50:06:05:B0:00:C9:A8:3F\n"
            "    SAS address       : 50:00:00:00:00:00:00:11\n"
            "    PHY identifier    : 17\n"
            "Descriptor 1\n"
            "  Protocol identifier : 0\n"
            "  EIP                 : 1\n"
            "  Length              : 30\n"
            "  Element index       : 2\n"
            "  Port count          : 1\n"
            "  Bay number          : 6\n"
            "  Node name           : 50:06:05:B0:00:C9:A8:3F\n"
            "  Port 0\n"
            "    Loop position     : 3\n"
            "    Hard address      : ef\n"
            "    Port id           : 010203\n"
            "    Port name         : 50:06:05:B0:00:C9:A8:3F\n"
            "*********** Additional Element Status Page end ***********\n");
}

TEST(PageDumpGolden, ElementStatus) {
  std::string row = "    \n0000    ";
  // The hex dump pads each 16-byte line, so 4 bytes leave 12 empty three-character columns.
  std::string pad(12 * 3, ' ');
  EXPECT_EQ(captured(3, [] { dumpDeviceElementStatus(3, kElements.data(), 2, 8); }),
            "deviceStat 0: buf = " + row + "C1 05 17 46 " + pad + "    ...F\n"
            "Disk 0 common:1  prdfail slot(5)  report ident rmv enclbypb devbypa bypb faultsensed\n"
            "deviceStat 1: buf = " + row + "B5 00 2D 04 " + pad + "    ..-.\n"
            "Disk 1 common:5  rstswap slot(0)  report rmv readytoinsert enclbypa bypb\n");
  // Actual speed: (0x05 & 0x07) << 8 | 0x17 = 0x517 = 1303, times 10 = 13030 rpm.
  EXPECT_EQ(captured(3, [] { dumpCoolingStatus(3, kElements.data(), 1, 4); }),
            "coolingElementStat 0: buf = " + row + "C1 05 17 46 " + pad + "    ...F\n"
            "Fan 0 common: prdfail speed code(intermediate) actual speed 13030 rpm fail\n");
  // Bytes 2..3 give 0x012C = 300, printed in 10 mV units as 3000mV.
  EXPECT_EQ(captured(3, [] { dumpVoltageSensorStatus(3, kElements.data() + 8, 1, 4); }),
            "voltageSensorStat 0: buf = " + row + "02 80 01 2C " + pad + "    ...,\n"
            "Vol 0 common: status=2 Vol(3000mV) ident\n");
  // Temperature byte 0x2D = 45, less the offset of 20, gives 25 C.
  EXPECT_EQ(captured(3, [] { dumpTemperatureSensorStatus(3, kElements.data() + 4, 1, 4); }),
            "temperatureSensorStat 0: buf = " + row + "B5 00 2D 04 " + pad + "    ..-.\n"
            "Temp 0 common: rstswaptemp:(25 C) otwarning\n");
}

TEST(PageDumpGolden, DownloadMicrocodeStatusPage) {
  Bytes page = downloadMicrocodePage();
  EXPECT_EQ(captured(4, [&] { dumpDownloadMicrocodeStatusPage(4, page.data(), int(page.size())); }),
            "************* Download Microcode Status Page *************\n"
            "Page code             : e\n"
            "Subenclosures         : 0\n"
            "Page length           : 20\n"
            "Generation code       : 9\n"
            "Subenclosure descriptor 0\n"
            "  Subenclosure id     : 1\n"
            "  Download status     : 01\n"
            "  Additional status   : 00\n"
            "  Maximum size        : 65536\n"
            "  Expected buffer id  : 00\n"
            "  Expected offset     : 4096\n"
            "*********** Download Microcode Status Page end ***********\n");
}

TEST(PageDumpGolden, ReadBufferLogData) {
  Bytes block = readBufferBlock();
  EXPECT_EQ(captured(5, [&] { dumpReadBufferLogData(5, block.data(), int(block.size())); }),
            "SCSI_VD_ReadDBufferMode1Data: buf =     \n"
            "0000    13 00 00 14 01 00 00 40 80 00 00 10 0C " + std::string(3 * 3, ' ') +
                "    .......@.....\n"
            "Mode                  : 1\n"
            "Data length           : 20\n"
            "Data offset           : 0x40\n"
            "Continue              : 1\n"
            "Log length            : 16\n"
            "EID TID YYYY MM DD hh mm ss\n"
            "12  5   2024 03 15 10 20 30\n"
            "200 2   2025 12 31 23 59 59\n");
}

TEST(PageDumpGolden, PhyStatusPageAndCounterTable) {
  Bytes page = phyStatusPage();
  EXPECT_EQ(captured(5, [&] { dumpPhyStatusPage(5, page.data(), int(page.size())); }),
            "************* PHY Status Page *************\n"
            "Page code             : 1d\n"
            "Page length           : 22\n"
            "PHY count             : 2\n"
            "Error type count      : 2\n"
            "00  0x00000001 0x00000002\n"
            "01  0x12345678 0xffffffff\n"
            "PHY Speed: buf =     \n0000    0A 09 " + std::string(14 * 3, ' ') + "    ..\n"
            "*********** PHY Status Page end ***********\n");
  // The console's table at level 0.
  EXPECT_EQ(captured(0, [&] { dumpPhyErrorCounters(0, 1, 2, page.data() + 16, 8); }),
            "00  0x12345678 0xffffffff\n");
}

TEST(PageDumpGolden, StringInPage) {
  Bytes page = stringInPage();
  EXPECT_EQ(captured(5, [&] { dumpStringInPage(5, page.data(), int(page.size())); }),
            "************* String In Page *************\n"
            "Page code             : 1c\n"
            "Subenclosure          : 0\n"
            "Page length           : 268\n"
            "Download status       : 2\n"
            "FRU record length     : 195\n"
            "SIM 0      ID: SIM0 PN: PN-0            SN: SN00000 \n"
            "SIM 1      ID: SIM1 PN: PN-1            SN: SN00001 \n"
            "MID        ID: MID  PN: PN-2            SN: SN00002 \n"
            "PS 0 FAN 0 ID: PSU0 PN: PN-3            SN: SN00003 \n"
            "PS 1 FAN 1 ID: PSU1 PN: PN-4            SN: SN00004 \n"
            "Wide-port type        : 1\n"
            "Enclosure id          : 3\n"
            "Wide-port length      : 24\n"
            "Role                  : Master\n"
            "Port count            : 1\n"
            "SAS address           : 50:06:05:B0:00:C9:A8:3F\n"
            "WWN                   : 20:00:00:00:00:00:00:01\n"
            "Wide port 0\n"
            "  Length              : 16\n"
            "  Attached device type: 2\n"
            "  PHY count           : 4\n"
            "  Attached SAS address: 50:06:05:B0:00:C9:A8:3F\n"
            "  Attached PHYs       : 4 5 6 7\n"
            "*********** String In Page end ***********\n");
}

// ---------------------------------------------------------------- malformed input

using ElementPrinter = void (*)(int, const u8*, int, int);

// A printer behind one signature, its well-formed sample, and the offsets of the sample's length
// and count bytes for the bounding test.
struct Printer {
  const char* name;
  std::function<void(int level, const u8* data, int received)> print;
  Bytes sample;                // a well-formed input
  std::vector<int> countBytes;  // offsets of lengths and counts in the sample
};

Printer elementPrinter(const char* name, ElementPrinter f) {
  // The element count is fixed at 3, which kElements holds exactly (12 bytes), so the whole sample
  // is complete and any shorter prefix is short.
  return {name, [f](int level, const u8* d, int n) { f(level, d, 3, n); }, kElements, {}};
}

std::vector<Printer> printers() {
  Bytes phys = sasPhy(1, 0x0E, 0x0F, 1);
  Bytes twoPhys = phys;
  twoPhys.insert(twoPhys.end(), phys.begin(), phys.end());
  Bytes counters = phyStatusPage();
  // Bytes 8..23 of the PHY status page are its 16 counter bytes, 2 PHYs x 2 error types.
  counters = Bytes(counters.begin() + 8, counters.begin() + 24);
  Bytes twoPorts = fcPort(1);
  Bytes port = fcPort(2);
  twoPorts.insert(twoPorts.end(), port.begin(), port.end());
  return {
      {"configuration", dumpConfigurationPage, configurationPage(), {1, 2, 3, 10, 11, 55, 59}},
      {"additional element status", dumpAdditionalElementStatusPage,
       additionalElementStatusPage(), {2, 3, 9, 12, 45, 48}},
      {"SAS PHY descriptors", [](int l, const u8* d, int n) { dumpSasPhyDescriptors(l, d, 2, n); },
       twoPhys, {}},
      {"FC port descriptors", [](int l, const u8* d, int n) { dumpFcPortDescriptors(l, d, 2, n); },
       twoPorts, {}},
      elementPrinter("device", dumpDeviceElementStatus),
      elementPrinter("power supply", dumpPowerSupplyStatus),
      elementPrinter("cooling", dumpCoolingStatus),
      elementPrinter("temperature", dumpTemperatureSensorStatus),
      elementPrinter("enclosure services", dumpEnclosureServicesStatus),
      elementPrinter("voltage", dumpVoltageSensorStatus),
      elementPrinter("alarm", dumpAlarmStatus),
      elementPrinter("enclosure", dumpEnclosureStatus),
      elementPrinter("SAS connector", dumpSasConnectorStatus),
      elementPrinter("SAS expander", dumpSasExpanderStatus),
      {"download microcode", dumpDownloadMicrocodeStatusPage, downloadMicrocodePage(), {1, 2, 3}},
      {"read buffer log", dumpReadBufferLogData, readBufferBlock(), {9, 10, 11}},
      {"PHY status", dumpPhyStatusPage, phyStatusPage(), {2, 3, 4, 5}},
      {"PHY counters",
       [](int l, const u8* d, int n) { dumpPhyErrorCounters(l, 2, 2, d, n); },
       counters, {}},
      {"String In", dumpStringInPage, stringInPage(), {2, 3, 237, 259}},
  };
}

// Runs the printer on an exactly sized heap copy, so that the sanitizer
// catches any read past the bytes received.
std::string run(const Printer& p, const Bytes& data, size_t received) {
  // The copy holds exactly received bytes, so any read past them lands outside the allocation.
  std::unique_ptr<u8[]> exact(new u8[received]);
  std::copy(data.begin(), data.begin() + static_cast<long>(received), exact.get());
  return captured(4, [&] { p.print(4, exact.get(), static_cast<int>(received)); });
}

// Garbage is anything a terminal would not show as text.
bool printable(const std::string& s) {
  // Only newline is let through among control bytes; anything else outside 32..127 counts as
  // garbage.
  for (unsigned char c : s)
    if (c != '\n' && (c < 32 || c >= 128)) return false;
  return true;
}

bool saysTruncated(const std::string& s) { return s.find("truncated") != std::string::npos; }

// The whole sample must not report truncation, while every shorter prefix, down to zero bytes,
// must.
TEST(PageDumpMalformed, EveryShortenedInputIsReportedTruncated) {
  for (const Printer& p : printers()) {
    SCOPED_TRACE(p.name);
    std::string whole = run(p, p.sample, p.sample.size());
    EXPECT_TRUE(printable(whole));
    EXPECT_FALSE(saysTruncated(whole)) << whole;
    for (size_t n = 0; n < p.sample.size(); ++n) {
      std::string out = run(p, p.sample, n);
      EXPECT_TRUE(printable(out)) << n << " bytes:\n" << out;
      EXPECT_TRUE(saysTruncated(out)) << n << " bytes:\n" << out;
    }
  }
}

TEST(PageDumpMalformed, LengthsAndCountsBeyondTheBytesAreBounded) {
  for (const Printer& p : printers()) {
    for (int offset : p.countBytes) {
      SCOPED_TRACE(std::string(p.name) + " byte " + std::to_string(offset));
      Bytes large = p.sample;
      // A count forced to 0xFF claims more than the sample holds and must be reported as
      // truncated; forced to 0, the output only has to stay printable.
      large[offset] = 0xFF;
      std::string out = run(p, large, large.size());
      EXPECT_TRUE(printable(out)) << out;
      EXPECT_TRUE(saysTruncated(out)) << out;
      Bytes zero = p.sample;
      zero[offset] = 0;
      EXPECT_TRUE(printable(run(p, zero, zero.size())));
    }
  }
}

TEST(PageDumpMalformed, ElementCountsAreBoundedByTheBytes) {
  const ElementPrinter all[] = {dumpDeviceElementStatus,     dumpPowerSupplyStatus,
                                dumpCoolingStatus,           dumpTemperatureSensorStatus,
                                dumpEnclosureServicesStatus, dumpVoltageSensorStatus,
                                dumpAlarmStatus,             dumpEnclosureStatus,
                                dumpSasConnectorStatus,      dumpSasExpanderStatus};
  for (ElementPrinter f : all) {
    std::string out = captured(3, [&] { f(3, kElements.data(), 1000, 7); });
    // Seven bytes hold one whole 4-byte element, so 1000 elements become "1 of 1000".
    EXPECT_NE(out.find("truncated: 1 of 1000 received"), std::string::npos) << out;
    // A negative count prints nothing at all.
    EXPECT_EQ(captured(3, [&] { f(3, kElements.data(), -1, 12); }), "");
  }
  std::string sas = captured(5, [] { dumpSasPhyDescriptors(5, kElements.data(), 255, 12); });
  // A SAS PHY descriptor needs 28 bytes, so 12 bytes hold none of the 255.
  EXPECT_EQ(sas, "  PHY descriptors truncated: 0 of 255 received\n");
}

TEST(PageDumpMalformed, MissingBufferPrintsOnlyTheTruncation) {
  for (const Printer& p : printers()) {
    SCOPED_TRACE(p.name);
    // A null buffer claiming 4096 bytes must be treated as having nothing and print only the
    // truncation.
    std::string out = captured(4, [&] { p.print(4, nullptr, 4096); });
    EXPECT_TRUE(printable(out));
    EXPECT_TRUE(saysTruncated(out)) << out;
  }
}

TEST(PageDumpLevel, SilentAboveTheDebugLevel) {
  for (const Printer& p : printers()) {
    SCOPED_TRACE(p.name);
    // At level 4, a printer stays silent while the captured level is 3 and prints once it is 4.
    EXPECT_EQ(captured(3, [&] { p.print(4, p.sample.data(), int(p.sample.size())); }), "");
    EXPECT_NE(captured(4, [&] { p.print(4, p.sample.data(), int(p.sample.size())); }), "");
  }
}

}  // namespace
