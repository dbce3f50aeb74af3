// The firmware images the tests send to emulated SIMs, disks and interposer
// cards: 128 header bytes naming the image's revision at byte 32 and its
// size, little-endian, at sizeAt (byte 56 as the SIMs' images have it), then
// a pattern of bytes.
#pragma once
#include <cstddef>
#include <fstream>
#include <string>

namespace kivtest {

// Writes an image of `size` bytes to `path`; the path.
inline std::string writeFirmwareImage(const std::string& path, size_t size, const std::string& revision,
                                      size_t sizeAt = 56, size_t sizeBytes = 4) {
  std::string bytes(size, '\0');
  for (size_t i = 128; i < size; ++i) bytes[i] = char((i * 7 + 3) & 0xFF);
  if (size >= 36) bytes.replace(32, 4, revision);
  for (size_t k = 0; k < sizeBytes && sizeAt + k < size; ++k) bytes[sizeAt + k] = char(size >> (8 * k));
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace kivtest
