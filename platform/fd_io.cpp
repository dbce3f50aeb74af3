/*
 * Writes a buffer to a descriptor in full, looping over partial writes and retrying EINTR; a write
 * of zero bytes or any other error gives false, and empty input gives true.
 */
#include "fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace kiv::platform {

bool writeAll(int fd, const std::string& text) { return writeAll(fd, text.data(), text.size()); }

bool writeAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace kiv::platform
