// Whole writes to an open file descriptor.
#pragma once
#include <string>

namespace kiv::platform {

// Writes all of text, going on after a short write or an interrupted call;
// false when the descriptor takes no more (errno says why).
bool writeAll(int fd, const std::string& text);
bool writeAll(int fd, const void* data, size_t size);

}  // namespace kiv::platform
