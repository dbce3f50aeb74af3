/*
 * Checks a nickname for the Content window and reads a log file into CR LF text for the System Log
 * window, along with the texts of their boxes and captions.
 */
#include "content_rules.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kiv::gui {

NicknameCheck checkNickname(const std::string& name) {
  if (name.empty()) return NicknameCheck::kEmpty;
  if (name.size() > kNicknameMaxBytes) return NicknameCheck::kTooLong;
  // Checked after the length: "ab\t" is kNotPrintable, while 40 bytes of anything are kTooLong.
  for (unsigned char c : name)
    if (c < 0x20 || c > 0x7e) return NicknameCheck::kNotPrintable;
  return NicknameCheck::kOk;
}

const char* nicknameBoxText(NicknameCheck check) {
  switch (check) {
    case NicknameCheck::kEmpty: return "ERROR. NULL Nick Name!";
    case NicknameCheck::kTooLong: return "ERROR. Nick Name too long!";
    case NicknameCheck::kNotPrintable: return kNicknameFailedText;
    case NicknameCheck::kOk: break;
  }
  return nullptr;
}

std::optional<LogFileText> readLogFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kLogFileMaxBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  LogFileText file;
  std::string line;
  for (;;) {
    ++file.lines;
    // Example: "a\nb" reads as two lines because the read of "b" sets eof; "a\nb\n" reads as
    // three, the failed third read adding an empty line.
    bool ended = !std::getline(in, line);
    // A CR from a CR LF file is dropped so the line does not end in it twice.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    file.text += (ended ? std::string() : line) + "\r\n";
    if (ended || in.eof()) break;
  }
  return file;
}

std::string systemLogCaption(int lines) { return "System Log - (" + std::to_string(lines) + " recorded)"; }

std::string logFileErrorText(const std::string& path) { return "Error: " + path + " cannot be opened."; }

}  // namespace kiv::gui
