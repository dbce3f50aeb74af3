#include "log_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/api/api.h"
#include "core/fru/defaults.h"
#include "core/fru/fru_types.h"
#include "content_rules.h"
#include "core/tables/syslog.h"
#include "input_file.h"
#include "log_paths.h"

namespace kiv::gui {
namespace {

constexpr int kSimsPerPathPair = 2;
constexpr const char* kReadError = "Read System Log error.\n";
constexpr const char* kLineEnd = "\r\n";

// The entry's message with its source in place, as the console shows it.
std::string entryText(int jbod, int sim, int idx) {
  char source[kMessageSourceSize] = {};
  cli_getMessageSourceKeyAt(jbod, sim, idx, source);
  char key[kMessageKeySize] = {};
  char line[kMessageKeySize + kMessageSourceSize];
  if (cli_getMessageKeyAt(jbod, sim, idx, key) && substituteSyslogSource(key, source, line, sizeof line))
    return line;
  return "Unknown system log.\n";
}

std::string entryLine(int jbod, int sim, int idx, int position) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04x ", position);
  return prefix + entryText(jbod, sim, idx) + kLineEnd;
}

// The log file's last good content: what it holds without the read-error
// line a failed read left at its end; "" when there is no file yet. Nothing
// when it is no regular file (a FIFO is never waited on), is longer than a
// log file gets or cannot be read: such a file is left as it is.
std::optional<std::string> lastGoodText(const std::string& path) {
  platform::InputFile file;
  platform::InputOpen opened = file.open(path);
  if (opened == platform::InputOpen::Missing) return std::string();
  if (opened != platform::InputOpen::Ok) return std::nullopt;
  std::string text;
  char buf[8192];
  for (long n; (n = file.read(buf, sizeof buf)) != 0;) {
    if (n < 0) return std::nullopt;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kLogFileMaxBytes) return std::nullopt;
  }
  const std::string errorLine = std::string(kReadError) + kLineEnd;
  while (text.ends_with(errorLine)) text.resize(text.size() - errorLine.size());
  return text;
}

// A log that could not be read whole loses nothing: its file keeps the last
// good content, with the read-error line after it.
std::optional<std::string> textAfterFailedRead(const std::string& path) {
  std::printf("%s", kReadError);
  std::optional<std::string> kept = lastGoodText(path);
  if (!kept) return std::nullopt;
  return *kept + kReadError + kLineEnd;
}

// Writes the whole text to path, replacing what it held; false when any of
// it could not be written.
bool writeWhole(const std::string& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  bool ok = done == text.size();
  return ::close(fd) == 0 && ok;
}

long long fileLength(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace

std::vector<SimLog> presentSimLogs(std::vector<std::string>& logPaths, const std::string& currentDir) {
  std::vector<std::string> defaults = buildLogPaths(currentDir);
  for (size_t i = logPaths.size(); i < defaults.size(); ++i) logPaths.push_back(defaults[i]);
  std::vector<SimLog> logs;
  for (int j = 0; j < getJbodCount(); ++j) {
    int sims = std::min(cli_getFruCount(j, FRU_SIM), kSimsPerPathPair);
    for (int s = 0; s < sims; ++s) {
      if (cli_getFruStatus(j, s, FRU_SES, s) == STATUS_UNINSTALLED) continue;
      size_t entry = static_cast<size_t>(kSimsPerPathPair * j + s);
      if (entry < logPaths.size()) logs.push_back({j, s, logPaths[entry]});
    }
  }
  return logs;
}

// The walk starts at the SIM's start offset and ends after capacity entries
// or when the SIM has no more; a block without entries ends it too, so a SIM
// that keeps answering empty blocks cannot hold the worker.
std::optional<std::string> systemLogFileText(int jbod, int sim) {
  int capacity = cli_getMessageCapacity(jbod, sim);
  if (capacity <= 0 || cli_updateMessage(jbod, sim) != 0) return std::nullopt;
  long long position = cli_getMessageStartOffset(jbod, sim);
  long long end = position + capacity;
  int count = cli_getMessageCnt(jbod, sim);
  if (count == 0) {
    char line[96];
    std::snprintf(line, sizeof line, "The system log for jbod%d.sim%d is empty.\n", jbod, sim);
    return line + std::string(kLineEnd);
  }
  std::string text;
  while (count > 0) {
    for (int k = 0; k < count && position < end; ++k, ++position)
      text += entryLine(jbod, sim, k, static_cast<int>(position % capacity));
    if (position >= end || !cli_hasMoreMessage(jbod, sim)) break;
    if (cli_updateMessageWithOffset(jbod, sim, static_cast<int>(position % capacity)) != 0) return std::nullopt;
    count = cli_getMessageCnt(jbod, sim);
  }
  return text;
}

std::vector<SimLog> exportSystemLogs(const std::vector<SimLog>& logs) {
  std::vector<SimLog> written;
  for (const SimLog& log : logs) {
    std::optional<std::string> text = systemLogFileText(log.jbod, log.sim);
    if (!text) text = textAfterFailedRead(log.path);
    if (text && writeWhole(log.path + ".bak", *text)) written.push_back(log);
  }
  std::fflush(stdout);
  return written;
}

bool rotateLogFiles(const std::vector<SimLog>& written) {
  bool changed = false;
  for (const SimLog& log : written) {
    std::string backup = log.path + ".bak";
    bool differs = fileLength(log.path) != fileLength(backup);
    if (::rename(backup.c_str(), log.path.c_str()) == 0) changed = changed || differs;
  }
  return changed;
}

}  // namespace kiv::gui
