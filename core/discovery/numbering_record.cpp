/*
 * Keeps a text record of which enclosure serial and logical identifier each JBOD number named, and
 * reads the live enclosure list in the same form. enclosureAt, enclosureNumbered and
 * currentNumbering copy entries out of g_jbod; numberingText and parseNumbering turn a
 * JbodNumbering into the file text and back, using encodedSerial, decodedSerial and parseLine for
 * each line. loadNumbering reads a file in chunks up to a size cap and then parses it, while
 * saveNumbering makes the parent directories before replacing the file with the whole text. Both
 * file paths come from the platform state-file location.
 */
#include "core/discovery/numbering_record.h"

#include <cstdio>
#include <cstring>

#include "core/discovery/jbod_limits.h"
#include "core/discovery/registry.h"
#include "input_file.h"
#include "state_file.h"

namespace {

// parseNumbering demands exactly this first line, so text that starts with anything else is
// reported unusable rather than read.
constexpr const char* kFirstLine = "kiv-jbod-numbering 1";
constexpr const char* kFileName = "jbod-numbers";
constexpr const char* kLockName = "numbering.lock";
// Two hexadecimal digits for each of the 8 bytes of the logical identifier.
constexpr size_t kLogicalIdDigits = 16;
// Far more than the longest record (64 lines of at most 118 bytes).
constexpr size_t kMaxRecordBytes = 16384;

// Bytes written as themselves: printable ASCII other than space, which separates the fields of a
// line, and '%', which starts an escape.
bool plainByte(unsigned char c) { return c > ' ' && c <= '~' && c != '%'; }

// Either case is accepted, so a record with upper-case identifier digits still parses even though
// identifierText writes lower case.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every other byte becomes %XX in upper case; for example "AB C" becomes "AB%20C". An empty serial
// becomes "%" because an empty field would fail decodedSerial.
std::string encodedSerial(const std::string& serial) {
  if (serial.empty()) return "%";
  std::string out;
  char hex[4];
  for (unsigned char c : serial) {
    if (plainByte(c)) {
      out += static_cast<char>(c);
    } else {
      // The 4-byte buffer holds '%', two digits and the terminator.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Besides inverting encodedSerial, it also accepts escapes of plain bytes, so "%41" decodes to
// "A". It refuses unescaped bytes outside plainByte, a truncated escape, %00, and any result that
// is empty or longer than kSerialLength.
bool decodedSerial(const std::string& field, std::string& out) {
  out.clear();
  if (field == "%") return true;
  for (size_t i = 0; i < field.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(field[i]);
    if (c != '%') {
      if (!plainByte(c)) return false;
      out += static_cast<char>(c);
      continue;
    }
    // Two characters must follow the '%'. For "AB%4", i is 2 and the size is 4, so 2 + 2 >= 4
    // rejects the field.
    if (i + 2 >= field.size()) return false;
    int high = hexValue(field[i + 1]), low = hexValue(field[i + 2]);
    // %00 is refused because a stored serial holds no zero bytes.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // Only the lone "%" handled above may decode to nothing.
  return !out.empty() && out.size() <= kSerialLength;
}

// "<number> <serial> <identifier>" into e; false when the line is not one.
bool parseLine(const std::string& line, NumberedEnclosure& e) {
  // The line must contain exactly two spaces, for example "3 ABC 0011223344556677".
  size_t first = line.find(' ');
  size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  if (second == std::string::npos || line.find(' ', second + 1) != std::string::npos) return false;
  std::string number = line.substr(0, first);
  // The number has one or two digits and no leading zero, so "0" and "12" pass while "07" and
  // "123" fail.
  if (number.empty() || number.size() > 2 || (number.size() == 2 && number[0] == '0')) return false;
  int jbod = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    jbod = jbod * 10 + (c - '0');
  }
  // Only digits were accepted above, so the number is never negative; this check bounds it from
  // above.
  if (jbod >= kMaxJbods) return false;
  if (!decodedSerial(line.substr(first + 1, second - first - 1), e.serial)) return false;
  std::string id = line.substr(second + 1);
  // Exactly 16 characters, read in pairs at 2*i and 2*i+1 for the 8 bytes.
  if (id.size() != kLogicalIdDigits) return false;
  for (size_t i = 0; i < sizeof e.logicalId; ++i) {
    int high = hexValue(id[2 * i]), low = hexValue(id[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    e.logicalId[i] = static_cast<u8>(high * 16 + low);
  }
  // The number is written only on success, but serial and logicalId may already hold partial
  // values after a failure, so the caller discards e on false.
  e.jbod = jbod;
  return true;
}

}  // namespace

// The JBOD number is ignored; only the serial and the logical identifier decide.
bool sameEnclosure(const NumberedEnclosure& a, const NumberedEnclosure& b) {
  return a.serial == b.serial && std::memcmp(a.logicalId, b.logicalId, sizeof a.logicalId) == 0;
}

// The replacement with '?' loses bytes, so the result is for display and never for matching or
// storage.
std::string printableSerial(const std::string& serial) {
  if (serial.empty()) return "(none)";
  std::string out;
  for (unsigned char c : serial) out += c >= ' ' && c <= '~' ? static_cast<char>(c) : '?';
  return out;
}

// Each snprintf writes two digits plus a terminator into a 3-byte window, and the next call
// overwrites that terminator; the 17th byte ends the string.
std::string identifierText(const u8 id[8]) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", id[i]);
  return text;
}

// The serial is taken up to its first zero byte or kSerialLength bytes. The scan mark is not
// consulted here.
bool enclosureAt(int jbod, NumberedEnclosure& out) {
  if (jbod < 0 || jbod >= g_jbod_count || g_jbod[jbod] == nullptr) return false;
  const JbodRecord* rec = g_jbod[jbod];
  out.jbod = jbod;
  out.serial.assign(rec->serialNo, strnlen(rec->serialNo, kSerialLength));
  std::memcpy(out.logicalId, rec->logicalId, sizeof out.logicalId);
  return true;
}

// When the record exists but its mark is not SCAN_SEEN, out has already been filled even though
// the result is false.
bool enclosureNumbered(int jbod, NumberedEnclosure& out) {
  return enclosureAt(jbod, out) && g_jbod[jbod]->scanMark == SCAN_SEEN;
}

// Entries follow the order of jbods. e is reused, and each push_back stores its own copy.
JbodNumbering currentNumbering(const std::vector<int>& jbods) {
  JbodNumbering numbering;
  NumberedEnclosure e{};
  for (int jbod : jbods)
    if (enclosureAt(jbod, e)) numbering.push_back(e);
  return numbering;
}

// A linear search that returns the first entry with that number.
const NumberedEnclosure* recordedAt(const JbodNumbering& record, int jbod) {
  for (const NumberedEnclosure& e : record)
    if (e.jbod == jbod) return &e;
  return nullptr;
}

// The line buffer holds only the number and its space; the serial and identifier are appended as
// strings, so their length is not bounded by it.
std::string numberingText(const JbodNumbering& numbering) {
  std::string text = std::string(kFirstLine) + "\n";
  char line[64];
  for (const NumberedEnclosure& e : numbering) {
    std::snprintf(line, sizeof line, "%d ", e.jbod);
    text += line + encodedSerial(e.serial) + " " + identifierText(e.logicalId) + "\n";
  }
  return text;
}

// Every line, the last one included, must end in '\n'. The header line alone is a valid record
// with no entries, and out is assigned only when the whole text passes.
bool parseNumbering(const std::string& text, JbodNumbering& out, std::string& problem) {
  JbodNumbering parsed;
  size_t at = 0;
  for (int lineNumber = 1; at < text.size(); ++lineNumber) {
    size_t end = text.find('\n', at);
    // For example, a text whose final line lacks its newline fails here with that line's number.
    if (end == std::string::npos) {
      problem = "line " + std::to_string(lineNumber) + " is cut short";
      return false;
    }
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (lineNumber == 1) {
      if (line != kFirstLine) {
        problem = "it does not begin with \"" + std::string(kFirstLine) + "\"";
        return false;
      }
      continue;
    }
    NumberedEnclosure e{};
    if (!parseLine(line, e)) {
      problem = "line " + std::to_string(lineNumber) + " is not a JBOD number, serial and identifier";
      return false;
    }
    // Duplicate numbers are rejected, so recordedAt on a loaded record always finds the only entry
    // for a number.
    if (recordedAt(parsed, e.jbod) != nullptr) {
      problem = "JBOD" + std::to_string(e.jbod) + " is listed twice";
      return false;
    }
    parsed.push_back(e);
  }
  // at is still 0 only when the text was empty, because the loop never ran.
  if (at == 0) {
    problem = "it is empty";
    return false;
  }
  out = std::move(parsed);
  return true;
}

// problem is set only for Unusable, and out is changed only for Loaded.
NumberingLoad loadNumbering(const std::string& path, JbodNumbering& out, std::string& problem) {
  kiv::platform::InputFile file;
  switch (file.open(path)) {
    case kiv::platform::InputOpen::Ok: break;
    case kiv::platform::InputOpen::Missing: return NumberingLoad::Missing;
    case kiv::platform::InputOpen::NotRegular:
      problem = "it is not a regular file";
      return NumberingLoad::Unusable;
    case kiv::platform::InputOpen::Unreadable:
      problem = "it cannot be opened";
      return NumberingLoad::Unusable;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    // A negative count is a read error and 0 is the end of the file.
    long n = file.read(buf, sizeof buf);
    if (n < 0) {
      problem = "it cannot be read";
      return NumberingLoad::Unusable;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Checked after each chunk is appended, so reading stops at the first chunk that takes the
    // text past the cap.
    if (text.size() > kMaxRecordBytes) {
      problem = "it is too large";
      return NumberingLoad::Unusable;
    }
  }
  return parseNumbering(text, out, problem) ? NumberingLoad::Loaded : NumberingLoad::Unusable;
}

// The directories must exist before the file can be replaced; when that step fails, the file is
// never written.
bool saveNumbering(const std::string& path, const JbodNumbering& numbering, std::string& problem) {
  return kiv::platform::makeParentDirectories(path, problem) &&
         kiv::platform::replaceFile(path, numberingText(numbering), problem);
}

bool removeNumbering(const std::string& path, std::string& problem) {
  return kiv::platform::removeFile(path, problem);
}

// This file and the lock below are resolved by the same stateFilePath call and differ only in
// name.
std::string numberingRecordPath() { return kiv::platform::stateFilePath(kFileName); }

std::string numberingLockPath() { return kiv::platform::stateFilePath(kLockName); }
