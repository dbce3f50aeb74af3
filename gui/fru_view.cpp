/*
 * Works out, without a window, what the SIM detail window shows for a FRU: the packed item word of
 * a FRU node, its tree image, its button states and captions, and the texts of its message boxes.
 * fruButtons starts from the FRU type and then narrows by the FRU's status and, for a SIM, by the
 * enclosure status that SIM reports.
 */
#include "fru_view.h"

#include <cstdio>

#include "core/fru/fru_types.h"
#include "core/tables/name_table.h"

namespace kiv::gui {

// Each part is masked to 8 bits, so fruWord(1, 2, 3) is 0x010203 and the three readers below take
// it apart again.
uint32_t fruWord(int jbod, int index, int type) {
  return static_cast<uint32_t>(jbod & 0xff) << 16 | static_cast<uint32_t>(index & 0xff) << 8 |
         static_cast<uint32_t>(type & 0xff);
}
int fruWordJbod(uint32_t word) { return static_cast<int>(word >> 16 & 0xff); }
int fruWordIndex(uint32_t word) { return static_cast<int>(word >> 8 & 0xff); }
int fruWordType(uint32_t word) { return static_cast<int>(word & 0xff); }

bool isPictureStatus(int status) { return status >= STATUS_NORMAL && status <= STATUS_CRITICAL; }

int fruImage(int type, int status) {
  if (isPictureStatus(status)) return status;
  return type == FRU_DISK ? STATUS_FAILED : STATUS_WARNING;
}

const char* locatorLedCaption(int indicatorState) {
  // State 1 means the LED is on, so the caption offers to turn it off.
  return indicatorState == 1 ? "Locator LED OFF" : "Locator  LED ON";
}

namespace {

bool refusesCommands(int status) {
  return status == STATUS_UNINSTALLED || status == STATUS_FAILED || status == STATUS_ACCESS_DENIED;
}

// A first snprintf that writes nothing gives the length, then the text is formatted into a string
// of that length; size + 1 lets the terminator land in the string's own trailing null slot.
std::string format(const char* fmt, auto... args) {
  int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string text(static_cast<size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, fmt, args...);
  return text;
}

}  // namespace

// The LED serves SIMs and disks, Remove disks, DATE and the firmware
// transfers SIMs. A FRU that is absent, failed or out of reach takes no
// command; a SIM that does not see its enclosure as normal takes only the
// LED, and not even that when it is absent.
FruButtons fruButtons(int type, int status, int simEnclosureStatus, int indicatorState) {
  bool usable = !refusesCommands(status);
  bool sim = type == FRU_SIM;
  FruButtons b;
  b.ledCaption = locatorLedCaption(indicatorState);
  // Each ButtonState is {shown, enabled}: shown follows the FRU type, enabled follows the FRU's
  // status.
  b.led = {sim || type == FRU_DISK || type == FRU_SES, usable};
  b.remove = {!sim && type != FRU_FAN && type != FRU_PS, usable};
  b.date = {sim, usable};
  b.fwDownload = b.fwUpdate = {sim, usable};
  // A SIM whose enclosure is not normal keeps only the LED, and the LED is enabled unless the SIM
  // is uninstalled.
  if (sim && simEnclosureStatus != STATUS_NORMAL) {
    b.led.enabled = status != STATUS_UNINSTALLED;
    b.remove.enabled = b.date.enabled = b.fwDownload.enabled = b.fwUpdate.enabled = false;
  }
  return b;
}

std::string locatorFailedText(int indicatorState) {
  // The name is picked by the state before the click, as the LED caption is: state 1 names the
  // switch-off request.
  return format("\n%s failed!!!\n", g_name_table[indicatorState == 1 ? NAME_ID_LOCATOR_OFF : NAME_ID_LOCATOR_ON]);
}

std::string removeFailedText() { return format("\n%s failed!!!\n", g_name_table[NAME_ID_REMOVE]); }

std::string simWindowCaption(const std::string& jbodText, const std::string& simName) {
  return format("%s / %s ", jbodText.c_str(), simName.c_str());
}

std::string simGoneText(const std::string& sesName, const std::string& simName) {
  return format("Error: %s is Invalid. \nPlease close the windows.", simWindowCaption(sesName, simName).c_str());
}

std::string fruNumbersText(int jbod, int sim, int type, int index, int status) {
  return format("jbod_id: %d,ses_id: %d,fru_type_id:%d,fru_id:%d (cli_getFruStatus(jbod_id, fru_id, FRU_SES, fru_id) :%d",
                jbod, sim, type, index, status);
}

}  // namespace kiv::gui
