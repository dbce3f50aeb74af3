// The refresh worker's log files: the system log of every present SIM as a
// text file, written whole to "<path>.bak" and then renamed over the log file,
// so a log file is never seen half-written and a backup never keeps the tail
// of a longer earlier one. Runs under the core lock, on the worker.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kiv::gui {

// One SIM whose log is written, and where.
struct SimLog {
  int jbod;
  int sim;
  std::string path;
};

// Every installed SIM of every JBOD the core knows, with its entry of the
// path list (2j + s). The SIM count is each JBOD's own; a JBOD found after
// the list was made gets its default paths appended to the list.
std::vector<SimLog> presentSimLogs(std::vector<std::string>& logPaths, const std::string& currentDir);

// The log file text of one SIM: one "%04x <entry>\r\n" line per entry, from
// the SIM's start offset round the ring, or the empty-log line. Nothing when
// the log or one of its blocks could not be read.
std::optional<std::string> systemLogFileText(int jbod, int sim);

// Writes each SIM's "<path>.bak". A log that could not be read whole keeps
// the last good content of its file with the read-error line after it (a
// file that is no regular file is then left out). The SIMs whose backup was
// written whole.
std::vector<SimLog> exportSystemLogs(const std::vector<SimLog>& logs);

// Puts each written backup in place of its log file (a missing log file
// counts as empty). True when a log file changed length.
bool rotateLogFiles(const std::vector<SimLog>& written);

}  // namespace kiv::gui
