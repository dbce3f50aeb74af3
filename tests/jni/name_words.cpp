// Prints the display names of the text edition it is linked with, one name
// id a line, so a test can turn the library's keys into the console's words;
// with the argument "decorations" it prints the decoration table, one entry
// a line.
#include <cstdio>
#include <cstring>

#include "core/tables/name_table.h"

int main(int argc, char** argv) {
  bool decorations = argc > 1 && std::strcmp(argv[1], "decorations") == 0;
  int n = decorations ? STATUS_DECORATION_SIZE : NAME_TABLE_SIZE;
  for (int i = 0; i < n; ++i) std::printf("%s\n", decorations ? g_status_decoration[i] : g_name_table[i]);
  return 0;
}
