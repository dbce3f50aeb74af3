// Prints the display names of the text edition it is linked with, one name
// id a line, so a test can turn the library's keys into the console's words.
#include <cstdio>

#include "core/tables/name_table.h"

int main() {
  for (int id = 0; id < NAME_TABLE_SIZE; ++id) std::printf("%s\n", g_name_table[id]);
  return 0;
}
