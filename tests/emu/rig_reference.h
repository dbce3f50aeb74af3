// docs/rigs.md read as data: its key tables (one per kind of rig object),
// its status words with what kiv_cli shows for each, and its table of which
// sensor becomes which item.
#pragma once
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kiv::emu::test {

struct SensorItem {
  std::string model, kind;  // "temperatureSensors" or "voltageSensors"
  int index;
  std::string fru, item;
};

struct RigReference {
  std::set<std::pair<std::string, std::string>> keys;  // scope, key
  std::vector<std::pair<std::string, std::string>> statusWords;  // word, what kiv_cli shows
  std::vector<SensorItem> sensors;
};

// The text between backticks, or the cell as it stands.
inline std::string unquoted(const std::string& cell) {
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') return cell.substr(1, cell.size() - 2);
  return cell;
}

// The cells of a table row "| a | b |", trimmed; empty for other lines.
inline std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  if (line.empty() || line[0] != '|') return cells;
  std::istringstream in(line.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) {
    size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  return cells;
}

// Sections begin at a marker comment ("<!-- keys: disks[] -->", "<!-- status
// words -->", "<!-- sensors -->") and end at the next heading or marker; in
// them, rows whose first cell is in backticks are data.
inline RigReference readRigReference(const std::string& path) {
  RigReference ref;
  std::ifstream in(path);
  std::string line, section, scope;
  while (std::getline(in, line)) {
    if (line.rfind("<!-- ", 0) == 0) {
      std::string marker = line.substr(5, line.rfind(" -->") - 5);
      section = marker.rfind("keys: ", 0) == 0 ? "keys" : marker;
      scope = section == "keys" ? marker.substr(6) : "";
      if (scope == "(top)") scope = "";
      continue;
    }
    if (line.rfind("#", 0) == 0) section.clear();
    std::vector<std::string> c = cellsOf(line);
    if (c.empty() || c[0].size() < 2 || c[0][0] != '`') continue;
    if (section == "keys") {
      ref.keys.insert({scope, unquoted(c[0])});
    } else if (section == "status words" && c.size() >= 3) {
      ref.statusWords.push_back({unquoted(c[0]), c[2]});
    } else if (section == "sensors" && c.size() >= 4) {
      // | `plv` | `temperatureSensors` 3 | SIM 1 | SIM Temperature |
      std::istringstream sensor(c[1]);
      std::string kind;
      int index = -1;
      sensor >> kind >> index;
      ref.sensors.push_back({unquoted(c[0]), unquoted(kind), index, c[2], c[3]});
    }
  }
  return ref;
}

inline std::string rigReferencePath() {
  const char* src = std::getenv("KIV_SOURCE_DIR");
  return std::string(src ? src : ".") + "/docs/rigs.md";
}

}  // namespace kiv::emu::test
