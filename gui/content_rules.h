// The rules of the Content and System Log windows that need no window: the
// nickname check and a log file read for showing.
#pragma once
#include <optional>
#include <string>

namespace kiv::gui {

// A nickname is 1..32 bytes of printable ASCII (the enclosure keeps 32 bytes).
constexpr size_t kNicknameMaxBytes = 32;
enum class NicknameCheck { kOk, kEmpty, kTooLong, kNotPrintable };
NicknameCheck checkNickname(const std::string& name);
// The box for a refused nickname (kOk: none).
const char* nicknameBoxText(NicknameCheck check);
constexpr const char* kNicknameFailedText = "Set Nick Name failed!";

// A text file as the System Log window shows it: every line followed by
// CR LF, and the number of lines read. The last read meets the end of the
// file, so an empty file reads as one empty line and a file ending in a
// line break as one more. Nothing when the file cannot be opened, is no
// regular file or is larger than kLogFileMaxBytes.
struct LogFileText {
  std::string text;
  int lines = 0;
};
constexpr size_t kLogFileMaxBytes = 16u << 20;
std::optional<LogFileText> readLogFile(const std::string& path);
std::string systemLogCaption(int lines);
std::string logFileErrorText(const std::string& path);

}  // namespace kiv::gui
