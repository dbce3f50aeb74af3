// What the SIM detail window shows, worked out without a window: the item
// word of a FRU node, the status image of a FRU, and which of the window's
// buttons a selected FRU shows and enables.
#pragma once
#include <cstdint>
#include <string>

namespace kiv::gui {

// Item word of a FRU node: JBOD << 16 | FRU index << 8 | FRU type.
uint32_t fruWord(int jbod, int index, int type);
int fruWordJbod(uint32_t word);
int fruWordIndex(uint32_t word);
int fruWordType(uint32_t word);

// The tree image of a FRU: its status when 0..4; a disk in any other status
// shows as failed, any other FRU (access denied, or what a model invents)
// as a warning.
int fruImage(int type, int status);

// The picture of the status of all FRUs of a type: the status when 0..4,
// else nothing (the picture stays as it was).
bool isPictureStatus(int status);

struct ButtonState {
  bool shown = true;
  bool enabled = true;
  bool operator==(const ButtonState&) const = default;
};

// The LED, Remove, DATE and firmware buttons for a selected FRU.
struct FruButtons {
  ButtonState led, remove, date, fwDownload, fwUpdate;
  std::string ledCaption;
  bool operator==(const FruButtons&) const = default;
};

// type and status: the selected FRU's, as the window's SIM reports it;
// simEnclosureStatus: for a SIM, the enclosure status as that SIM reports it;
// indicatorState: the FRU's locator LED (1 on).
FruButtons fruButtons(int type, int status, int simEnclosureStatus, int indicatorState);

// The LED button names what a click does.
const char* locatorLedCaption(int indicatorState);

// The box after a request the enclosure did not take, "\n<request> failed!!!\n",
// naming it as the FRU's command button does: the locator request by the
// LED's state before the click, and the removal request.
std::string locatorFailedText(int indicatorState);
std::string removeFailedText();

// "%s / %s ": the caption of a SIM detail window.
std::string simWindowCaption(const std::string& jbodText, const std::string& simName);
// The box shown when the window's SIM is gone.
std::string simGoneText(const std::string& sesName, const std::string& simName);
// The numeric box of the Enter key.
std::string fruNumbersText(int jbod, int sim, int type, int index, int status);

}  // namespace kiv::gui
