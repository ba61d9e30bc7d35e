/*
 * Tests the binary codec. Every kind must survive encode then decode with its kind intact.
 * Timestamps must be written as tag 9 plus eight little-endian bytes of whole microseconds,
 * nesting must stop past kMaxDepth, and malformed input of many shapes must throw DecodeError. The
 * tests also check that every strict prefix of a valid message is refused, that wrong-kind
 * accessors throw TypeError, and that copies are deep.
 */
#include "tovela/codec/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tovela::codec {
namespace {

// One parameter row. Its name becomes the test's suffix through the lambda at the end of the
// instantiation.
struct RoundTripCase {
  const char* name;
  Value value;
  Kind kind;
};

// Wraps 1 in `depth` one-item lists: nested(0) is 1 and nested(2) is [[1]]. Each pass copies the
// previous value into the new list before replacing it.
Value nested(int depth) {
  Value value = 1;
  for (int i = 0; i < depth; ++i) value = List{value};
  return value;
}

class CodecRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CodecRoundTrip, DecodesWhatItEncoded) {
  const RoundTripCase& c = GetParam();
  std::vector<uint8_t> bytes = encode(c.value);
  Value decoded = decode(bytes);
  // The separate kind check reports a wrong kind directly, although equality would fail in that
  // case too.
  EXPECT_EQ(decoded.kind(), c.kind);
  EXPECT_EQ(decoded, c.value);
}

// Edge values for each kind: the int64 extremes, infinity, an embedded NUL built with an explicit
// length so the literal is not cut there, multibyte UTF-8, a 300-byte blob, a timestamp before the
// epoch, and a list exactly kMaxDepth deep.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CodecRoundTrip,
    testing::Values(
        RoundTripCase{"null", Value(), Kind::Null}, RoundTripCase{"false", false, Kind::Bool},
        RoundTripCase{"true", true, Kind::Bool}, RoundTripCase{"zero", 0, Kind::Int},
        RoundTripCase{"int_min", std::numeric_limits<int64_t>::min(), Kind::Int},
        RoundTripCase{"int_max", std::numeric_limits<int64_t>::max(), Kind::Int},
        RoundTripCase{"negative_double", -2.5, Kind::Double},
        RoundTripCase{"infinity", std::numeric_limits<double>::infinity(), Kind::Double},
        RoundTripCase{"empty_string", "", Kind::String},
        RoundTripCase{"persian_text", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 a@b.com", Kind::String},
        RoundTripCase{"emoji_text", "\xf0\x9f\x98\x80", Kind::String},
        RoundTripCase{"text_with_nul", std::string("a\0b", 3), Kind::String},
        RoundTripCase{"bytes", Bytes{0, 0xFF, 0x80, 7}, Kind::Bytes},
        RoundTripCase{"long_bytes", Bytes(300, 0xAB), Kind::Bytes},
        RoundTripCase{"empty_list", List{}, Kind::List},
        RoundTripCase{"mixed_list", List{1, "two", 3.0, Value(), List{true}}, Kind::List},
        RoundTripCase{"map", Map{{"name", "Ali"}, {"age", 7}, {"tags", List{"a"}}}, Kind::Map},
        RoundTripCase{"nested_map", Map{{"a", Map{{"b", Map{{"c", Bytes{1}}}}}}}, Kind::Map},
        RoundTripCase{"timestamp_before_epoch", Timestamp::fromMicroseconds(-1), Kind::Timestamp},
        RoundTripCase{"timestamp", Timestamp::fromMicroseconds(1765843200123456), Kind::Timestamp},
        RoundTripCase{"deepest_allowed", nested(kMaxDepth), Kind::List}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// NaN cannot pass the equality-based round trip because NaN != NaN, and -0.0 == 0.0 would hide a
// lost sign, so both are checked directly.
TEST(Codec, KeepsNaNAndNegativeZeroBitForBit) {
  Value nan = decode(encode(std::nan("")));
  EXPECT_TRUE(std::isnan(nan.asDouble()));
  Value negativeZero = decode(encode(-0.0));
  EXPECT_TRUE(std::signbit(negativeZero.asDouble()));
}

// The binary form carries whole microseconds since the epoch.
TEST(Codec, WritesTimestampsInWholeMicroseconds) {
  struct Case {
    Timestamp time;
    int64_t micros;
  };
  const Case cases[] = {
      {{0, 0}, 0},
      {{1, 500'001'000}, 1'500'001},
      {{1, 999'999'999}, 1'999'999},
      {{-1, 500'000'000}, -500'000},
      {{-1, 999'999'000}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.micros);
    // The expected bytes are tag 9 followed by the two's-complement microseconds, least
    // significant byte first; -1 therefore gives eight 0xFF bytes.
    std::vector<uint8_t> expected = {9};
    for (int i = 0; i < 8; ++i)
      expected.push_back(static_cast<uint8_t>(uint64_t(c.micros) >> (8 * i)));
    EXPECT_EQ(encode(c.time), expected);
    EXPECT_EQ(c.time.microseconds(), c.micros);
    // Decoding is compared with fromMicroseconds rather than c.time, because {1, 999999999} loses
    // its last 999 nanoseconds when written.
    EXPECT_EQ(decode(expected), Value(Timestamp::fromMicroseconds(c.micros)));
  }
  // Negative instants keep non-negative nanos: one microsecond before the epoch is second -1 plus
  // 999999000 ns.
  EXPECT_EQ(Timestamp::fromMicroseconds(-1), (Timestamp{-1, 999'999'000}));
}

TEST(Codec, RefusesToEncodeTooDeepNesting) {
  // One level past the limit. The deepest_allowed row shows that kMaxDepth itself still encodes.
  EXPECT_THROW(encode(nested(kMaxDepth + 1)), EncodeError);
}

struct MalformedCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

class CodecMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(CodecMalformed, ThrowsDecodeError) {
  EXPECT_THROW(decode(GetParam().bytes), DecodeError);
}

// Builds the bytes of `depth` nested one-item lists ending in a null item: depth 2 gives {7, 1, 7,
// 1, 0}.
std::vector<uint8_t> deepListBytes(int depth) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {7, 1});
  bytes.push_back(0);
  return bytes;
}

// Each row aims at one check in the decoder: truncated fixed-width fields, lengths and counts
// beyond the input, over-long varints, missing list items or map values, repeated map keys, bad
// UTF-8 in strings and keys, trailing bytes, and nesting one past kMaxDepth.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CodecMalformed,
    testing::Values(MalformedCase{"empty", {}}, MalformedCase{"unknown_tag", {42}},
                    MalformedCase{"truncated_int", {3, 1, 2, 3}},
                    MalformedCase{"truncated_double", {4, 0, 0}},
                    MalformedCase{"truncated_timestamp", {9, 0, 0, 0, 0, 0, 0, 0}},
                    MalformedCase{"string_longer_than_input", {5, 10, 'a', 'b'}},
                    MalformedCase{"string_length_unterminated", {5, 0x80}},
                    MalformedCase{"huge_length",
                                  {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
                    MalformedCase{
                        "varint_too_long",
                        {6, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
                    MalformedCase{"list_count_beyond_input", {7, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0}},
                    MalformedCase{"list_missing_item", {7, 2, 0}},
                    MalformedCase{"map_missing_value", {8, 1, 1, 'k'}},
                    MalformedCase{"repeated_map_key", {8, 2, 1, 'k', 0, 1, 'k', 1}},
                    MalformedCase{"invalid_utf8", {5, 2, 0xC3, 0x28}},
                    MalformedCase{"overlong_utf8", {5, 2, 0xC0, 0xAF}},
                    MalformedCase{"utf8_surrogate", {5, 3, 0xED, 0xA0, 0x80}},
                    MalformedCase{"invalid_utf8_key", {8, 1, 1, 0xFF, 0}},
                    MalformedCase{"trailing_bytes", {0, 0}},
                    MalformedCase{"too_deep", deepListBytes(kMaxDepth + 1)}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// Cuts the encoding at every length from 0 to one short of the whole. The value mixes all nine
// kinds, so the cuts cover positions inside each kind's encoding.
TEST(Codec, EveryTruncationOfAValidMessageIsRefused) {
  Value value = Map{{"family", Map{{"name", "\xd8\xae\xd8\xa7\xd9\x86\xd9\x87"}, {"id", 9}}},
                    {"members", List{"a", Bytes{1, 2}, Timestamp{5, 0}, 1.5, true, Value()}}};
  std::vector<uint8_t> bytes = encode(value);
  for (size_t size = 0; size < bytes.size(); ++size) {
    std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_THROW(decode(prefix), DecodeError) << "prefix of " << size << " bytes";
  }
}

TEST(Value, AccessorOfTheWrongKindThrowsTypeError) {
  Value text = "x";
  EXPECT_THROW(text.asInt(), TypeError);
  EXPECT_THROW(Value(1).asString(), TypeError);
  EXPECT_THROW(Value().asMap(), TypeError);
  // find on a non-map returns nullptr rather than throwing.
  EXPECT_EQ(Value(1).find("x"), nullptr);
}

TEST(Value, CopiesAreIndependent) {
  Value original = Map{{"list", List{1, 2}}};
  Value copy = original;
  // Mutates a list two levels inside the copy. The original keeps its two items because the copy
  // constructor rebuilt every box.
  copy.asMap()["list"].asList().push_back(3);
  EXPECT_EQ(original.find("list")->asList().size(), 2u);
  EXPECT_EQ(copy.find("list")->asList().size(), 3u);
}

}  // namespace
}  // namespace tovela::codec
