// The menu's loop and its selection screens: the JBODs, one JBOD's SIMs, the
// enclosure with its FRU types, the FRUs of one type, and one FRU with its
// data items and command buttons.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli.h"
#include "core/api/api.h"
#include "core/discovery/startup.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "menu.h"
#include "numbering.h"

int g_menu_jbod;
int g_menu_sim;
int g_menu_fru_type;
int g_menu_fru;
int g_menu_action;

const MenuScreen g_menu_screens[kMenuScreens] = {
    menu_main, menu_jbod,      menu_ses,         menu_fru_type, menu_fru,
    menu_action, menu_fw_update, menu_fw_download, menu_date,   menu_ssh_key,
};

namespace {
// How the last main screen recorded its numbers: the menu ends with it, so a
// menu whose last listing left an earlier record in force ends non-zero.
int s_recorded = CLI_OK;
// Whether a screen refused to send a change: the menu then ends with 21.
bool s_refused = false;
}  // namespace

int menu_loop() {
  initSES(0);
  int state = MENU_MAIN;
  while (state != MENU_QUIT) {
    rescanSES();
    state = g_menu_screens[state]();
  }
  closeSES();
  return s_refused ? CLI_NUMBERING_UNSURE : s_recorded;
}

std::optional<int> menu_send_checked(const std::function<int()>& send) {
  if (refusedForNumbering({g_menu_jbod})) {
    s_refused = true;
    return std::nullopt;
  }
  return send();
}

namespace {

constexpr int kRescan = 98;
constexpr int kQuit = 99;
constexpr int kInvalid = -1;  // what a pick answers for a choice it does not take

// The choices of a selection screen after its own lines.
struct Selection {
  int self;                 // the state 98 redraws
  int (*back)();            // the step choice 0 takes; null on the main screen, where 0 is a JBOD
  int (*pick)(int choice);  // sets the selection and gives the next state, or kInvalid
  void (*afterInvalid)();   // run after "Invalid select", or null
};

// "98. Rescan" and "99. Quit", then prompts until a choice leads somewhere.
// The end of input quits.
int selectChoice(const Selection& s) {
  std::printf("98. Rescan\n99. Quit\n");
  for (;;) {
    std::printf("Select: ");
    int choice = menu_read_number();
    if (choice == kQuit || choice == kMenuEndOfInput) return MENU_QUIT;
    if (choice == kRescan) {
      rescanSES();
      return s.self;
    }
    if (choice == 0 && s.back) return s.back();
    int next = choice < 0 ? kInvalid : s.pick(choice);
    if (next != kInvalid) return next;
    std::printf("Invalid select\n");
    if (s.afterInvalid) s.afterInvalid();
  }
}

// A title line between two rules as long as the title.
void printTitle(const char* title) {
  int width = static_cast<int>(std::strlen(title));
  menu_rule(width);
  std::printf("%s\n", title);
  menu_rule(width);
}

// "<name> menu" between rules.
void printNameTitle(const char* name) {
  char title[kNameKeySize + 8];
  std::snprintf(title, sizeof title, "%s menu", name);
  printTitle(title);
}

// The display name of a FRU, fit for the terminal.
void fruName(int jbod, int type, int index, char out[kNameKeySize]) {
  std::memset(out, 0, kNameKeySize);
  cli_getFruNameKey(jbod, type, index, out);
  printableText(out);
}

// The ISIM model names its SIMs after the ISIM's own number; ISIM 1 and
// ISIM 3 hold the second SIM of their enclosure.
bool isSecondIsim(const char* name) {
  return std::strncmp(name, "ISIM 1", 6) == 0 || std::strncmp(name, "ISIM 3", 6) == 0;
}

// --- Main: the JBODs -----------------------------------------------------------------

int pickJbod(int choice) {
  if (choice >= getJbodCount()) return kInvalid;
  g_menu_jbod = choice;
  return MENU_JBOD;
}

}  // namespace

int menu_main() {
  char title[32];
  std::snprintf(title, sizeof title, "Main menu (version: %s)", kCliVersion);
  printTitle(title);
  warnWhileNumberingUnsure();
  std::vector<int> listed;
  for (int i = 0; i < getJbodCount(); ++i)
    if (cli_getJbodStatus(i) != STATUS_UNINSTALLED) listed.push_back(i);
  s_recorded = recordShownNumbering(listed);  // before the screen shows the numbers
  for (int i : listed) {
    char name[128] = {};
    cli_getJbodNickName(i, name);
    if (name[0] == '\0') cli_getJbodNameKey(i, name);
    printableText(name);
    std::printf("%d. %s %s %s\n", i, name, product[getJbodProductId(i)].product_name,
                cli_getJbodImageIconFilename(i));
  }
  return selectChoice({MENU_MAIN, nullptr, pickJbod, nullptr});
}

// --- JBOD: its SIMs -----------------------------------------------------------------------

namespace {

int backToMain() { return MENU_MAIN; }

bool simListed(int sim) {
  return cli_getFruStatus(g_menu_jbod, sim, FRU_SES, sim) != STATUS_UNINSTALLED;
}

int pickSim(int choice) {
  if (choice > 2 || !simListed(choice - 1)) return kInvalid;
  g_menu_sim = choice - 1;
  g_menu_fru_type = FRU_SES;
  return MENU_SES;
}

}  // namespace

int menu_jbod() {
  printTitle("JBOD menu");
  std::printf("0. Back\n");
  for (int s = 0; s < 2; ++s) {
    if (!simListed(s)) continue;
    char name[kNameKeySize];
    fruName(g_menu_jbod, FRU_SES, s, name);
    std::printf("%d. %s %s\n", s + 1, name, cli_getFruImageIconFileName(g_menu_jbod, s, FRU_SES, s));
  }
  return selectChoice({MENU_JBOD, backToMain, pickSim, nullptr});
}

// --- SES: the enclosure's data items and its FRU types --------------------------------------

namespace {

int backToJbod() { return MENU_JBOD; }

int pickFruType(int choice) {
  if (choice >= getFruTypeCount(g_menu_jbod)) return kInvalid;
  g_menu_fru_type = choice;
  return MENU_FRU_TYPE;
}

}  // namespace

int menu_ses() {
  printTitle("SES menu");
  printFruItems(g_menu_jbod, g_menu_sim, FRU_SES, 0);
  std::printf("0. Back\n");
  for (int t = 1; t < getFruTypeCount(g_menu_jbod); ++t)
    std::printf("%d. List %s %s\n", t, cli_getFruTypeNameKey(g_menu_jbod, t),
                cli_getFruTypeImageIconFileName(g_menu_jbod, g_menu_sim, t));
  return selectChoice({MENU_SES, backToJbod, pickFruType, nullptr});
}

// --- FRU type: its FRUs ---------------------------------------------------------------------

namespace {

int pickFru(int choice) {
  int count = cli_getFruCount(g_menu_jbod, g_menu_fru_type);
  if (choice > count) return kInvalid;
  g_menu_fru = choice - 1;
  if (g_menu_fru_type == FRU_SIM) {
    char last[kNameKeySize];
    fruName(g_menu_jbod, FRU_SIM, count - 1, last);
    if (isSecondIsim(last)) g_menu_fru = choice;
  }
  return MENU_FRU;
}

int backToSes() {
  g_menu_fru_type = FRU_SES;
  return MENU_SES;
}

}  // namespace

int menu_fru_type() {
  int jbod = g_menu_jbod, type = g_menu_fru_type;
  printNameTitle(cli_getFruTypeNameKey(jbod, type));
  std::printf("0. Back\n");
  for (int i = 0; i < cli_getFruCount(jbod, type); ++i) {
    char name[kNameKeySize];
    fruName(jbod, type, i, name);
    int k = type == FRU_SIM && isSecondIsim(name) ? i + 1 : i;
    std::printf("%d. %s %s\n", i + 1, name, cli_getFruImageIconFileName(jbod, g_menu_sim, type, k));
  }
  return selectChoice({MENU_FRU_TYPE, backToSes, pickFru, nullptr});
}

// --- FRU: its data items and command buttons --------------------------------------------------

namespace {

// A SIM's items from display position 13 on belong to one ISIM each: they
// are read through the SIM they describe and labelled with its ISIM. Only
// SIMs 0 and 1 can be read through.
FruItemView simItemView(int sim, int type, int index, int position) {
  constexpr int kFirstIsimItem = 13, kSecondIsimItem = 16, kLastIsimItem = 18;
  if (type != FRU_SIM || position < kFirstIsimItem || (index != 0 && index != 1)) return {sim, ""};
  if (position > kLastIsimItem) return {index, ""};
  static const char* const kLabels[2][2] = {{"(ISIM-0) ", "(ISIM-1) "}, {"(ISIM-2) ", "(ISIM-3) "}};
  return {index, kLabels[position >= kSecondIsimItem][index]};
}

int backToFruType() { return MENU_FRU_TYPE; }

int pickButton(int choice) {
  if (choice > cli_getFruCmdButtonCnt(g_menu_jbod, g_menu_fru_type)) return kInvalid;
  g_menu_action = choice - 1;
  return MENU_ACTION;
}

void refreshJbod() { updateSingleJBod(g_menu_jbod); }

}  // namespace

int menu_fru() {
  int jbod = g_menu_jbod, sim = g_menu_sim, type = g_menu_fru_type, fru = g_menu_fru;
  char name[kNameKeySize];
  fruName(jbod, type, fru, name);
  printNameTitle(name);
  printFruItems(jbod, sim, type, fru, simItemView);
  std::printf("0. Back\n");
  for (int b = 0; b < cli_getFruCmdButtonCnt(jbod, type); ++b) {
    if (cli_getFruCmdButtonStatus(jbod, sim, type, fru, b) != BUTTON_ENABLED) continue;
    std::printf("%d. %s\n", b + 1, cli_getFruCmdButtonNameKey(jbod, sim, type, fru, b));
  }
  return selectChoice({MENU_FRU, backToFruType, pickButton, refreshJbod});
}
