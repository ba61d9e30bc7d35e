// The method-call envelope used on channels: a call names a method and carries its
// arguments; the reply is either a success with a value or an error with a code, a
// message and optional details. Both travel as encoded Values, so any side that has
// the codec can read them.
//
// Pure data and functions: safe on any thread. The decode functions throw
// DecodeError when the bytes are no valid envelope.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tovela/codec/codec.h"
#include "tovela/codec/value.h"

namespace tovela::codec {

struct MethodCall {
  std::string method;
  Value arguments;
  friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

struct MethodError {
  std::string code;
  std::string message;
  Value details;  // null when there are none
  friend bool operator==(const MethodError&, const MethodError&) = default;
};

class MethodReply {
 public:
  static MethodReply success(Value value = {});
  static MethodReply failure(std::string code, std::string message, Value details = {});
  static MethodReply failure(MethodError error);

  bool isSuccess() const { return std::holds_alternative<Value>(result_); }
  // The value of a success; throws TypeError for an error reply.
  const Value& value() const;
  // The error of a failure; throws TypeError for a success reply.
  const MethodError& error() const;

  friend bool operator==(const MethodReply&, const MethodReply&) = default;

 private:
  explicit MethodReply(std::variant<Value, MethodError> result) : result_(std::move(result)) {}
  std::variant<Value, MethodError> result_;
};

std::vector<uint8_t> encodeMethodCall(const MethodCall& call);
MethodCall decodeMethodCall(std::span<const uint8_t> bytes);

std::vector<uint8_t> encodeMethodReply(const MethodReply& reply);
MethodReply decodeMethodReply(std::span<const uint8_t> bytes);

}  // namespace tovela::codec
