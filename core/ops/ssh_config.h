// The SSH configuration of a SIM: a page with the server's port, the account
// name, a setting byte and the public key, behind an 8-byte buffer header,
// written to data buffer 0xE3 with WRITE BUFFER mode 2. Four 0xFF bytes in
// the same buffer clear it. Integers in the page are little-endian.
#pragma once
#include "kiv_types.h"
#include "core/send/transport.h"

constexpr u8 kSshConfigBufferId = 0xE3;
constexpr u8 kSshWriteBufferMode = 2;  // data
constexpr u32 kSshBufferHeaderLength = 8;
constexpr u32 kSshPageFixedLength = 52;  // the page up to the key
constexpr u32 kSshUserNameMax = 32;
// The page length field holds S - 4 in 16 bits, which bounds the key.
constexpr u32 kSshPageMax = 0x10000;
constexpr u32 kSshKeyMax = kSshPageMax - kSshPageFixedLength;

// The sum of the bytes modulo 256.
u8 checksum8(const u8* data, u32 length);
// S: the key length plus 52, rounded up to a multiple of 4; 0 when the key
// is longer than kSshKeyMax.
u32 sshConfigPageSize(u32 keyLength);
// Writes the page into out and returns S, or -1 (user name over 32 bytes,
// key too long, or out smaller than S).
int buildSshConfigPage(u32 port, u8 value, const u8* userName, u32 userNameLength, const u8* key,
                       u32 keyLength, u8* out, u32 outSize);
// Builds the page and writes it to the SIM; -1 (nothing sent) when the page
// cannot be built, else the transport result of the write.
int sendSshConfig(DeviceHandle* dh, u32 port, const char* userName, u8 value, const u8* key,
                  u32 keyLength);
// WRITE BUFFER mode 2 at offset 0 of the given buffer.
int writeSshBuffer(DeviceHandle* dh, u8 bufferId, const u8* data, u32 length);
int writeSshConfigBuffer(DeviceHandle* dh, const u8* data, u32 length);
// Writes the four-byte clear request.
int clearSshBuffer(DeviceHandle* dh, u8 bufferId);
int clearSshConfig(DeviceHandle* dh);
