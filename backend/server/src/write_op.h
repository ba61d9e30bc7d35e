// Writes to one document: plain field values plus transforms (server time, array
// union, integer increment). Parsing from the wire form and applying to stored fields.
// Plain values; no shared state.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "value.h"

namespace tovela::backend {

enum class TransformKind { ServerTimestamp, ArrayUnion, Increment };

struct Transform {
  std::string field;
  TransformKind kind = TransformKind::ServerTimestamp;
  List elements;       // ArrayUnion
  int64_t amount = 0;  // Increment
};

struct WriteOp {
  Map fields;
  std::vector<Transform> transforms;
};

WriteOp parseWrite(const nlohmann::json& body);

// Sets the plain fields and applies the transforms in order; `now` is the commit time.
// Throws ApiError(failed-precondition) when a transform does not fit the stored value.
void applyWrite(const WriteOp& op, Timestamp now, Map& fields);

}  // namespace tovela::backend
