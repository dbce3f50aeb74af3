// The pages and commands each enclosure model adds to the built-in ones.
// A model's module registers them through target.h (registerSesPage,
// registerCommand, registerVpdPage) in a function of its own, listed here.
#include "model_pages.h"

#include "ses_pages.h"

#include <mutex>

namespace kiv::emu {

void registerModelPages() {
  static std::once_flag once;
  std::call_once(once, [] {
    // One line per model module, e.g. registerPlvPages();
    registerSesStatusPages();  // status, additional status, nickname, String In and PHY pages of every model
  });
}

}  // namespace kiv::emu
