#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json_values.h"

namespace tovela::backend_kit {
namespace {

using nlohmann::json;

TEST(JsonValuesTest, RoundTripsEveryStorableKind) {
  const FieldValue values[] = {
      FieldValue(),
      FieldValue(true),
      FieldValue(int64_t{-42}),
      FieldValue(std::numeric_limits<int64_t>::max()),
      FieldValue(1.5),
      FieldValue(std::numeric_limits<double>::infinity()),
      FieldValue("نام خانواده"),
      FieldValue(codec::Timestamp{1'781'582'768'123'456}),
      FieldValue(codec::List{FieldValue("a"), FieldValue(int64_t{1})}),
      FieldValue(codec::Map{{"inner", FieldValue(codec::List{})}}),
  };
  for (const auto& value : values) {
    const json encoded = valueToJson(value);
    SCOPED_TRACE(encoded.dump());
    EXPECT_EQ(valueFromJson(json::parse(encoded.dump())), value);
  }
}

TEST(JsonValuesTest, ReadsTheServiceForms) {
  EXPECT_EQ(valueToJson(FieldValue(int64_t{7})), json::parse(R"({"integer":"7"})"));
  EXPECT_EQ(valueFromJson(json::parse(R"({"integer":7})")), FieldValue(int64_t{7}));
  EXPECT_TRUE(std::isnan(valueFromJson(json::parse(R"({"double":"NaN"})")).asDouble()));
  for (const char* bad : {R"({"integer":"7x"})", R"({"text":"a","null":null})", R"({"blob":1})",
                          R"("plain")", R"({"timestamp":"yesterday"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_ANY_THROW(valueFromJson(json::parse(bad)));
  }
  EXPECT_THROW(valueToJson(FieldValue(codec::Bytes{1, 2})), std::invalid_argument);
}

TEST(JsonValuesTest, ConvertsTimestamps) {
  struct Case {
    const char* text;
    int64_t micros;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-12-16T04:06:08.123456789Z", 1'797'393'968'123'456},
      {"1969-12-31T23:59:59.5Z", -500'000},
      {"2000-02-29T12:00:00.000001Z", 951'825'600'000'001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseTimestamp(c.text), c.micros);
    EXPECT_EQ(parseTimestamp(formatTimestamp(c.micros)), c.micros);
  }
  EXPECT_EQ(formatTimestamp(0), "1970-01-01T00:00:00.000000000Z");
}

TEST(JsonValuesTest, WritesQueriesAndTransformsAsTheServiceReadsThem) {
  Query query{"families",
              {{"members", FilterOperator::ArrayContains, FieldValue("u1")}},
              Ordering{"createdAt", SortDirection::Descending},
              1};
  EXPECT_EQ(queryToJson(query), json::parse(R"({
      "where":[{"field":"members","op":"array-contains","value":{"text":"u1"}}],
      "orderBy":{"field":"createdAt","direction":"desc"},"limit":1})"));
  EXPECT_EQ(queryToJson(Query{"families", {}, std::nullopt, std::nullopt}), json::object());

  const std::vector<FieldWrite> writes = {
      {"name", WriteKind::Set, FieldValue("A")},
      {"members", WriteKind::ArrayUnion, FieldValue(codec::List{FieldValue("u1")})},
      {"memberCount", WriteKind::Increment, FieldValue(int64_t{1})},
      {"createdAt", WriteKind::ServerTimestamp, FieldValue()},
  };
  EXPECT_EQ(writesToJson(writes), json::parse(R"({
      "fields":{"name":{"text":"A"}},
      "transforms":[{"field":"members","arrayUnion":[{"text":"u1"}]},
                    {"field":"memberCount","increment":{"integer":"1"}},
                    {"field":"createdAt","serverTimestamp":true}]})"));
}

}  // namespace
}  // namespace tovela::backend_kit
