// The binary form of a channel value.
//
// encode() turns a Value into bytes; decode() reads exactly one Value that fills the
// whole input. decode() never reads outside the input and throws DecodeError for
// malformed, truncated or trailing input, text that is not UTF-8, a repeated map key,
// or nesting deeper than kMaxDepth. Pure functions: safe on any thread.
//
// Layout: one tag byte per value, then
//   null, false, true   nothing
//   int, timestamp      8 bytes, two's complement, little endian (a timestamp in
//                       whole microseconds since the epoch)
//   double              8 bytes, IEEE 754 binary64, little endian
//   string, bytes       length (unsigned LEB128), then the bytes
//   list                count (LEB128), then the items
//   map                 count (LEB128), then per entry: key length, key bytes, value
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "tovela/codec/value.h"

namespace tovela::codec {

// Lists and maps nested deeper than this are refused on decode (and on encode).
inline constexpr int kMaxDepth = 64;

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown by encode() for a value nested deeper than kMaxDepth, which the other side
// would refuse.
class EncodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<uint8_t> encode(const Value& value);
Value decode(std::span<const uint8_t> bytes);

}  // namespace tovela::codec
