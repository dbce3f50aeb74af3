#include "numbering.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli.h"
#include "core/api/api.h"
#include "core/discovery/numbering_record.h"
#include "core/discovery/shared_serials.h"
#include "shown_text.h"
#include "state_file.h"

namespace {

// What this process showed last, once it has shown a listing.
std::optional<JbodNumbering> s_shown;

// The numbering to compare with: this process's own, else the record file
// (Missing when there is none or no place for one; Unusable with the
// problem when it cannot be used).
NumberingLoad lastShown(JbodNumbering& out, std::string& path, std::string& problem) {
  if (s_shown) {
    out = *s_shown;
    return NumberingLoad::Loaded;
  }
  path = numberingRecordPath();
  if (path.empty()) return NumberingLoad::Missing;
  return loadNumbering(path, out, problem);
}

// "Refused: <why> Nothing was changed<tail>" on standard error.
void refuse(const std::string& why, const char* tail) {
  std::fflush(stdout);
  kiv::platform::printMessage("Refused: " + why + " Nothing was changed" + tail);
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
  std::string sentence = number + " is now the enclosure with serial " + wasSerial + " and logical identifier " +
                         identifierText(now->logicalId) +
                         "; when the enclosures were last listed its identifier was " +
                         identifierText(was.logicalId) + ".";
  int sharing = enclosuresNaming(was.jbod);
  if (sharing > 1) sentence += " " + std::to_string(sharing) + " enclosures report the serial " + wasSerial + ".";
  return sentence;
}

// The sentence for a number that still names the enclosure shown under it,
// whose status no SIM could give in this pass.
std::string unreadSentence(const NumberedEnclosure& was) {
  return "The status of JBOD" + std::to_string(was.jbod) + " (serial " + printableSerial(was.serial) +
         ") could not be read, so no request can be sent to it.";
}

// What the next changing command does with the record file as it is now.
std::string nextChange(const std::string& path) {
  JbodNumbering record;
  std::string problem;
  NumberingLoad load = path.empty() ? NumberingLoad::Missing : loadNumbering(path, record, problem);
  if (load == NumberingLoad::Loaded)
    return "The changing commands compare with that earlier listing until a listing can be recorded.";
  if (load == NumberingLoad::Unusable)
    return "Every changing command is refused until a listing can be recorded, as " + path +
           " cannot be used: " + problem + ".";
  return "Until a listing can be recorded, the changing commands compare with no listing: they act on the "
         "JBOD numbers as they find them.";
}

// A listing whose numbers could not be recorded (problem) removes the record
// of an earlier listing, which would otherwise still be compared with, and
// warns, saying what the next changing command does: CLI_OK, or
// CLI_FILE_WRITE when the earlier record cannot be removed.
int notRecorded(const std::string& problem, const std::string& path) {
  JbodNumbering earlier;
  std::string unusable, removal;
  bool existed = !path.empty() && loadNumbering(path, earlier, unusable) != NumberingLoad::Missing;
  bool removed = path.empty() || removeNumbering(path, removal);
  std::string text = "Warning: the JBOD numbers shown could not be recorded: " + problem;
  if (!removed)
    text += "; nor could the record of an earlier listing be removed: " + removal;
  else if (existed)
    text += "; the record of an earlier listing was removed";
  text += ". " + nextChange(path);
  std::fflush(stdout);
  kiv::platform::printMessage(text);
  return removed ? CLI_OK : CLI_FILE_WRITE;
}

}  // namespace

int recordShownNumbering(const std::vector<int>& jbods) {
  s_shown = currentNumbering(jbods);
  std::string path = numberingRecordPath();
  if (path.empty()) return notRecorded("there is no place for it (HOME is not set)", path);
  // Without the lock the record is still written: it is whole at once.
  kiv::platform::FileLock lock(numberingLockPath());
  std::string problem;
  if (saveNumbering(path, *s_shown, problem)) return CLI_OK;
  return notRecorded(problem, path);
}

int recordEveryJbodShown() {
  std::vector<int> all;
  for (int i = 0; i < getJbodCount(); ++i) all.push_back(i);
  return recordShownNumbering(all);
}

bool refusedForNumbering(std::vector<int> named) {
  std::sort(named.begin(), named.end());
  named.erase(std::unique(named.begin(), named.end()), named.end());
  JbodNumbering shown;
  std::string path, problem;
  NumberingLoad load = lastShown(shown, path, problem);
  if (load == NumberingLoad::Unusable) {
    // A listing replaces a damaged record, or a FIFO, but no directory.
    refuse("the record of the JBOD numbers last listed, " + path + ", cannot be used: " + problem + ".",
           kiv::platform::isDirectory(path)
               ? "; it is a directory, which no listing can replace: remove it, then run `kiv_cli show jbod` to "
                 "list the enclosures and record their numbers again."
               : "; run `kiv_cli show jbod` to list the enclosures and record their numbers again.");
    return true;
  }
  std::string changes, unread;
  bool unheld = load == NumberingLoad::Missing || named.empty();
  for (int jbod : named) {
    const NumberedEnclosure* was = recordedAt(shown, jbod);
    if (was == nullptr) {
      unheld = true;
      continue;
    }
    NumberedEnclosure now{};
    bool numbered = enclosureNumbered(jbod, now);
    if (numbered && sameEnclosure(*was, now)) continue;
    if (!numbered && enclosuresNaming(jbod) > 0 && enclosureAt(jbod, now) && sameEnclosure(*was, now))
      unread += (unread.empty() ? "" : " ") + unreadSentence(*was);
    else
      changes += (changes.empty() ? "" : " ") + changeSentence(*was, numbered ? &now : nullptr);
  }
  if (!changes.empty()) {
    refuse(changes + (unread.empty() ? "" : " " + unread),
           "; run `kiv_cli show jbod` to see the numbers as they are now.");
    return true;
  }
  if (!unread.empty()) {
    refuse(unread, ".");
    return true;
  }
  return unheld && refusedWhileNumberingUnsure();
}

bool refusedForSerialInUse(int jbod, const std::string& serial) {
  NumberedEnclosure target{}, e{};
  enclosureAt(jbod, target);
  std::string whose;
  for (int j = 0; j < getJbodCount() && whose.empty(); ++j)
    if (j != jbod && enclosureAt(j, e) && e.serial == serial) whose = "is already JBOD" + std::to_string(j) + "'s";
  JbodNumbering shown;
  std::string path, problem;
  if (whose.empty() && lastShown(shown, path, problem) == NumberingLoad::Loaded) {
    for (const NumberedEnclosure& was : shown)
      if (was.serial == serial && std::memcmp(was.logicalId, target.logicalId, sizeof was.logicalId) != 0)
        whose = "was JBOD" + std::to_string(was.jbod) + "'s when the enclosures were last listed";
  }
  if (whose.empty()) return false;
  refuse("the serial " + printableSerial(serial) + " " + whose +
             "; two enclosures with one serial would be taken for one.",
         ".");
  return true;
}

void followSerialWrite(const NumberedEnclosure& before) {
  NumberedEnclosure now{};
  if (!enclosureAt(before.jbod, now) || now.serial == before.serial) return;
  auto follow = [&](JbodNumbering& numbering) {
    for (NumberedEnclosure& e : numbering)
      if (e.jbod == before.jbod && sameEnclosure(e, before)) {
        e.serial = now.serial;
        return true;
      }
    return false;
  };
  if (s_shown) follow(*s_shown);
  std::string path = numberingRecordPath(), problem;
  if (path.empty()) return;
  // One update under the listings' lock: a listing written meanwhile is
  // read here, never replaced by an older record.
  kiv::platform::FileLock lock(numberingLockPath());
  JbodNumbering record;
  if (loadNumbering(path, record, problem) != NumberingLoad::Loaded || !follow(record)) return;
  if (!lock.held())
    problem = lock.error();
  else if (saveNumbering(path, record, problem))
    return;
  std::fflush(stdout);
  std::string jbod = "JBOD" + std::to_string(before.jbod);
  kiv::platform::printMessage("Warning: the record of the JBOD numbers last listed could not take the new serial of " +
                              jbod + ": " + problem + ". Run `kiv_cli show jbod` before " + jbod + " is changed again.");
}
