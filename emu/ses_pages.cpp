#include "ses_pages.h"

#include <mutex>

namespace kiv::emu {

// The wrn module serves brisa and the two tavin models, hrn marlo, glr osric.
const std::vector<SesModelPages>& sesModelPages() {
  static const std::vector<SesModelPages> table = {
      {"plv", "plv", 0x1C, 0x1D, 108},       {"plv_isim", "plv_isim", 0x1C, 0x1D, 108},
      {"zas", "zas", 0x1C, 0x1D, 108},       {"marlo", "hrn", 0x1C, 0x1D, 36},
      {"yol", "yol", 0x1C, 0x1D, 36},        {"osric", "glr", 0x1C, 0x1D, 36},
      {"brisa", "wrn", 0x04, 0x14, 24},      {"tavin", "wrn", 0x04, 0x14, 24},
      {"tavin_1", "wrn", 0x04, 0x14, 24},
  };
  return table;
}

const SesModelPages* sesModelPagesOf(const std::string& model) {
  for (const auto& m : sesModelPages())
    if (model == m.model) return &m;
  return nullptr;
}

void registerSesStatusPages() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Every model answers the nickname page and the standard String In/Out
    // page; those with the extended control pages answer the vendor String
    // In page too.
    registerSesPage("", 0x0F, nicknameStatusPage, nicknameControlPage);
    registerSesPage("", 0x04, [](SesPageContext& s) { return stringInPage(s, 0x04); }, stringOutPage);
    for (const auto& m : sesModelPages()) {
      registerSesPage(m.model, 0x02, enclosureStatusPage, enclosureControlPage);
      registerSesPage(m.model, 0x0A, additionalElementStatusPage);
      if (m.stringInPage != 0x04) {
        u8 code = m.stringInPage;
        registerSesPage(m.model, code, [code](SesPageContext& s) { return stringInPage(s, code); });
      }
      u8 phyPage = m.phyPage, phyCount = m.phyCount;
      registerSesPage(m.model, phyPage,
                      [phyPage, phyCount](SesPageContext& s) { return phyStatusPage(s, phyPage, phyCount); });
    }
  });
}

}  // namespace kiv::emu
