/*
 * Two helpers for a program's standard streams: one puts /dev/null on any of descriptors 0 to 2
 * found closed, the other flushes standard output at the end and turns a failed write into a
 * failing exit status.
 */
#include "standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kiv::platform {

bool openClosedStandardDescriptors(const char* program) {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only a closed descriptor makes F_GETFD fail with EBADF; any other result leaves it as it is.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, unless another thread took it first.
    int null = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (null < 0) {
      std::fprintf(stderr, "%s: /dev/null cannot be opened for closed descriptor %d: %s\n", program, fd,
                   std::strerror(errno));
      return false;
    }
    if (null != fd) ::close(null);
  }
  return true;
}

int statusAfterOutput(int status, const char* program, int failure) {
  // Cleared first, so `error` holds only what fflush set.
  errno = 0;
  bool flushed = std::fflush(stdout) == 0;
  int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "%s: standard output cannot be written: %s\n", program,
               flushed ? "an earlier write failed" : std::strerror(error));
  // A status that already fails is kept; a zero status becomes `failure`.
  return status != 0 ? status : failure;
}

}  // namespace kiv::platform
