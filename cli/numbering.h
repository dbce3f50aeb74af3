// The JBOD numbering the user saw, kept for the commands that change an
// enclosure: the listings record it, the changing commands and menu actions
// compare the numbers they name with it before anything is sent.
#pragma once
#include <string>
#include <vector>

#include "core/discovery/numbering_record.h"

// Records the numbering of those JBODs as the listing about to print them
// shows it: kept for the process's own later actions (the menu) and written
// to the record file before the listing prints, so a listing cut short
// never leaves an older record in force. A record that cannot be written is
// warned of on standard error and the older record removed: CLI_OK; when
// that older record cannot be removed either, CLI_FILE_WRITE (the listing
// still prints).
[[nodiscard]] int recordShownNumbering(const std::vector<int>& jbods);
// The same for every JBOD of the list (show jbod, show all).
[[nodiscard]] int recordEveryJbodShown();

// After discovery, whether a command that changes the enclosures with these
// numbers must not go on; the reason is then printed on standard error. It
// must not when the record of the numbering last shown (this process's own,
// else the record file) cannot be used, or holds a named number for another
// enclosure, or holds no longer any; nor when a named number is not held
// there while a device that could be an enclosure's SIM could not be
// identified.
bool refusedForNumbering(std::vector<int> named);

// Before a JBOD's enclosure serial is written: whether another enclosure,
// found now or in the record, has that serial already (two enclosures with
// one serial would be taken for one); the reason is then printed on
// standard error.
bool refusedForSerialInUse(int jbod, const std::string& serial);
// After a write that may have changed the serial the enclosure goes by
// (`before`: the enclosure under its number before the write): the record
// follows the enclosure to its new serial, so the next change of the same
// enclosure is not refused.
void followSerialWrite(const NumberedEnclosure& before);
// Runs write() on JBOD jbod, then followSerialWrite; write()'s result.
template <class Write>
int writeFollowingSerial(int jbod, Write write) {
  NumberedEnclosure before{};
  enclosureAt(jbod, before);
  int result = write();
  followSerialWrite(before);
  return result;
}
