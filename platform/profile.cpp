/*
 * Keeps settings as a map of sections to named strings, stored in one INI-like text file. Every
 * getter loads and parses the whole file again, and every write loads it, changes one value and
 * stores the whole map through replaceFile, so nothing is cached between calls. Values are escaped
 * on the way out and unescaped on the way in so that each stays on one line; section and value
 * names are written as they stand.
 */
#include "profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "state_file.h"

namespace kiv::platform {
namespace {

// A profile larger than this is not ours: it reads as empty.
constexpr off_t kMaxProfileBytes = 1 << 20;

// Values are kept on one line: backslash, CR and LF are escaped.
std::string escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// The reverse of escaped: a backslash followed by n or r gives LF or CR, and any other escaped
// character stands for itself, so "\t" gives "t". A lone trailing backslash is kept.
std::string unescaped(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char next = value[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

bool readAll(int fd, std::string& text) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buf, size_t(n));
    // Reading stops once the text passes the cap, so a file that grew after fstat is still
    // bounded; that case gives false.
    if (text.size() > size_t(kMaxProfileBytes)) return false;
  }
}

}  // namespace

std::string profileText(const std::map<std::string, std::map<std::string, std::string>>& values) {
  std::string text;
  for (const auto& [section, names] : values) {
    text += "[" + section + "]\n";
    for (const auto& [name, value] : names) text += name + "=" + escaped(value) + "\n";
  }
  return text;
}

std::map<std::string, std::map<std::string, std::string>> parseProfile(const std::string& text) {
  std::map<std::string, std::map<std::string, std::string>> values;
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // A bracketed line starts a section, and "[]" names the empty one. Value lines before any
    // header go to the "" section.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    // A later line with the same section and name overwrites the earlier one.
    if (eq == std::string::npos || eq == 0) continue;  // not a value line
    values[section][line.substr(0, eq)] = unescaped(line.substr(eq + 1));
  }
  return values;
}

Profile::Profile(std::string path) : path_(std::move(path)) {}

std::string Profile::defaultPath() {
  const char* home = std::getenv("HOME");
  // An empty HOME is treated as unset.
  return std::string(home && *home ? home : ".") + "/.KIV";
}

Profile::Values Profile::load() const {
  // O_NOFOLLOW refuses a symlink at the path, and O_NONBLOCK keeps a FIFO from holding up the
  // open; fstat then rejects anything that is not a regular file. Any failure reads as an empty
  // profile.
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st;
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxProfileBytes &&
            readAll(fd, text);
  ::close(fd);
  // A read error or a file over the size limit gives empty values, the same as a missing file.
  return ok ? parseProfile(text) : Values{};
}

bool Profile::store(const Values& values) const {
  std::string error;
  return replaceFile(path_, profileText(values), error);
}

std::string Profile::getString(const std::string& section, const std::string& name) const {
  Values values = load();
  auto s = values.find(section);
  if (s == values.end()) return "";
  auto v = s->second.find(name);
  return v == s->second.end() ? "" : v->second;
}

int Profile::getInt(const std::string& section, const std::string& name) const {
  std::string text = getString(section, name);
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // Trailing text such as "12x", an overflow or a value outside int all give 0. strtol skips
  // leading whitespace, so " 12" gives 12.
  if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) return 0;
  return int(value);
}

bool Profile::writeString(const std::string& section, const std::string& name, const std::string& value) {
  Values values = load();
  // operator[] creates the section and the name when missing. If the file could not be read, the
  // store writes a file that holds only this value.
  values[section][name] = value;
  return store(values);
}

bool Profile::writeInt(const std::string& section, const std::string& name, int value) {
  return writeString(section, name, std::to_string(value));
}

}  // namespace kiv::platform
