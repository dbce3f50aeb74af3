// The JBOD numbering a user last saw. A JBOD number is a position in the
// enclosure list, which every process builds afresh in the order the paths
// answer, so a SIM, a cable or an enclosure pulled out or added between two
// commands can give a number to another enclosure. The console's listings
// record, for each number they showed, the enclosure's serial and logical
// identifier; a command that changes an enclosure compares the numbers it
// names with that record before it sends anything.
#pragma once
#include <string>
#include <vector>

#include "kiv_types.h"

// One JBOD number and the enclosure it named.
struct NumberedEnclosure {
  int jbod;
  std::string serial;  // the enclosure key, at most kSerialLength bytes, none of them zero
  u8 logicalId[8];
};
using JbodNumbering = std::vector<NumberedEnclosure>;

bool sameEnclosure(const NumberedEnclosure& a, const NumberedEnclosure& b);
// A serial fit for the terminal: "(none)" when empty, every byte outside
// ' '..'~' as '?'.
std::string printableSerial(const std::string& serial);
// A logical identifier as 16 lower-case hexadecimal digits.
std::string identifierText(const u8 id[8]);

// The enclosure record that holds the number, whether or not the last
// discovery pass could read it: what the listings print under the number.
// false when no record has it.
bool enclosureAt(int jbod, NumberedEnclosure& out);
// The enclosure that holds the number now: false when no enclosure seen by
// the last discovery pass has it.
bool enclosureNumbered(int jbod, NumberedEnclosure& out);
// The numbering of those JBODs as the listings print it (enclosureAt);
// numbers that name no enclosure record are left out.
JbodNumbering currentNumbering(const std::vector<int>& jbods);
// The entry of that number, or null.
const NumberedEnclosure* recordedAt(const JbodNumbering& record, int jbod);

// The file form, plain text: the line "kiv-jbod-numbering 1", then one line
// per JBOD, "<number> <serial> <logical identifier>". The serial is written
// with '%' and every byte outside '!'..'~' as %XX, an empty serial as "%";
// the identifier as 16 hexadecimal digits.
std::string numberingText(const JbodNumbering& numbering);
// The record a text holds; false with the problem named when it is not a
// whole, well-formed record (it is then untouched input, never trusted in part).
bool parseNumbering(const std::string& text, JbodNumbering& out, std::string& problem);

enum class NumberingLoad {
  Missing,   // no record yet
  Loaded,
  Unusable,  // not a readable regular file of the form above; problem says why
};
NumberingLoad loadNumbering(const std::string& path, JbodNumbering& out, std::string& problem);
// Writes the whole record at once, making its directory when needed; false
// with the problem named.
bool saveNumbering(const std::string& path, const JbodNumbering& numbering, std::string& problem);
// Removes the record; true when there is none any more (or was none).
bool removeNumbering(const std::string& path, std::string& problem);
// Where the record lives (the user's state directory, or beside the
// emulator's state file); "" when there is no place for it.
std::string numberingRecordPath();
// The lock file (platform FileLock) that every change of the record takes:
// a listing's write or removal, the update after a serial write. So a
// change made from a record just read never undoes a listing written
// meanwhile. "" when there is no place for it.
std::string numberingLockPath();
