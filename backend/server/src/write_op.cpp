/*
 * Turns a write's JSON body into a WriteOp and applies it to a document's fields. parseWrite
 * checks the body's shape, reads plain fields through decodeFields and each transform with its one
 * operation, and refuses a field named twice across both. applyWrite then sets the plain fields
 * and runs the transforms in their given order against the result. Faults in the body come out as
 * invalid-argument; stored values that a transform cannot work on come out as failed-precondition.
 */
#include "write_op.h"

#include <cstdint>
#include <set>

#include "api_error.h"

namespace tovela::backend {

using nlohmann::json;

WriteOp parseWrite(const json& body) {
  if (!body.is_object()) invalidArgument("the write must be a JSON object");
  WriteOp op;
  // Every field named by `fields` or by a transform; a second naming is refused, so applyWrite
  // never gets a transform and a plain value, or two transforms, on one field.
  std::set<std::string> named;
  // Unknown top-level keys are refused before anything is decoded.
  for (const auto& [key, value] : body.items()) {
    if (key != "fields" && key != "transforms")
      invalidArgument("write: unknown key \"" + key + "\"");
  }
  if (auto it = body.find("fields"); it != body.end()) {
    op.fields = decodeFields(*it, "write.fields");
    for (const auto& [k, v] : op.fields) named.insert(k);
  }
  if (auto it = body.find("transforms"); it != body.end()) {
    if (!it->is_array()) invalidArgument("write.transforms must be an array");
    for (const json& jt : *it) {
      if (!jt.is_object()) invalidArgument("a transform must be an object");
      auto field = jt.find("field");
      if (field == jt.end() || !field->is_string() || !isValidFieldName(field->get<std::string>()))
        invalidArgument("a transform needs a valid \"field\"");
      // `field` plus exactly one more key; when that key is no known operation, the last branch
      // below refuses it.
      if (jt.size() != 2) invalidArgument("a transform holds \"field\" and exactly one operation");
      Transform t;
      t.field = field->get<std::string>();
      if (!named.insert(t.field).second)
        invalidArgument("field \"" + t.field + "\" is named more than once in the write");
      if (auto st = jt.find("serverTimestamp"); st != jt.end()) {
        // Only the JSON literal true is taken; false is refused.
        if (*st != true) invalidArgument("\"serverTimestamp\" takes true");
        t.kind = TransformKind::ServerTimestamp;
      } else if (auto au = jt.find("arrayUnion"); au != jt.end()) {
        if (!au->is_array()) invalidArgument("\"arrayUnion\" takes an array of values");
        t.kind = TransformKind::ArrayUnion;
        for (size_t i = 0; i < au->size(); ++i)
          t.elements.push_back(decodeValue((*au)[i], "arrayUnion[" + std::to_string(i) + "]", 1));
      } else if (auto inc = jt.find("increment"); inc != jt.end()) {
        Value v = decodeValue(*inc, "increment");
        if (v.kind() != Kind::Int) invalidArgument("\"increment\" takes an integer value");
        t.kind = TransformKind::Increment;
        t.amount = v.asInt();
      } else {
        invalidArgument("unknown transform operation");
      }
      op.transforms.push_back(std::move(t));
    }
  }
  return op;
}

// Changes land in `fields` as they are made, so when a transform throws, the plain fields and
// earlier transforms are already in it.
void applyWrite(const WriteOp& op, Timestamp now, Map& fields) {
  // Plain values go in first; a transform's field is never among them, so each transform sees the
  // stored value or nothing.
  for (const auto& [k, v] : op.fields) fields.insert_or_assign(k, v);
  for (const Transform& t : op.transforms) {
    switch (t.kind) {
      case TransformKind::ServerTimestamp:
        fields.insert_or_assign(t.field, Value(now));
        break;
      case TransformKind::ArrayUnion: {
        const Value* current = codec::find(fields, t.field);
        // A missing field starts as an empty list; a stored value of any other kind is refused.
        if (current && current->kind() != Kind::List)
          throw ApiError(ErrorCode::FailedPrecondition,
                         "arrayUnion: field \"" + t.field + "\" is not an array");
        List result = current ? current->asList() : List{};
        std::set<std::string> present;
        // Existing elements stay as they are, repeats included; a new element is appended only
        // when its canonical key is not yet present, which also drops repeats within the
        // transform. Stored [1, 2] with union [2, 3, 3] gives [1, 2, 3].
        for (const Value& e : result) present.insert(canonicalKey(e));
        for (const Value& e : t.elements)
          if (present.insert(canonicalKey(e)).second) result.push_back(e);
        fields.insert_or_assign(t.field, Value(std::move(result)));
        break;
      }
      case TransformKind::Increment: {
        const Value* current = codec::find(fields, t.field);
        // A missing field counts as 0.
        int64_t base = 0;
        if (current) {
          if (current->kind() != Kind::Int)
            throw ApiError(ErrorCode::FailedPrecondition,
                           "increment: field \"" + t.field + "\" is not an integer");
          base = current->asInt();
        }
        // Checked before adding so that the sum itself never overflows: base INT64_MAX - 1 with
        // amount 2 is refused, since INT64_MAX - 2 < base.
        if ((t.amount > 0 && base > INT64_MAX - t.amount) ||
            (t.amount < 0 && base < INT64_MIN - t.amount))
          throw ApiError(ErrorCode::FailedPrecondition,
                         "increment: field \"" + t.field + "\" would overflow");
        fields.insert_or_assign(t.field, Value(base + t.amount));
        break;
      }
    }
  }
}

}  // namespace tovela::backend
