/*
 * Turns the JSON wire form of a query into a Query and checks each part, throwing through
 * invalidArgument on the first unknown key, wrong type or out-of-range value. Parsed queries are
 * then used three ways: matchesQuery decides whether a document's fields belong to the result,
 * sortsBefore puts matching documents in order, and canonical gives the text under which equal
 * queries are grouped. encodeDocument gives one document's JSON form with its timestamps as text.
 */
#include "query.h"

#include "api_error.h"

namespace tovela::backend {

using nlohmann::json;

namespace {

// Throws on the first key of the object that is not in `known`, taken in the object's own
// iteration order; `where` only prefixes the message so the caller can tell which part of the
// query was wrong.
void rejectUnknownKeys(const json& object, std::initializer_list<std::string_view> known,
                       const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    bool ok = false;
    for (auto k : known) ok = ok || key == k;
    if (!ok) invalidArgument(where + ": unknown key \"" + key + "\"");
  }
}

// A missing field fails both operations. Equal compares the whole value, so a list field passes
// only against an equal list. Array-contains needs a list field with at least one equal element:
// tags ["a","b"] passes a filter on "b", while tags "b" fails it.
bool filterPasses(const Filter& f, const Map& fields) {
  const Value* v = codec::find(fields, f.field);
  if (!v) return false;
  if (f.op == FilterOp::Equal) return sameValue(*v, f.value);
  if (v->kind() != Kind::List) return false;
  for (const Value& e : v->asList())
    if (sameValue(e, f.value)) return true;
  return false;
}

}  // namespace

// Filters appear in the order given, so the same filters listed in another order give another text
// and land in separate groups. Each filter contributes its valueKey rather than the value itself.
// The limit always takes part but limitGiven does not, so an absent limit and an explicit 10000
// give the same text.
std::string Query::canonical() const {
  std::string out;
  for (const Filter& f : filters) {
    out += f.op == FilterOp::Equal ? "eq\x1f" : "ac\x1f";
    out += f.field;
    out += '\x1f';
    out += f.valueKey;
    out += '\x1e';
  }
  if (orderBy) {
    out += orderBy->direction == Direction::Ascending ? "asc\x1f" : "desc\x1f";
    out += orderBy->field;
  }
  out += "\x1e" + std::to_string(limit);
  return out;
}

Query parseQuery(const json& body) {
  if (!body.is_object()) invalidArgument("the query must be a JSON object");
  rejectUnknownKeys(body, {"where", "orderBy", "limit"}, "query");
  Query q;
  if (auto it = body.find("where"); it != body.end()) {
    if (!it->is_array()) invalidArgument("query.where must be an array of filters");
    // Ten filters at most per query, and at most one array-contains among them, checked as each
    // one is read.
    if (it->size() > 10) invalidArgument("query.where holds more than 10 filters");
    int arrayFilters = 0;
    for (const json& jf : *it) {
      if (!jf.is_object()) invalidArgument("a filter must be an object");
      rejectUnknownKeys(jf, {"field", "op", "value"}, "filter");
      auto field = jf.find("field");
      auto op = jf.find("op");
      auto value = jf.find("value");
      if (field == jf.end() || !field->is_string() || !isValidFieldName(field->get<std::string>()))
        invalidArgument("a filter needs a valid \"field\"");
      if (op == jf.end() || !op->is_string()) invalidArgument("a filter needs an \"op\"");
      if (value == jf.end()) invalidArgument("a filter needs a \"value\"");
      Filter f;
      f.field = field->get<std::string>();
      const std::string& opName = op->get_ref<const std::string&>();
      if (opName == "==") {
        f.op = FilterOp::Equal;
      } else if (opName == "array-contains") {
        f.op = FilterOp::ArrayContains;
        if (++arrayFilters > 1) invalidArgument("a query takes at most one array-contains filter");
      } else {
        invalidArgument("unknown filter operation \"" + opName + "\"");
      }
      // valueKey is computed once here so that canonical can build its text without encoding the
      // value again.
      f.value = decodeValue(*value, "filter value");
      f.valueKey = canonicalKey(f.value);
      q.filters.push_back(std::move(f));
    }
  }
  if (auto it = body.find("orderBy"); it != body.end()) {
    if (!it->is_object()) invalidArgument("query.orderBy must be an object");
    rejectUnknownKeys(*it, {"field", "direction"}, "orderBy");
    auto field = it->find("field");
    if (field == it->end() || !field->is_string() || !isValidFieldName(field->get<std::string>()))
      invalidArgument("orderBy needs a valid \"field\"");
    Ordering o;
    o.field = field->get<std::string>();
    // Without a direction the Ordering keeps its Ascending default.
    if (auto dir = it->find("direction"); dir != it->end()) {
      if (*dir == "asc") {
        o.direction = Direction::Ascending;
      } else if (*dir == "desc") {
        o.direction = Direction::Descending;
      } else {
        invalidArgument("orderBy.direction must be \"asc\" or \"desc\"");
      }
    }
    q.orderBy = std::move(o);
  }
  if (auto it = body.find("limit"); it != body.end()) {
    // An absent limit keeps kMaxQueryLimit with limitGiven false, so callers can tell a default
    // limit from an explicit one; a given limit must lie from 1 to kMaxQueryLimit.
    if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > kMaxQueryLimit)
      invalidArgument("query.limit must be an integer from 1 to 10000");
    q.limit = static_cast<int>(it->get<int64_t>());
    q.limitGiven = true;
  }
  return q;
}

json encodeDocument(const Document& doc) {
  return json{{"id", doc.id},
              {"fields", codec::fieldsToJson(doc.fields)},
              {"createTime", codec::formatTimestampText(doc.createTime)},
              {"updateTime", codec::formatTimestampText(doc.updateTime)}};
}

// With no filters and no ordering every document matches; with an ordering, a document lacking
// that field is left out even when every filter passes.
bool matchesQuery(const Query& query, const Map& fields) {
  for (const Filter& f : query.filters)
    if (!filterPasses(f, fields)) return false;
  return !query.orderBy || codec::find(fields, query.orderBy->field) != nullptr;
}

// When either document lacks the ordering field, or the two values compare equal, the ids decide,
// and always ascending whatever the direction: two documents both with score 3 and ids "a" and "b"
// put "a" first. Distinct ids therefore give one fixed order.
bool sortsBefore(const Query& query, const Document& a, const Document& b) {
  if (query.orderBy) {
    const Value* x = codec::find(a.fields, query.orderBy->field);
    const Value* y = codec::find(b.fields, query.orderBy->field);
    if (x && y) {
      auto c = compareValues(*x, *y);
      if (c != 0) return query.orderBy->direction == Direction::Ascending ? c < 0 : c > 0;
    }
  }
  return a.id < b.id;
}

}  // namespace tovela::backend
