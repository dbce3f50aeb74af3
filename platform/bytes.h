// Unaligned big- and little-endian accessors: one named function per width,
// so decoders never scatter shifts.
#pragma once
#include "kiv_types.h"

namespace kiv {

// Each byte is promoted to int before shifting, so no bits are lost before the cast.
inline u16 getBe16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
// A two's-complement 16-bit field (sensor readings that may be negative).
inline s16 getBe16Signed(const u8* p) { return static_cast<s16>(getBe16(p)); }
// The 24-bit value sits in the low three bytes, and the top byte is always zero.
inline u32 getBe24(const u8* p) { return (u32(p[0]) << 16) | (u32(p[1]) << 8) | p[2]; }
inline u32 getBe32(const u8* p) {
  return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}
// Reads the high 32-bit word first, at p, then the low word at p + 4.
inline u64 getBe64(const u8* p) { return (u64(getBe32(p)) << 32) | getBe32(p + 4); }
inline u16 getLe16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline u32 getLe24(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16); }
inline u32 getLe32(const u8* p) {
  return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

// The put functions keep only the low bits of `v`; for example, putBe16(p, 0x12345) writes 0x23
// then 0x45.
inline void putBe16(u8* p, u32 v) {
  p[0] = u8(v >> 8);
  p[1] = u8(v);
}
inline void putBe24(u8* p, u32 v) {
  p[0] = u8(v >> 16);
  p[1] = u8(v >> 8);
  p[2] = u8(v);
}
inline void putBe32(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}
// Writes the high word first, so the result reads back with getBe64.
inline void putBe64(u8* p, u64 v) {
  putBe32(p, u32(v >> 32));
  putBe32(p + 4, u32(v));
}
inline void putLe16(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}
inline void putLe32(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
  p[3] = u8(v >> 24);
}

}  // namespace kiv
