// The status-side SES pages of every enclosure model: enclosure status and
// control (0x02), additional element status (0x0A), nickname (0x0F), the
// vendor String In page (0x1C, and the standard String In/Out page 0x04) and
// the vendor PHY status page (0x1D or 0x14), all drawn from the enclosure
// state, so that what a control page writes shows in the next status read.
#pragma once
#include <string>
#include <vector>

#include "kiv_types.h"
#include "target.h"

namespace kiv::emu {

// What differs between the model modules in these pages.
struct SesModelPages {
  const char* model;   // key of emu/models.cpp
  const char* module;  // the model module it belongs to
  u8 stringInPage;     // 0x1C where the model has the extended control pages, else 0x04
  u8 phyPage;          // 0x1D or 0x14
  u8 phyCount;         // PHYs of the expander in the PHY page
};
const std::vector<SesModelPages>& sesModelPages();
const SesModelPages* sesModelPagesOf(const std::string& model);

// Registers these pages for every model of the table; once per process.
void registerSesStatusPages();

std::vector<u8> enclosureStatusPage(SesPageContext& s);
void enclosureControlPage(SesPageContext& s, const u8* page, u32 len);
std::vector<u8> additionalElementStatusPage(SesPageContext& s);
std::vector<u8> stringInPage(SesPageContext& s, u8 pageCode);
void stringOutPage(SesPageContext& s, const u8* page, u32 len);
std::vector<u8> phyStatusPage(SesPageContext& s, u8 pageCode, u8 phyCount);
std::vector<u8> nicknameStatusPage(SesPageContext& s);
void nicknameControlPage(SesPageContext& s, const u8* page, u32 len);

// A diagnostic page of that code: header with the length filled in.
std::vector<u8> sesPage(u8 code, size_t bodyLen);
void finishSesPage(std::vector<u8>& page);
u32 generationOf(const SesPageContext& s);
// Text a control page writes into the state: printable ASCII up to the first
// zero byte, at most `max` bytes; anything else is refused.
std::string pageText(const u8* text, size_t max);
// The expected generation code of a control page must be the current one.
void checkGeneration(const SesPageContext& s, const u8* page, u32 len);

}  // namespace kiv::emu
