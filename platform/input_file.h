// Regular files read as a stream (mail attachments). Opening never waits:
// a FIFO, a device or a directory is refused without being read, so a path
// like /dev/zero cannot make a reader run forever. A read error is told
// apart from the end of the file. No OS header leaks out.
#pragma once
#include <cstddef>
#include <string>

namespace kiv::platform {

enum class InputOpen { Ok, Missing, NotRegular, Unreadable };

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  InputOpen open(const std::string& path);
  // Up to n bytes into buf: the count read, 0 at the end of the file, -1 on
  // a read error. Interrupted reads are retried.
  long read(void* buf, std::size_t n);
  void close();

 private:
  int fd_ = -1;
};

}  // namespace kiv::platform
