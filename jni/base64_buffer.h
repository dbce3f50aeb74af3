// The base64 forms the Java program's mail settings use: the standard
// alphabet of RFC 4648 with "=" padding and no line breaks. Decoding does not
// validate: it works on whole groups of four characters, maps every
// character outside the alphabet ("=" included) to 64, and drops one byte
// of the last group for each "=" (or other foreign character) at its end.
#pragma once
#include <cstddef>
#include <vector>

#include "kiv_types.h"

std::vector<u8> base64EncodeBuffer(const u8* in, size_t length);
// Characters after the last whole group of four are ignored.
std::vector<u8> base64DecodeBuffer(const u8* in, size_t length);
