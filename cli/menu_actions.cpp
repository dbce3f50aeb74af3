// The menu's action screens: a FRU's command button, and the follow-up
// screens its result opens (firmware update and read-back, the SIM clock,
// the SSH public key). Each goes back to the FRU screen, or ends the menu
// when the input ends. Every request that changes the enclosure goes out
// through menu_send_checked, after the rescan that drew its screen.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "cli.h"
#include "core/api/api.h"
#include "core/api/firmware.h"
#include "core/discovery/startup.h"
#include "core/fru/defaults.h"
#include "core/tables/name_table.h"
#include "menu.h"
#include "win32.h"

namespace {

// Back to the FRU once the user pressed enter.
int pressEnter() {
  std::printf("Press enter to continue.");
  return menu_read_line() ? MENU_FRU : MENU_QUIT;
}

// The lines that close an action.
int closeAction() {
  std::printf("\n\n");
  return pressEnter();
}

// The buttons whose request is sent at once, each with its request.
struct ToggleButton {
  int kind;
  int (*toggle)(int jbod, int sim, int type, int index);
};
constexpr ToggleButton kToggleButtons[] = {{BUTTON_IDENT, cli_toggleIndicator},
                                           {BUTTON_ENABLE, cli_toggleEnable},
                                           {BUTTON_REMOVE, cli_toggleRemove}};

// Sends the selected button's request, and says so when the enclosure did
// not take it; the FRU screen follows (it shows the state either way). A
// refused request closes the action.
int runToggleButton(const ToggleButton& b) {
  const char* name = cli_getFruCmdButtonNameKey(g_menu_jbod, g_menu_sim, g_menu_fru_type,
                                                g_menu_fru, g_menu_action);
  std::optional<int> r =
      menu_send_checked([&] { return b.toggle(g_menu_jbod, g_menu_sim, g_menu_fru_type, g_menu_fru); });
  if (!r) return closeAction();
  if (*r != TOGGLE_DONE) std::printf("\n%s failed!!!\n\n", name);
  return MENU_FRU;
}

// The screen each button result opens.
struct ActionScreen {
  int action;
  int state;
};
constexpr ActionScreen kActionScreens[] = {
    {BUTTON_ACTION_SIM_FW_UPDATE, MENU_FW_UPDATE},  {BUTTON_ACTION_DISK_FW_UPDATE, MENU_FW_UPDATE},
    {BUTTON_ACTION_SATA_FW_UPDATE, MENU_FW_UPDATE}, {BUTTON_ACTION_FW_UPLOAD, MENU_FW_DOWNLOAD},
    {BUTTON_ACTION_DATE_TIME, MENU_DATE},           {BUTTON_ACTION_SSHD_CONFIG, MENU_SSH_KEY},
};

// A firmware transfer between a file and the selected FRU.
struct FirmwareScreen {
  int word;  // name id of the transfer's name
  int (*transfer)(const FruSpec* target, const char* path, std::atomic<int>* progress);
  // The image goes to the FRU, which restarts: the transfer is a change, and
  // the devices are closed and rescanned afterwards.
  bool changes;
};
constexpr FirmwareScreen kFirmwareUpdate{NAME_ID_FW_UPDATE, updateFruFirmware, true};
constexpr FirmwareScreen kFirmwareReadBack{NAME_ID_FW_DOWNLOAD, saveFruFirmware, false};

int firmwareScreen(const FirmwareScreen& screen) {
  FruSpec target{static_cast<s8>(g_menu_jbod), static_cast<s8>(g_menu_fru_type),
                 static_cast<s8>(g_menu_fru), static_cast<s8>(g_menu_fru), nullptr};
  std::printf("Firmware file name:");
  const char* path = menu_read_line();
  if (!path) return MENU_QUIT;
  const char* name = g_name_table[screen.word];
  auto transfer = [&] { return screen.transfer(&target, path, nullptr); };
  std::optional<int> r = screen.changes ? menu_send_checked(transfer) : transfer();
  if (!r) return closeAction();
  if (*r != 0)
    std::printf("\n%s failed!!!\n", name);
  else
    std::printf("\n%s ok!!!\n", name);
  std::printf("\n\n");
  if (screen.changes) {
    closeSES();
    rescanSES();
  }
  return pressEnter();
}

// The answer to "Set date?(yes/no) ": 1 yes, 0 no, -1 the input ended.
int askSetDate() {
  for (;;) {
    std::printf("Set date?(yes/no) ");
    const char* answer = menu_read_line();
    if (!answer) return -1;
    if (std::strcmp(answer, "yes") == 0) return 1;
    if (std::strcmp(answer, "no") == 0) return 0;
  }
}

// One line of the date screen whose length must lie in min..max: true with
// out filled; false with the error printed, or with ended set at the end of input.
bool readSized(const char* prompt, size_t min, size_t max, const char* error, char* out,
               bool& ended) {
  std::printf("%s", prompt);
  const char* line = menu_read_line();
  ended = line == nullptr;
  if (ended) return false;
  size_t length = std::strlen(line);
  if (length < min || length > max) {
    std::printf("%s", error);
    return false;
  }
  std::memcpy(out, line, length + 1);
  return true;
}

// Sets the clock from a typed date and time (unless the change is refused);
// false when the input ended.
bool setClock(int jbod, int sim) {
  char date[11], time[9];
  bool ended = false;
  if (!readSized("New date(YYYY/MM/DD):", 8, 10, "Date format error!!!\n", date, ended))
    return !ended;
  if (!readSized("New time(hh:mm:ss):", 5, 8, "Time format error!!!\n", time, ended))
    return !ended;
  int t[6];
  if (!parseDateTime(date, time, t)) {
    std::printf("Date or time format error!!!\n");
    return true;
  }
  std::optional<int> set =
      menu_send_checked([&] { return cli_setTime(jbod, sim, t[0], t[1], t[2], t[3], t[4], t[5]); });
  if (!set) return true;
  if (*set != 0) {
    Sleep(1000);
    std::printf("Set jbod%d.sim%d time ok.\n", jbod, sim);
  } else {
    std::printf("Set jbod%d.sim%d time failed.\n", jbod, sim);
  }
  return true;
}

}  // namespace

int menu_action() {
  int kind = cli_getFruCmdButtonKind(g_menu_jbod, g_menu_fru_type, g_menu_action);
  for (const ToggleButton& b : kToggleButtons)
    if (b.kind == kind) return runToggleButton(b);
  int a = cli_doButtonCommand(g_menu_jbod, g_menu_sim, g_menu_fru_type, g_menu_fru, g_menu_action);
  for (const ActionScreen& s : kActionScreens)
    if (s.action == a) return s.state;
  return MENU_FRU;
}

int menu_fw_update() { return firmwareScreen(kFirmwareUpdate); }
int menu_fw_download() { return firmwareScreen(kFirmwareReadBack); }

int menu_date() {
  int jbod = g_menu_jbod, sim = g_menu_sim;
  u8 bcd[6] = {};
  if (cli_getTime(jbod, sim, bcd) != 0) {
    std::printf("Get jbod%d.sim%d time error.\n", jbod, sim);
    return closeAction();
  }
  printClock(bcd);
  int answer = askSetDate();
  if (answer <= 0) return answer == 0 ? MENU_FRU : MENU_QUIT;
  if (!setClock(jbod, sim)) return MENU_QUIT;
  return closeAction();
}

int menu_ssh_key() {
  std::printf("PublicKey file name:");
  const char* path = menu_read_line();
  if (!path) return MENU_QUIT;
  int size, result;
  std::unique_ptr<u8[]> key = loadPublicKey(path, size, result);
  if (!key) return MENU_FRU;
  std::optional<int> sent =
      menu_send_checked([&] { return sendPublicKey(g_menu_jbod, g_menu_sim, key.get(), size); });
  if (!sent) return closeAction();
  if (*sent == 0) {
    std::printf("\nSend Public Key Ok!!!\n");
    std::printf("Please reboot JBOD to take effect.\n");
  } else {
    std::printf("\nSend Public Key failed!!!\n");
  }
  return closeAction();
}
