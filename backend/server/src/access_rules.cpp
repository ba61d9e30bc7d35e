/*
 * Enforces the rules for the families collection: each check returns normally when the action is
 * allowed and otherwise throws ApiError(PermissionDenied) through deny(). checkRead sorts a query
 * into a member listing or an invite-code look-up. checkAdd holds a new family to one exact shape
 * owned by the caller. checkUpdate allows only a join, which is a union of the caller's own id
 * into members plus an increment of memberCount by one. checkUpdateAgainstStored then refuses that
 * join when the stored family already holds the caller or is full. No state is kept between calls.
 */
#include "access_rules.h"

#include <algorithm>

#include "api_error.h"

namespace tovela::backend {

namespace {

constexpr const char* kFamilies = "families";

[[noreturn]] void deny(const std::string& what) {
  throw ApiError(ErrorCode::PermissionDenied, what);
}

void requireFamilies(const std::string& collection, const char* action) {
  if (collection != kFamilies)
    deny(std::string(action) + " in collection \"" + collection + "\" is not allowed");
}

// A value that is not a string never matches, even when its text would equal uid.
bool isOwnIdText(const Value& v, const std::string& uid) {
  return v.kind() == Kind::String && v.asString() == uid;
}

}  // namespace

bool isInviteCode(const std::string& text) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  if (text.size() != 10 || text.compare(0, 4, "TVL-") != 0) return false;
  for (size_t i = 4; i < text.size(); ++i)
    if (kAlphabet.find(text[i]) == std::string_view::npos) return false;
  return true;
}

AllowedRead checkRead(const std::string& collection, const Query& query, QueryKind kind,
                      const std::string& uid) {
  requireFamilies(collection, "reading");
  // Zero filters, or a second filter, are refused before the filter itself is looked at.
  if (query.filters.size() != 1)
    deny("families may only be read by one filter on \"members\" or \"inviteCode\"");
  const Filter& f = query.filters.front();
  if (f.field == "members" && f.op == FilterOp::ArrayContains) {
    if (!isOwnIdText(f.value, uid))
      deny("families may only be listed for the signed-in person's own id");
    return AllowedRead::MemberList;
  }
  if (f.field == "inviteCode" && f.op == FilterOp::Equal) {
    if (kind == QueryKind::Live) deny("invite-code look-ups cannot be live queries");
    if (f.value.kind() != Kind::String) deny("an invite-code look-up takes a text value");
    // limitGiven must be set and the limit must be exactly 1, so an omitted limit or a limit of 2
    // is refused.
    if (query.orderBy || !query.limitGiven || query.limit != 1)
      deny("an invite-code look-up takes limit 1 and no ordering");
    return AllowedRead::InviteCodeLookup;
  }
  deny("families may only be read by \"members\" array-contains or \"inviteCode\" ==");
}

void checkAdd(const std::string& collection, const WriteOp& op, const std::string& uid) {
  requireFamilies(collection, "adding documents");
  static const std::vector<std::string> kFields = {"inviteCode", "memberCount", "members", "name",
                                                   "ownerId"};
  // The field names must match kFields one for one, in this order, with none missing or extra, so
  // each field looked up below is present.
  if (!std::ranges::equal(op.fields, kFields, {}, [](const auto& field) { return field.first; }))
    deny("a new family takes exactly the fields name, ownerId, members, memberCount, inviteCode");
  const Value& name = *codec::find(op.fields, "name");
  // The bound counts bytes, not characters: a name of exactly 1024 bytes passes.
  if (name.kind() != Kind::String || name.asString().size() > kMaxFamilyNameBytes)
    deny("a new family's \"name\" must be text of at most " + std::to_string(kMaxFamilyNameBytes) +
         " bytes");
  if (!isOwnIdText(*codec::find(op.fields, "ownerId"), uid))
    deny("a new family's \"ownerId\" must be the signed-in person's id");
  const Value& members = *codec::find(op.fields, "members");
  if (members.kind() != Kind::List || members.asList().size() != 1 ||
      !isOwnIdText(members.asList()[0], uid))
    deny("a new family's \"members\" must hold exactly the signed-in person's id");
  const Value& count = *codec::find(op.fields, "memberCount");
  // Only an Int holding 1 passes; a value of any other kind is refused even if it reads as 1.
  if (count.kind() != Kind::Int || count.asInt() != 1)
    deny("a new family's \"memberCount\" must be the integer 1");
  const Value& code = *codec::find(op.fields, "inviteCode");
  if (code.kind() != Kind::String || !isInviteCode(code.asString()))
    deny("a new family's \"inviteCode\" must be TVL- and six code characters");
  if (op.transforms.size() != 1 || op.transforms[0].field != "createdAt" ||
      op.transforms[0].kind != TransformKind::ServerTimestamp)
    deny("a new family's \"createdAt\" must be the server's time, and nothing else is transformed");
}

void checkUpdate(const std::string& collection, const WriteOp& op, const std::string& uid) {
  requireFamilies(collection, "updating documents");
  const char* kOnlyJoin =
      "a family may only be updated by adding one's own id to \"members\" and raising "
      "\"memberCount\" by 1";
  if (!op.fields.empty() || op.transforms.size() != 2) deny(kOnlyJoin);
  const Transform* union_ = nullptr;
  const Transform* increment = nullptr;
  for (const Transform& t : op.transforms) {
    if (t.field == "members" && t.kind == TransformKind::ArrayUnion) union_ = &t;
    if (t.field == "memberCount" && t.kind == TransformKind::Increment) increment = &t;
  }
  // Two transforms on one field, such as two unions into members, leave `increment` null and are
  // refused here.
  if (!union_ || !increment) deny(kOnlyJoin);
  if (union_->elements.size() != 1 || !isOwnIdText(union_->elements[0], uid))
    deny("a join may only add the signed-in person's own id to \"members\"");
  if (increment->amount != 1) deny("a join must raise \"memberCount\" by exactly 1");
}

void checkUpdateAgainstStored(const Map& stored, const std::string& uid) {
  const Value* members = codec::find(stored, "members");
  if (!members) return;
  if (members->kind() != Kind::List) deny("the family's \"members\" is not an array");
  for (const Value& m : members->asList())
    if (isOwnIdText(m, uid)) deny("the signed-in person is already in this family's \"members\"");
  // The count is taken before the join adds the caller, so a family of 999 members may still take
  // its 1000th.
  if (members->asList().size() >= kMaxFamilyMembers)
    deny("the family has the most members a family may have (" + std::to_string(kMaxFamilyMembers) +
         ")");
}

}  // namespace tovela::backend
