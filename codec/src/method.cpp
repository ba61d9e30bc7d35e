/*
 * Maps MethodCall and MethodReply to and from encoded Maps. A call is {"method", "arguments"}, a
 * success reply is {"result"}, and an error reply is {"error": {"code", "message", "details"}}.
 * Decoding first requires the whole input to be a map, then checks each required key's kind
 * through field(), which throws DecodeError naming the envelope. Optional parts stay null when
 * absent, and keys not read here are ignored.
 */
#include "tovela/codec/method.h"

namespace tovela::codec {
namespace {

// Returns a reference into `map`, valid only while that Value lives. A key of the wrong kind is
// reported the same way as a missing key.
const Value& field(const Value& map, std::string_view key, Kind kind, const char* what) {
  const Value* item = map.find(key);
  if (!item || item->kind() != kind) {
    throw DecodeError(std::string(what) + ": missing or mistyped \"" + std::string(key) + "\"");
  }
  return *item;
}

// decode() already throws for malformed bytes; this adds the check that the top level is a map.
Value decodeMap(std::span<const uint8_t> bytes, const char* what) {
  Value value = decode(bytes);
  if (value.kind() != Kind::Map) throw DecodeError(std::string(what) + " is not a map");
  return value;
}

}  // namespace

MethodReply MethodReply::success(Value value) {
  return MethodReply(std::move(value));
}

MethodReply MethodReply::failure(std::string code, std::string message, Value details) {
  return MethodReply(MethodError{std::move(code), std::move(message), std::move(details)});
}

MethodReply MethodReply::failure(MethodError error) {
  return MethodReply(std::move(error));
}

// The message names the error's code, so a caller that assumed success can see which error it got.
const Value& MethodReply::value() const {
  if (!isSuccess())
    throw TypeError("the reply is an error: " + std::get<MethodError>(result_).code);
  return std::get<Value>(result_);
}

const MethodError& MethodReply::error() const {
  if (isSuccess()) throw TypeError("the reply is a success");
  return std::get<MethodError>(result_);
}

std::vector<uint8_t> encodeMethodCall(const MethodCall& call) {
  return encode(Map{{"method", call.method}, {"arguments", call.arguments}});
}

MethodCall decodeMethodCall(std::span<const uint8_t> bytes) {
  const char* what = "method call";
  Value map = decodeMap(bytes, what);
  MethodCall call;
  call.method = field(map, "method", Kind::String, what).asString();
  // A call without "arguments" decodes with null arguments, the same as a call that sent null.
  if (const Value* arguments = map.find("arguments")) call.arguments = *arguments;
  return call;
}

std::vector<uint8_t> encodeMethodReply(const MethodReply& reply) {
  // On the error path below, "details" is always written, as null when there are none.
  if (reply.isSuccess()) return encode(Map{{"result", reply.value()}});
  const MethodError& error = reply.error();
  return encode(
      Map{{"error",
           Map{{"code", error.code}, {"message", error.message}, {"details", error.details}}}});
}

MethodReply decodeMethodReply(std::span<const uint8_t> bytes) {
  const char* what = "method reply";
  Value map = decodeMap(bytes, what);
  const Value* result = map.find("result");
  const Value* error = map.find("error");
  // The comparison is true exactly when both keys are present or neither is, and both cases are
  // refused.
  if ((result != nullptr) == (error != nullptr)) {
    throw DecodeError("method reply: needs exactly one of \"result\" and \"error\"");
  }
  // A result of any kind is accepted, null included.
  if (result) return MethodReply::success(*result);
  if (error->kind() != Kind::Map) throw DecodeError("method reply: \"error\" is not a map");
  MethodError decoded;
  decoded.code = field(*error, "code", Kind::String, what).asString();
  decoded.message = field(*error, "message", Kind::String, what).asString();
  // Missing details stay null, matching a reply that was encoded without details.
  if (const Value* details = error->find("details")) decoded.details = *details;
  return MethodReply::failure(std::move(decoded));
}

}  // namespace tovela::codec
