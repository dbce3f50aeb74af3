// The per-user profile the dialog program keeps its settings in, in place
// of the registry: sections of named strings and integers in one text file
// (by default ~/.KIV). The profile holds the mail password, so the file is
// only ever written owner-only (0600), through a new file renamed over the
// old one; a file of another mode is rewritten 0600 on the next write.
#pragma once
#include <map>
#include <string>

namespace kiv::platform {

class Profile {
 public:
  explicit Profile(std::string path);
  // $HOME/.KIV (the current folder's .KIV when HOME is not set).
  static std::string defaultPath();

  const std::string& path() const { return path_; }
  // "" when missing.
  std::string getString(const std::string& section, const std::string& name) const;
  // 0 when missing or not a whole number.
  int getInt(const std::string& section, const std::string& name) const;
  // Each write stores the whole file at once; false when it could not.
  bool writeString(const std::string& section, const std::string& name, const std::string& value);
  bool writeInt(const std::string& section, const std::string& name, int value);

 private:
  using Values = std::map<std::string, std::map<std::string, std::string>>;
  Values load() const;
  bool store(const Values& values) const;

  std::string path_;
};

// The profile file's text for its values, and back (exposed for tests).
std::string profileText(const std::map<std::string, std::map<std::string, std::string>>& values);
std::map<std::string, std::map<std::string, std::string>> parseProfile(const std::string& text);

}  // namespace kiv::platform
