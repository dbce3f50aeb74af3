/*
 * Builds and sends the SSH configuration page of a SIM. sendSshConfig takes the page size from
 * sshConfigPageSize, fills the page with buildSshConfigPage, puts the fixed 8-byte buffer header
 * before it, and writes the result through writeSshConfigBuffer and writeSshBuffer as one WRITE
 * BUFFER command. clearSshConfig writes the four-byte clear request to the same buffer, using the
 * same path.
 */
#include "core/ops/ssh_config.h"

#include <cstring>
#include <memory>
#include <new>

#include "bytes.h"
#include "core/diag/debug_log.h"
#include "core/send/scsi_commands.h"

using kiv::putLe16;
using kiv::putLe32;

namespace {

// Copied unchanged in front of every page that sendSshConfig writes.
constexpr u8 kBufferHeader[kSshBufferHeaderLength] = {0xF9, 0x04, 0x10, 0x08, 0xFF, 0xFF, 0x00, 0x01};
constexpr u8 kClearRequest[4] = {0xFF, 0xFF, 0xFF, 0xFF};
// The checksum covers byte 4 to the end of the page, which includes the length field but not the
// checksum byte at offset 1.
constexpr u32 kChecksummedFrom = 4;
constexpr u32 kUserNameOffset = 20;

std::unique_ptr<u8[]> zeroed(u32 size) { return std::unique_ptr<u8[]>(new (std::nothrow) u8[size]()); }

}  // namespace

u8 checksum8(const u8* data, u32 length) {
  u8 sum = 0;
  for (u32 i = 0; i < length; ++i) sum = static_cast<u8>(sum + data[i]);
  return sum;
}

u32 sshConfigPageSize(u32 keyLength) {
  if (keyLength > kSshKeyMax) return 0;
  // For example, a 300-byte key gives 352, already a multiple of 4, and a 301-byte key gives 353,
  // rounded up to 356.
  return (keyLength + kSshPageFixedLength + 3) & ~3u;
}

int buildSshConfigPage(u32 port, u8 value, const u8* userName, u32 userNameLength, const u8* key,
                       u32 keyLength, u8* out, u32 outSize) {
  u32 size = sshConfigPageSize(keyLength);
  if (size == 0) {
    debugLog(1, "SSH key of %u bytes exceeds %u\n", keyLength, kSshKeyMax);
    return -1;
  }
  if (out == nullptr || outSize < size) {
    debugLog(1, "The buffer is too small to create a config page\n");
    return -1;
  }
  if (userNameLength > kSshUserNameMax) {
    debugLog(1, "Username length is too large!\n");
    return -1;
  }
  // A null pointer is accepted only with a zero length.
  if ((userName == nullptr && userNameLength != 0) || (key == nullptr && keyLength != 0)) return -1;

  // Zeroing the whole page also zeroes the padding between the end of the key and S.
  std::memset(out, 0, size);
  putLe32(out + 8, port);
  putLe32(out + 12, keyLength);
  out[16] = value;
  // The user name is padded with spaces to 32 bytes and has no terminator.
  std::memset(out + kUserNameOffset, ' ', kSshUserNameMax);
  if (userNameLength != 0) std::memcpy(out + kUserNameOffset, userName, userNameLength);
  if (keyLength != 0) std::memcpy(out + kSshPageFixedLength, key, keyLength);
  out[0] = 0xF9;
  out[2] = 0xFF;
  out[3] = 0xFF;
  // The length excludes the first four bytes; at the largest S of 0x10000 the field holds 0xFFFC.
  putLe16(out + 4, size - 4);
  out[6] = 0x0B;
  out[7] = 0xAA;
  // The checksum comes last, so it covers the finished length, port, name and key.
  out[1] = checksum8(out + kChecksummedFrom, size - kChecksummedFrom);
  return static_cast<int>(size);
}

int sendSshConfig(DeviceHandle* dh, u32 port, const char* userName, u8 value, const u8* key,
                  u32 keyLength) {
  u32 size = sshConfigPageSize(keyLength);
  // A size of 0 (key too long) leaves page null and takes the failure branch, and nothing is sent.
  std::unique_ptr<u8[]> page = size ? zeroed(size) : nullptr;
  u32 nameLength = userName ? static_cast<u32>(std::strlen(userName)) : 0;
  if (!page || buildSshConfigPage(port, value, reinterpret_cast<const u8*>(userName), nameLength,
                                  key, keyLength, page.get(), size) < 0) {
    debugLog(3, "Construct ssh config page fail!\n");
    return -1;
  }
  std::unique_ptr<u8[]> buffer = zeroed(size + kSshBufferHeaderLength);
  if (!buffer) return -1;
  std::memcpy(buffer.get(), kBufferHeader, kSshBufferHeaderLength);
  std::memcpy(buffer.get() + kSshBufferHeaderLength, page.get(), size);
  return writeSshConfigBuffer(dh, buffer.get(), size + kSshBufferHeaderLength);
}

int writeSshBuffer(DeviceHandle* dh, u8 bufferId, const u8* data, u32 length) {
  return writeBufferCommand(dh, kSshWriteBufferMode, bufferId, 0, data, length);
}

int writeSshConfigBuffer(DeviceHandle* dh, const u8* data, u32 length) {
  return writeSshBuffer(dh, kSshConfigBufferId, data, length);
}

int clearSshBuffer(DeviceHandle* dh, u8 bufferId) {
  return writeSshBuffer(dh, bufferId, kClearRequest, sizeof kClearRequest);
}

int clearSshConfig(DeviceHandle* dh) { return clearSshBuffer(dh, kSshConfigBufferId); }
