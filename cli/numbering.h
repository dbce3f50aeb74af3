// The JBOD numbering the user saw, kept for the commands that change an
// enclosure: the listings record it, the changing commands and menu actions
// compare the numbers they name with it before anything is sent.
#pragma once
#include <vector>

// Records the numbering of those JBODs as this process showed them: kept
// for the process's own later actions (the menu) and written to the record
// file. A record that cannot be written is warned of on standard error; the
// listing itself never fails for it.
void recordShownNumbering(const std::vector<int>& jbods);
// The same for every JBOD of the list (show jbod, show all).
void recordEveryJbodShown();

// After discovery, whether a command that changes the enclosures with these
// numbers must not go on; the reason is then printed on standard error. It
// must not when the numbering last shown (this process's own, else the
// record file) holds a named number for another enclosure, or holds no
// longer any; nor when a named number is not held there while a device
// that could be an enclosure's SIM could not be identified.
bool refusedForNumbering(std::vector<int> named);
