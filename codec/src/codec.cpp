/*
 * Implements the binary layout declared in codec.h. Writer appends a tag byte and payload for each
 * Value to one growing vector, recursing into lists and maps with a depth counter. Reader walks a
 * span with a cursor and checks each read against the bytes left before it touches them. encode()
 * runs one Writer from depth 0 and hands over its buffer. decode() runs one Reader from depth 0
 * and then requires the cursor to sit at the end. Both sides refuse nesting at the same depth, so
 * their limits agree.
 */
#include "tovela/codec/codec.h"

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "tovela/text/utf8.h"

namespace tovela::codec {
namespace {

// These numbers are the wire format: changing or reusing one makes bytes from the other side
// decode differently. Booleans take two tags and carry no payload.
enum Tag : uint8_t {
  kTagNull = 0,
  kTagFalse = 1,
  kTagTrue = 2,
  kTagInt = 3,
  kTagDouble = 4,
  kTagString = 5,
  kTagBytes = 6,
  kTagList = 7,
  kTagMap = 8,
  kTagTimestamp = 9,
};

class Writer {
 public:
  void byte(uint8_t b) { out_.push_back(b); }
  // Little endian, lowest byte first: 0x0102 writes 02 01 and then six 00 bytes.
  void fixed64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Unsigned LEB128 writes seven bits per byte, lowest group first, with the high bit set on every
  // byte but the last. For example, 300 (0x12C) writes 0xAC and then 0x02.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      out_.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(v));
  }
  // Varint byte count, then the raw bytes; text, bytes and map keys all take this form.
  void chunk(const void* data, size_t size) {
    varint(size);
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }

  // `depth` counts the lists and maps above `v`. A throw leaves a half-written buffer, but
  // encode() discards its Writer along with it.
  void value(const Value& v, int depth) {
    switch (v.kind()) {
      case Kind::Null:
        byte(kTagNull);
        break;
      case Kind::Bool:
        byte(v.asBool() ? kTagTrue : kTagFalse);
        break;
      case Kind::Int:
        byte(kTagInt);
        // The unsigned cast keeps the bit pattern, so -1 writes eight 0xFF bytes.
        fixed64(static_cast<uint64_t>(v.asInt()));
        break;
      case Kind::Double:
        byte(kTagDouble);
        // bit_cast copies the binary64 bits unchanged, so -0.0 and NaN payloads keep their bits.
        fixed64(std::bit_cast<uint64_t>(v.asDouble()));
        break;
      case Kind::String:
        byte(kTagString);
        chunk(v.asString().data(), v.asString().size());
        break;
      case Kind::Bytes:
        byte(kTagBytes);
        chunk(v.asBytes().data(), v.asBytes().size());
        break;
      case Kind::List:
        // The outermost value is depth 0, so lists and maps at depths 0 through 63 are written and
        // one at depth 64 throws.
        if (depth >= kMaxDepth) throw EncodeError("value nested too deeply");
        byte(kTagList);
        varint(v.asList().size());
        for (const Value& item : v.asList()) value(item, depth + 1);
        break;
      case Kind::Map:
        if (depth >= kMaxDepth) throw EncodeError("value nested too deeply");
        byte(kTagMap);
        varint(v.asMap().size());
        // Map iterates in key order, so equal maps encode to equal bytes.
        for (const auto& [key, item] : v.asMap()) {
          chunk(key.data(), key.size());
          value(item, depth + 1);
        }
        break;
      case Kind::Timestamp:
        byte(kTagTimestamp);
        // microseconds() rounds down, so nanoseconds below a whole microsecond do not reach the
        // wire.
        fixed64(static_cast<uint64_t>(v.asTimestamp().microseconds()));
        break;
    }
  }

  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

// Reads a span it does not own: the bytes must outlive the Reader and every view that chunk()
// returns.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}

  bool atEnd() const { return pos_ == in_.size(); }
  size_t remaining() const { return in_.size() - pos_; }

  uint8_t byte() {
    if (remaining() < 1) throw DecodeError("truncated input");
    return in_[pos_++];
  }
  uint64_t fixed64() {
    if (remaining() < 8) throw DecodeError("truncated input");
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(in_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return v;
  }
  // Reads at most ten bytes, one for each shift from 0 to 63. At shift 63 only one bit still fits
  // in 64 bits, so a larger group is refused instead of losing bits. A tenth byte with its
  // continue bit set ends the loop and is refused as well.
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = byte();
      const uint64_t bits = b & 0x7F;
      if (shift == 63 && bits > 1) throw DecodeError("length out of range");
      v |= bits << shift;
      if ((b & 0x80) == 0) return v;
    }
    throw DecodeError("length out of range");
  }
  // A length or count that must fit into what is left (each element takes at least
  // `minimumSize` bytes), so a forged count cannot make us allocate without bound.
  size_t count(size_t minimumSize) {
    const uint64_t n = varint();
    // Division instead of multiplication cannot overflow. With 10 bytes left and minimumSize 2, a
    // count of 6 is refused because 6 > 5.
    if (n > remaining() / minimumSize) throw DecodeError("truncated input");
    return static_cast<size_t>(n);
  }
  std::string_view chunk() {
    const size_t n = count(1);
    // The view points into the input; nothing is copied.
    std::string_view s(reinterpret_cast<const char*>(in_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  std::string text() {
    std::string_view s = chunk();
    // Checked before the copy, so invalid text never becomes a Value.
    if (!text::isValidUtf8(s)) throw DecodeError("text is not UTF-8");
    return std::string(s);
  }

  Value value(int depth) {
    switch (byte()) {
      case kTagNull:
        return Value();
      case kTagFalse:
        return Value(false);
      case kTagTrue:
        return Value(true);
      case kTagInt:
        return Value(static_cast<int64_t>(fixed64()));
      case kTagDouble:
        return Value(std::bit_cast<double>(fixed64()));
      case kTagString:
        return Value(text());
      case kTagBytes: {
        std::string_view s = chunk();
        return Value(Bytes(s.begin(), s.end()));
      }
      case kTagList: {
        if (depth >= kMaxDepth) throw DecodeError("value nested too deeply");
        const size_t n = count(1);
        List list;
        // count(1) bounds this reservation: n items need at least n bytes left.
        list.reserve(n);
        for (size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
        return Value(std::move(list));
      }
      case kTagMap: {
        if (depth >= kMaxDepth) throw DecodeError("value nested too deeply");
        // Each entry needs at least a key-length byte and a value tag, hence the minimum of 2.
        const size_t n = count(2);
        Map map;
        for (size_t i = 0; i < n; ++i) {
          std::string key = text();
          Value item = value(depth + 1);
          // emplace never replaces an entry, so a second entry with the same key fails here
          // instead of overwriting the first.
          if (!map.emplace(std::move(key), std::move(item)).second) {
            throw DecodeError("repeated map key");
          }
        }
        return Value(std::move(map));
      }
      case kTagTimestamp:
        return Value(Timestamp::fromMicroseconds(static_cast<int64_t>(fixed64())));
      default:
        throw DecodeError("unknown value tag");
    }
  }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<uint8_t> encode(const Value& value) {
  Writer writer;
  writer.value(value, 0);
  return writer.take();
}

Value decode(std::span<const uint8_t> bytes) {
  Reader reader(bytes);
  Value value = reader.value(0);
  // Without this check, a valid value followed by extra bytes would decode.
  if (!reader.atEnd()) throw DecodeError("trailing bytes after the value");
  return value;
}

}  // namespace tovela::codec
