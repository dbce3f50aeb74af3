// The element descriptor page (0x07, SES-2) of every model with the extended
// control pages, and their vendor FRU-id page (0x10): a 16-bit pointer per
// possible element (no entry for the overall elements), in configuration-page
// order from byte 8, each to that element's record. A record is a flag byte
// (bit 0: the record holds data), a reserved byte, the data length (16 bits)
// and the data. The enclosure, the SIMs and the power supplies have flagged
// records of kFruIdData bytes; every other element points at one shared
// empty record.
//
// Record data holds the element's descriptor text at 0, its serial and part
// number at 1471 and 1491 and, in the enclosure's record, the system part
// number (the midplane's part number, the one the extended control page's
// part-number request writes) at 1722..1741, zero-padded. A CRC-32 (IEEE
// 802.3, reflected) of 1471..2042 sits at 2044; a SIM's record also has its
// firmware revision at 1459..1465 with their CRC at 1467. Records are built
// at each read, so a written part number shows with its CRC recomputed.
#pragma once
#include <string>
#include <vector>

#include "kiv_types.h"
#include "target.h"

namespace kiv::emu {

constexpr size_t kFruIdData = 2048;
constexpr size_t kSystemPartNoAt = 1722, kSystemPartNoLen = 20;

// The values of the rig's "fruIdFault" key.
const std::vector<std::string>& fruIdFaults();
// The fault the enclosure's rig asks for; "none" when none.
std::string fruIdFaultOf(const nlohmann::json& enclosureState);

// The descriptor text of element `index` of a type ("SIM A", "Power Supply 1").
std::string elementDescriptorText(u8 type, const char* typeText, int index);

std::vector<u8> elementDescriptorPage(SesPageContext& s);
std::vector<u8> fruIdPage(SesPageContext& s);

// Registers both pages for the models with the extended control pages.
void registerFruIdPages();

}  // namespace kiv::emu
