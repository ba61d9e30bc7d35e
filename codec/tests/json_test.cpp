/*
 * Tests the JSON form of Value. Each value is an object with a single key naming its type,
 * integers are written as decimal strings, timestamps use the UTC text form, and bytes have no
 * form. Reading accepts a few looser inputs and refuses everything else with
 * std::invalid_argument. When given JsonReadLimits, the reader names the path of the failing value
 * in its message.
 */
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
      Value(Timestamp{1'781'582'768, 123'456'789}),
      Value(Timestamp{-1, 999'999'999}),
      Value(List{Value("a"), Value(int64_t{1})}),
      Value(Map{{"inner", Value(List{})}}),
  };
  for (const auto& value : values) {
    const json encoded = toJson(value);
    SCOPED_TRACE(encoded.dump());
    // Going through dump and parse exercises the JSON text, not only the in-memory object.
    EXPECT_EQ(fromJson(json::parse(encoded.dump())), value);
  }
  // NaN is checked outside the loop, since Value equality never holds for NaN.
  EXPECT_TRUE(std::isnan(fromJson(toJson(Value(std::nan("")))).asDouble()));
}

TEST(JsonFormTest, WritesAndReadsTheServiceForms) {
  EXPECT_EQ(toJson(Value(int64_t{7})), json::parse(R"({"integer":"7"})"));
  EXPECT_EQ(toJson(Value(Timestamp{})),
            json::parse(R"({"timestamp":"1970-01-01T00:00:00.000000000Z"})"));
  // The reader also accepts a plain JSON number for an integer and an integral number for a
  // double.
  EXPECT_EQ(fromJson(json::parse(R"({"integer":7})")), Value(int64_t{7}));
  EXPECT_EQ(fromJson(json::parse(R"({"integer":"-9223372036854775808"})")),
            Value(std::numeric_limits<int64_t>::min()));
  EXPECT_EQ(fromJson(json::parse(R"({"double":2})")), Value(2.0));
  EXPECT_EQ(fromJson(json::parse(R"({"timestamp":"2026-12-16T04:06:08.123456789Z"})")),
            Value(Timestamp{1'797'393'968, 123'456'789}));
}

TEST(JsonFormTest, RefusesWhatIsNoValueOfThisForm) {
  // Covers one past int64 max both as a number and as a string, a leading plus, empty text, a
  // fraction, wrong JSON types, objects with zero or two keys, a bare string, a bad timestamp, and
  // a bad value buried in an array.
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
  EXPECT_THROW(toJson(Value(Timestamp{std::numeric_limits<int64_t>::max(), 0})),
               std::invalid_argument);
}

// Key check handed to the limits; it refuses empty map keys and empty field names.
bool nonEmpty(std::string_view key) {
  return !key.empty();
}

TEST(JsonFormTest, RefusesPastTheReadersLimitsNamingThePlace) {
  // Depth limit 2 with nonEmpty. The final check shows that an array holding a map still reads at
  // this depth, while three nested arrays do not.
  const JsonReadLimits limits{2, nonEmpty};
  struct Case {
    const char* json;
    bool fields;  // read as a document's fields
    const char* message;
  };
  // Paths start at the name passed in, "v". Map keys append .key and array items append [i], so
  // the first case fails at v.a[0]. Reading fields drops the prefix, so field a is reported as
  // "a", while the field-name check itself reports at v.
  const Case cases[] = {
      {R"({"map":{"a":{"array":[{"integer":"x"}]}}})", false,
       R"(v.a[0]: "integer" takes a signed 64-bit decimal text)"},
      {R"({"array":[{"array":[{"array":[{"null":null}]}]}]})", false,
       "v[0][0][0]: values nest too deeply"},
      {R"({"map":{"":{"null":null}}})", false, "v: invalid map key"},
      {R"({"colour":"red"})", false, R"(v: unknown value type "colour")"},
      {R"({"timestamp":"2026-02-29T00:00:00Z"})", false,
       "v: a timestamp must read YYYY-MM-DDTHH:MM:SS[.fraction]Z in UTC"},
      {R"({"a":{"text":1}})", true, R"(a: "text" takes a string)"},
      {R"({"":{"null":null}})", true, "v: invalid field name"},
      {R"([])", true, "v must be an object of fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      if (c.fields) {
        fieldsFromJson(json::parse(c.json), "v", limits);
      } else {
        fromJson(json::parse(c.json), "v", limits);
      }
      // Reached only if reading succeeded, which none of these cases may do.
      ADD_FAILURE() << "read";
    } catch (const JsonFormError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_EQ(fromJson(json::parse(R"({"array":[{"map":{"k":{"null":null}}}]})"), "v", limits),
            Value(List{Value(Map{{"k", Value()}})}));
}

}  // namespace
}  // namespace tovela::codec
