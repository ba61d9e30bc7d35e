/*
 * Tests the method envelopes carried over the binary codec. Calls and replies must survive
 * encoding, a failure reply must keep its code, message and details, and the wrong accessor must
 * throw TypeError. Values whose shape is not an envelope, and bytes the codec itself rejects, must
 * both throw DecodeError.
 */
#include "tovela/codec/method.h"

#include <gtest/gtest.h>

namespace tovela::codec {
namespace {

TEST(MethodEnvelope, CallRoundTrips) {
  MethodCall call{"signIn", Map{{"email", "a@b.com"}, {"password", "pw"}}};
  EXPECT_EQ(decodeMethodCall(encodeMethodCall(call)), call);
  // A call whose arguments are null must round-trip as well.
  MethodCall bare{"signOut", Value()};
  EXPECT_EQ(decodeMethodCall(encodeMethodCall(bare)), bare);
}

TEST(MethodEnvelope, RepliesRoundTrip) {
  const MethodReply replies[] = {
      MethodReply::success(),
      MethodReply::success(List{1, "a"}),
      MethodReply::failure("not-found", "No such family"),
      MethodReply::failure("invalid", "Bad input", Map{{"field", "email"}}),
  };
  for (const MethodReply& reply : replies) {
    MethodReply decoded = decodeMethodReply(encodeMethodReply(reply));
    EXPECT_EQ(decoded, reply);
  }
  MethodReply failure = decodeMethodReply(encodeMethodReply(replies[3]));
  ASSERT_FALSE(failure.isSuccess());
  EXPECT_EQ(failure.error().code, "invalid");
  EXPECT_EQ(failure.error().details.find("field")->asString(), "email");
  // value() on a failure and error() on a success both throw TypeError rather than returning a
  // default.
  EXPECT_THROW(failure.value(), TypeError);
  EXPECT_THROW(replies[0].error(), TypeError);
}

TEST(MethodEnvelope, RefusesBytesThatAreNoEnvelope) {
  const Value notCalls[] = {
      Value(1),
      Map{},
      Map{{"method", 1}},
      Map{{"arguments", 1}},
  };
  for (const Value& value : notCalls) {
    EXPECT_THROW(decodeMethodCall(encode(value)), DecodeError);
  }
  // Shapes refused as replies: not a map, neither result nor error, both at once, an error that is
  // not a map, an error without a message, and a code that is not a string.
  const Value notReplies[] = {
      List{},
      Map{},
      Map{{"result", 1}, {"error", Map{}}},
      Map{{"error", "x"}},
      Map{{"error", Map{{"code", "c"}}}},
      Map{{"error", Map{{"code", 1}, {"message", "m"}}}},
  };
  for (const Value& value : notReplies) {
    EXPECT_THROW(decodeMethodReply(encode(value)), DecodeError);
  }
  const std::vector<uint8_t> garbage{0xEE};
  EXPECT_THROW(decodeMethodCall(garbage), DecodeError);
  EXPECT_THROW(decodeMethodReply(garbage), DecodeError);
}

}  // namespace
}  // namespace tovela::codec
