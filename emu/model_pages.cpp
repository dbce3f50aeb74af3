// The pages and commands each enclosure model adds to the built-in ones.
// A model's module registers them through target.h (registerSesPage,
// registerCommand, registerVpdPage) in a function of its own, listed here.
#include "model_pages.h"

#include <mutex>

#include "interposer_pages.h"
#include "maintenance.h"
#include "ses_pages.h"
#include "system_log.h"

namespace kiv::emu {

void registerModelPages() {
  static std::once_flag once;
  std::call_once(once, [] {
    // One line per model module, e.g. registerPlvPages();
    registerSesStatusPages();  // status, additional status, nickname, String In/Out and PHY pages of every model
    registerMaintenance();  // every model's SIMs and disks
    registerSystemLog();  // every SIM's log, after any other READ BUFFER of the SIMs
    registerInterposerPages();  // after the disks' own WRITE BUFFER, which it extends
    registerSshConfigBuffer();  // after the SIMs' own WRITE BUFFER, if any
  });
}

}  // namespace kiv::emu
