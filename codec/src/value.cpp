/*
 * Implements Value, a variant over null, bool, int, double, string, bytes, list, map and
 * timestamp, along with Timestamp's microsecond conversions. Lists and maps sit behind a
 * unique_ptr box, so a Value can contain Values. The copy constructor rebuilds those boxes, which
 * makes copies deep and independent. Each typed accessor checks kind() and throws TypeError naming
 * both kinds on a mismatch. Equality compares kind first and then content through those accessors.
 */
#include "tovela/codec/value.h"

#include <chrono>
#include <string>

namespace tovela::codec {

Timestamp Timestamp::fromMicroseconds(int64_t microsecondsSinceEpoch) {
  namespace chrono = std::chrono;
  const chrono::microseconds since{microsecondsSinceEpoch};
  // floor, not truncation, keeps nanos within 0..999999999 for negative input: -1 microsecond
  // becomes {-1, 999999000}.
  const auto whole = chrono::floor<chrono::seconds>(since);
  return {whole.count(), static_cast<int32_t>(chrono::nanoseconds(since - whole).count())};
}

int64_t Timestamp::microseconds() const {
  // Drops any sub-microsecond part: {1, 999999999} gives 1999999, and {-1, 500000000} gives
  // -1000000 + 500000 = -500000.
  return seconds * 1'000'000 + nanos / 1000;
}

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Double:
      return "double";
    case Kind::String:
      return "string";
    case Kind::Bytes:
      return "bytes";
    case Kind::List:
      return "list";
    case Kind::Map:
      return "map";
    case Kind::Timestamp:
      return "timestamp";
  }
  // Reached only for a Kind value outside the listed enumerators.
  return "unknown";
}

Value::Value(List value) : data_(Box<List>{std::make_unique<List>(std::move(value))}) {}
Value::Value(Map value) : data_(Box<Map>{std::make_unique<Map>(std::move(value))}) {}

// data_ starts default-constructed and is then replaced. A list or map box gets a fresh copy of
// its pointee, so the two values share nothing.
Value::Value(const Value& other) {
  switch (other.kind()) {
    case Kind::List:
      data_ = Box<List>{std::make_unique<List>(other.asList())};
      break;
    case Kind::Map:
      data_ = Box<Map>{std::make_unique<Map>(other.asMap())};
      break;
    default:
      std::visit(
          [this](const auto& item) {
            using T = std::decay_t<decltype(item)>;
            // This must hold at compile time. The boxes hold a unique_ptr, which cannot be copied,
            // so the generic lambda must not assign them even though the switch already routes
            // them away.
            if constexpr (!std::is_same_v<T, Box<List>> && !std::is_same_v<T, Box<Map>>) {
              data_ = item;
            }
          },
          other.data_);
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // The full copy is made before data_ is touched, so a copy that throws leaves this value as it
    // was.
    Value copy(other);
    data_ = std::move(copy.data_);
  }
  return *this;
}

Value::~Value() = default;

void Value::throwKind(Kind expected) const {
  // Builds messages such as "expected int, got string".
  throw TypeError(std::string("expected ") + kindName(expected) + ", got " + kindName(kind()));
}

bool Value::asBool() const {
  if (kind() != Kind::Bool) throwKind(Kind::Bool);
  return std::get<bool>(data_);
}

int64_t Value::asInt() const {
  if (kind() != Kind::Int) throwKind(Kind::Int);
  return std::get<int64_t>(data_);
}

double Value::asDouble() const {
  if (kind() != Kind::Double) throwKind(Kind::Double);
  return std::get<double>(data_);
}

const std::string& Value::asString() const {
  if (kind() != Kind::String) throwKind(Kind::String);
  return std::get<std::string>(data_);
}

const Bytes& Value::asBytes() const {
  if (kind() != Kind::Bytes) throwKind(Kind::Bytes);
  return std::get<Bytes>(data_);
}

const List& Value::asList() const {
  if (kind() != Kind::List) throwKind(Kind::List);
  return *std::get<Box<List>>(data_).item;
}

// The mutable overloads reach into this value's own box. Because copies are deep, edits here do
// not show through a Value copied from it.
List& Value::asList() {
  if (kind() != Kind::List) throwKind(Kind::List);
  return *std::get<Box<List>>(data_).item;
}

const Map& Value::asMap() const {
  if (kind() != Kind::Map) throwKind(Kind::Map);
  return *std::get<Box<Map>>(data_).item;
}

Map& Value::asMap() {
  if (kind() != Kind::Map) throwKind(Kind::Map);
  return *std::get<Box<Map>>(data_).item;
}

Timestamp Value::asTimestamp() const {
  if (kind() != Kind::Timestamp) throwKind(Kind::Timestamp);
  return std::get<Timestamp>(data_);
}

const Value* Value::find(std::string_view key) const {
  // Returns nullptr for any non-map instead of throwing. The codec:: qualifier selects the free
  // function below rather than this member.
  return kind() == Kind::Map ? codec::find(asMap(), key) : nullptr;
}

const Value* find(const Map& map, std::string_view key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

bool operator==(const Value& a, const Value& b) {
  // Values of different kinds are never equal, so an int 1 and a double 1.0 differ.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.asBool() == b.asBool();
    case Kind::Int:
      return a.asInt() == b.asInt();
    // Plain double comparison: NaN is unequal to itself, as everywhere else.
    case Kind::Double:
      return a.asDouble() == b.asDouble();
    case Kind::String:
      return a.asString() == b.asString();
    case Kind::Bytes:
      return a.asBytes() == b.asBytes();
    case Kind::List:
      // Lists and maps compare their elements recursively through this same operator.
      return a.asList() == b.asList();
    case Kind::Map:
      return a.asMap() == b.asMap();
    case Kind::Timestamp:
      return a.asTimestamp() == b.asTimestamp();
  }
  return false;
}

}  // namespace tovela::codec
