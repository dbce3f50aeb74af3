#include "numbering.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "cli.h"
#include "core/api/api.h"
#include "core/discovery/numbering_record.h"

namespace {

// What this process showed last, once it has shown a listing.
std::optional<JbodNumbering> s_shown;

// A serial fit for the terminal.
std::string printableSerial(const std::string& serial) {
  if (serial.empty()) return "(none)";
  std::string out;
  for (unsigned char c : serial) out += c >= ' ' && c <= '~' ? static_cast<char>(c) : '?';
  return out;
}

std::string identifierText(const u8 id[8]) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02x", id[i]);
  return text;
}

// The numbering to compare with: this process's own, else the record file
// (none when it is missing; a record that cannot be used is warned of).
std::optional<JbodNumbering> lastShown() {
  if (s_shown) return s_shown;
  std::string path = numberingRecordPath();
  if (path.empty()) return std::nullopt;
  JbodNumbering record;
  std::string problem;
  switch (loadNumbering(path, record, problem)) {
    case NumberingLoad::Loaded: return record;
    case NumberingLoad::Missing: return std::nullopt;
    case NumberingLoad::Unusable: break;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: the record of the JBOD numbers last listed, %s, is not used: %s.\n",
               path.c_str(), problem.c_str());
  return std::nullopt;
}

// The sentence that says how a number changed since it was shown.
std::string changeSentence(const NumberedEnclosure& was, const NumberedEnclosure* now) {
  std::string number = "JBOD" + std::to_string(was.jbod);
  std::string wasSerial = printableSerial(was.serial);
  if (now == nullptr)
    return "No enclosure has the number " + number + " now; when the enclosures were last listed it was " +
           wasSerial + ".";
  if (now->serial != was.serial)
    return number + " is now the enclosure with serial " + printableSerial(now->serial) +
           "; when the enclosures were last listed it was " + wasSerial + ".";
  return number + " is now the enclosure with serial " + wasSerial + " and logical identifier " +
         identifierText(now->logicalId) + "; when the enclosures were last listed its identifier was " +
         identifierText(was.logicalId) + ".";
}

}  // namespace

void recordShownNumbering(const std::vector<int>& jbods) {
  s_shown = currentNumbering(jbods);
  std::string path = numberingRecordPath(), problem = "there is no place for it (HOME is not set)";
  if (!path.empty() && saveNumbering(path, *s_shown, problem)) return;
  std::fflush(stdout);
  std::fprintf(stderr, "Warning: the JBOD numbers shown could not be recorded: %s.\n", problem.c_str());
}

void recordEveryJbodShown() {
  std::vector<int> all;
  for (int i = 0; i < getJbodCount(); ++i) all.push_back(i);
  recordShownNumbering(all);
}

bool refusedForNumbering(std::vector<int> named) {
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  std::optional<JbodNumbering> shown = lastShown();
  std::string changes;
  bool unheld = !shown || named.empty();
  for (int jbod : named) {
    const NumberedEnclosure* was = shown ? recordedAt(*shown, jbod) : nullptr;
    if (was == nullptr) {
      unheld = true;
      continue;
    }
    NumberedEnclosure now{};
    bool numbered = enclosureNumbered(jbod, now);
    if (numbered && sameEnclosure(*was, now)) continue;
    changes += (changes.empty() ? "" : " ") + changeSentence(*was, numbered ? &now : nullptr);
  }
  if (!changes.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "Refused: %s Nothing was changed; run `kiv_cli show jbod` to see the numbers as they are "
                 "now.\n",
                 changes.c_str());
    return true;
  }
  return unheld && refusedWhileNumberingUnsure();
}
