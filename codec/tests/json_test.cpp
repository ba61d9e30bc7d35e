#include "tovela/codec/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovela::codec {
namespace {

using nlohmann::json;

TEST(JsonFormTest, RoundTripsEveryStorableKind) {
  const Value values[] = {
      Value(),
      Value(true),
      Value(int64_t{-42}),
      Value(std::numeric_limits<int64_t>::max()),
      Value(std::numeric_limits<int64_t>::min()),
      Value(1.5),
      Value(std::numeric_limits<double>::infinity()),
      Value(-std::numeric_limits<double>::infinity()),
      Value("نام خانواده"),
      Value(Timestamp{1'781'582'768'123'456}),
      Value(Timestamp{-1}),
      Value(List{Value("a"), Value(int64_t{1})}),
      Value(Map{{"inner", Value(List{})}}),
  };
  for (const auto& value : values) {
    const json encoded = toJson(value);
    SCOPED_TRACE(encoded.dump());
    EXPECT_EQ(fromJson(json::parse(encoded.dump())), value);
  }
  EXPECT_TRUE(std::isnan(fromJson(toJson(Value(std::nan("")))).asDouble()));
}

TEST(JsonFormTest, WritesAndReadsTheServiceForms) {
  EXPECT_EQ(toJson(Value(int64_t{7})), json::parse(R"({"integer":"7"})"));
  EXPECT_EQ(toJson(Value(Timestamp{0})),
            json::parse(R"({"timestamp":"1970-01-01T00:00:00.000000000Z"})"));
  EXPECT_EQ(fromJson(json::parse(R"({"integer":7})")), Value(int64_t{7}));
  EXPECT_EQ(fromJson(json::parse(R"({"integer":"-9223372036854775808"})")),
            Value(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(fromJson(json::parse(R"({"double":2})")), Value(2.0));
  EXPECT_EQ(fromJson(json::parse(R"({"timestamp":"2026-12-16T04:06:08.123456789Z"})")),
            Value(Timestamp{1'797'393'968'123'456}));
}

TEST(JsonFormTest, RefusesWhatIsNoValueOfThisForm) {
  for (const char* bad :
       {R"({"integer":"7x"})", R"({"integer":"+7"})", R"({"integer":""})",
        R"({"integer":9223372036854775808})", R"({"integer":"9223372036854775808"})",
        R"({"integer":1.5})", R"({"double":"nan"})", R"({"double":true})", R"({"null":0})",
        R"({"boolean":"true"})", R"({"text":1})", R"({"array":{}})", R"({"map":[]})",
        R"({"text":"a","null":null})", R"({"blob":1})", R"("plain")", R"({})",
        R"({"timestamp":"yesterday"})", R"({"array":[{"integer":"x"}]})"}) {
    EXPECT_THROW(fromJson(json::parse(bad)), std::invalid_argument) << bad;
  }
  EXPECT_THROW(toJson(Value(Bytes{1, 2})), std::invalid_argument);
  // Beyond the years the text form holds.
  EXPECT_THROW(toJson(Value(Timestamp{std::numeric_limits<int64_t>::max()})),
               std::invalid_argument);
}

}  // namespace
}  // namespace tovela::codec
