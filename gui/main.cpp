// KIV: the dialog program. With KIV_RIG set, the enclosure emulator stands in
// for the host's devices.
#include "con_stream.h"
#include "core/discovery/startup.h"
#include "emulator.h"
#include "main_window.h"
#include "standard_output.h"
#include "ui.h"

int main(int argc, char** argv) {
  if (!kiv::platform::openClosedStandardDescriptors("KIV")) return 1;
  kiv::gui::ConStream debug;  // the program's debugging stream, for its whole run
  kiv::emu::registerEmulator();
  return kiv::ui::runApplication(argc, argv, [] {
    initSES(0);
    {
      kiv::gui::MainWindow window;
      window.dialog().runUntilClosed();
    }
    kiv::ui::processPending();  // windows closed last are deleted while the toolkit runs
    return 0;
  });
}
