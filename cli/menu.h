// kiv_cli's menu mode: without arguments the program walks the user from the
// list of JBODs to a SIM, a FRU type and one FRU with its data items and
// command buttons, reading one answer per line from standard input. Each
// screen is one function that prints, reads the choice and returns the next
// state; the loop rescans the enclosures before every screen.
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>

// The screen to show next (an index into g_menu_screens), or MENU_QUIT.
enum MenuState : int {
  MENU_MAIN = 0,
  MENU_JBOD = 1,
  MENU_SES = 2,
  MENU_FRU_TYPE = 3,
  MENU_FRU = 4,
  MENU_ACTION = 5,
  MENU_FW_UPDATE = 6,
  MENU_FW_DOWNLOAD = 7,
  MENU_DATE = 8,
  MENU_SSH_KEY = 9,
  MENU_QUIT = 16,
};

using MenuScreen = int (*)();
constexpr int kMenuScreens = 10;
extern const MenuScreen g_menu_screens[kMenuScreens];

// The selection, kept between screens.
extern int g_menu_jbod;
extern int g_menu_sim;
extern int g_menu_fru_type;
extern int g_menu_fru;
extern int g_menu_action;

// The line every read fills: a whole line of up to kMenuLineMax - 1
// characters, long enough for a file path.
constexpr size_t kMenuLineMax = 4096;
extern char g_menu_input[kMenuLineMax];

// --- Reading answers ----------------------------------------------------------------

enum class MenuLine {
  Ok,        // buf holds the line without its line end
  Unusable,  // too long for buf, or holding a zero byte: read whole, buf empty
  End,       // the input ended before another line
};
// Reads one line from `in` into buf (size bytes, always terminated). The line
// end is "\n" or "\r\n"; a last line without one still counts. A line is
// always consumed whole, so its tail never becomes the next answer.
MenuLine readMenuLine(std::FILE* in, char* buf, size_t size);

// What menu_read_number gives at the end of input.
constexpr int kMenuEndOfInput = -2;
// The choice a line holds: blanks and control characters before the digits
// are skipped and the digits are the number (0 with no digit); an empty
// line, any other character, a blank after a digit or a number that does
// not fit an int give -1.
int parseMenuNumber(const char* line);

// Reads one line from standard input and returns its choice, -1 when
// invalid, or kMenuEndOfInput.
int menu_read_number();
// Reads one line from standard input into g_menu_input and returns it
// without its line end (empty when it was unusable), or null at the end of
// input.
char* menu_read_line();
// n characters "=" and a line end.
void menu_rule(int n);

// --- The menu -------------------------------------------------------------------------

// Starts the core, shows screens from the main menu until the user quits or
// the input ends, and closes the core; 0, CLI_NUMBERING_UNSURE when a screen
// refused to send a change, else CLI_FILE_WRITE when the last main screen
// could neither record its numbers nor remove an earlier record.
int menu_loop();

// The one way a screen sends a change to the selected JBOD, called right
// before the request goes out, after every rescan of the screen: when the
// number may now name another enclosure than the last main screen showed
// (refusedForNumbering), nothing is sent, the refusal is printed and the
// menu will end with CLI_NUMBERING_UNSURE (empty result); else send()'s result.
std::optional<int> menu_send_checked(const std::function<int()>& send);

int menu_main();
int menu_jbod();
int menu_ses();
int menu_fru_type();
int menu_fru();
int menu_action();
int menu_fw_update();
int menu_fw_download();
int menu_date();
int menu_ssh_key();
