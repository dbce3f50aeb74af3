// The standard descriptors of a program: open from its start, so that no
// file it opens takes their numbers, and what it wrote to standard output
// must have arrived (a full disk, a closed pipe or /dev/full fail the
// program).
#pragma once

namespace kiv::platform {

// Puts the null device on each of descriptors 0, 1 and 2 that is closed,
// open the other way (standard input for writing, the others for reading),
// so that using it fails as on the closed descriptor while no file the
// program opens later takes its number. Called first thing by each program.
// false, with a message on standard error named after `program`, when the
// null device cannot be opened.
bool openClosedStandardDescriptors(const char* program);

// Flushes standard output. When it, or any write to it before, failed, says
// so on standard error (named after `program`) and gives `failure` in place
// of a successful `status`; a failing status stays as it is.
int statusAfterOutput(int status, const char* program, int failure);

}  // namespace kiv::platform
