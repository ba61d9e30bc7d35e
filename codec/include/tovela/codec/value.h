// The channel value: what travels in a message between the app library and a native
// plug-in half.
//
// A Value is one of: null, bool, 64-bit integer, double, UTF-8 text, bytes, a list of
// values, a map from text keys to values (ordered by key), or a timestamp (an instant
// to the nanosecond, UTC). Values are plain data: copying copies deeply, moving is
// cheap, and a Value may be handed between threads like any other object (no sharing).
//
// Accessors throw TypeError when the value holds another kind, so a handler that
// expects a shape gets a clear error instead of undefined behaviour.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tovela::codec {

enum class Kind { Null, Bool, Int, Double, String, Bytes, List, Map, Timestamp };

// The name of a kind, for messages ("null", "bool", "int", ...).
const char* kindName(Kind kind);

// Whole seconds since 1970-01-01T00:00:00Z (negative before it) and the nanoseconds
// after them. The JSON form keeps every nanosecond; the binary channel form keeps whole
// microseconds.
struct Timestamp {
  int64_t seconds = 0;
  int32_t nanos = 0;  // 0 ... 999'999'999

  constexpr Timestamp() = default;
  constexpr Timestamp(int64_t seconds, int32_t nanos) : seconds(seconds), nanos(nanos) {}
  static Timestamp fromMicroseconds(int64_t microsecondsSinceEpoch);
  // Rounded down to a whole microsecond.
  int64_t microseconds() const;

  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

// Thrown by an accessor that does not match the value's kind.
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Value;
using Bytes = std::vector<uint8_t>;
using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : data_(value) {}
  // Any integer type; unsigned values above INT64_MAX wrap.
  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Value(T value)
      : data_(static_cast<int64_t>(value)) {}
  Value(double value) : data_(value) {}
  Value(std::string value) : data_(std::move(value)) {}
  Value(std::string_view value) : data_(std::string(value)) {}
  Value(const char* value) : data_(std::string(value)) {}
  Value(Bytes value) : data_(std::move(value)) {}
  Value(List value);
  Value(Map value);
  Value(Timestamp value) : data_(value) {}

  Value(const Value& other);
  Value(Value&& other) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept = default;
  ~Value();

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  bool asBool() const;
  int64_t asInt() const;
  double asDouble() const;
  const std::string& asString() const;
  const Bytes& asBytes() const;
  const List& asList() const;
  List& asList();
  const Map& asMap() const;
  Map& asMap();
  Timestamp asTimestamp() const;

  // The entry `key` of a map, or null when the value is no map or has no such key.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  // Lists and maps are boxed so that Value can contain itself.
  template <typename T>
  struct Box {
    std::unique_ptr<T> item;
  };
  using Data = std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, Box<List>,
                            Box<Map>, Timestamp>;

  [[noreturn]] void throwKind(Kind expected) const;

  Data data_;
};

// The entry `key` of `map`, or null when it has none.
const Value* find(const Map& map, std::string_view key);

}  // namespace tovela::codec
