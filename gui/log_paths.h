// Where the system log of each SIM goes: two paths per JBOD known at start,
// entry 2j + s for SIM s of JBOD j.
#pragma once
#include <string>
#include <vector>

namespace kiv::gui {

// A device's serial as it may stand in a file name: letters, digits, ".",
// "_" and "-" kept, anything else (a "/", a control character) becomes "_";
// a name of dots only becomes underscores, so ".." never names a folder.
std::string safeFileNamePart(const std::string& text);

// "<dir>/log/JBOD_<serial>-SES-<s>.txt" for SIM 0 and 1 of every JBOD.
std::vector<std::string> buildLogPaths(const std::string& currentDir);

}  // namespace kiv::gui
