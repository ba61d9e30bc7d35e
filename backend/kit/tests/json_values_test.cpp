/*
 * Checks the JSON that queries and field writes turn into. Filters, ordering and limit each get
 * their own key. Set writes go under "fields", and the other write kinds become entries of
 * "transforms".
 */
#include <gtest/gtest.h>

#include "json_values.h"

namespace tovela::backend_kit {
namespace {

using nlohmann::json;

TEST(JsonValuesTest, WritesQueriesAndTransformsAsTheServiceReadsThem) {
  Query query{"families",
              {{"members", FilterOperator::ArrayContains, FieldValue("u1")}},
              Ordering{"createdAt", SortDirection::Descending},
              1};
  EXPECT_EQ(queryToJson(query), json::parse(R"({
      "where":[{"field":"members","op":"array-contains","value":{"text":"u1"}}],
      "orderBy":{"field":"createdAt","direction":"desc"},"limit":1})"));
  // A query with no filters, ordering or limit gives an empty object rather than keys with null or
  // empty values.
  EXPECT_EQ(queryToJson(Query{"families", {}, std::nullopt, std::nullopt}), json::object());

  const std::vector<FieldWrite> writes = {
      {"name", WriteKind::Set, FieldValue("A")},
      {"members", WriteKind::ArrayUnion, FieldValue(codec::List{FieldValue("u1")})},
      {"memberCount", WriteKind::Increment, FieldValue(int64_t{1})},
      {"createdAt", WriteKind::ServerTimestamp, FieldValue()},
  };
  // Integers go out as decimal strings under "integer". Here the transforms come out in the order
  // the writes were given.
  EXPECT_EQ(writesToJson(writes), json::parse(R"({
      "fields":{"name":{"text":"A"}},
      "transforms":[{"field":"members","arrayUnion":[{"text":"u1"}]},
                    {"field":"memberCount","increment":{"integer":"1"}},
                    {"field":"createdAt","serverTimestamp":true}]})"));
}

}  // namespace
}  // namespace tovela::backend_kit
