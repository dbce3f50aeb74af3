/*
 * Names one log file per SIM slot, two per JBOD, built from the enclosure serial made safe for a
 * file name.
 */
#include "log_paths.h"

#include <cctype>
#include <cstring>

#include "core/api/api.h"

namespace kiv::gui {

std::string safeFileNamePart(const std::string& text) {
  std::string safe;
  for (unsigned char c : text)
    safe += std::isalnum(c) || c == '.' || c == '_' || c == '-' ? static_cast<char>(c) : '_';
  if (safe.find_first_not_of('.') == std::string::npos)
    for (char& c : safe) c = '_';
  return safe;
}

std::vector<std::string> buildLogPaths(const std::string& currentDir) {
  std::vector<std::string> paths;
  for (int j = 0; j < getJbodCount(); ++j) {
    const char* serial = g_jbod[j]->serialNo;
    // strnlen stops at the serial array's size, so a serial that fills the array with no
    // terminator is still cut there.
    std::string name = safeFileNamePart(std::string(serial, strnlen(serial, sizeof g_jbod[j]->serialNo)));
    for (int s = 0; s < 2; ++s)
      paths.push_back(currentDir + "/log/JBOD_" + name + "-SES-" + std::to_string(s) + ".txt");
  }
  return paths;
}

}  // namespace kiv::gui
