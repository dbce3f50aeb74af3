// The end of a console program: what it wrote to standard output must have
// arrived (a full disk, a closed pipe or /dev/full fail the program).
#pragma once

namespace kiv::platform {

// Flushes standard output. When it, or any write to it before, failed, says
// so on standard error (named after `program`) and gives `failure` in place
// of a successful `status`; a failing status stays as it is.
int statusAfterOutput(int status, const char* program, int failure);

}  // namespace kiv::platform
