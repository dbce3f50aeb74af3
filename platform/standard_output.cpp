#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kiv::platform {

int statusAfterOutput(int status, const char* program, int failure) {
  errno = 0;
  bool flushed = std::fflush(stdout) == 0;
  int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "%s: standard output cannot be written: %s\n", program,
               flushed ? "an earlier write failed" : std::strerror(error));
  return status != 0 ? status : failure;
}

}  // namespace kiv::platform
