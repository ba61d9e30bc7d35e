/*
 * Each function builds a new json from nested initializer lists and keeps no state. Every string
 * it sends goes through textValue as a {"text": ...} object, and integers are sent as decimal
 * strings inside {"integer": ...}.
 */
#include "tovela/backend_testing/request_bodies.h"

namespace tovela::backend_testing {

using nlohmann::json;

json textValue(const std::string& text) {
  return {{"text", text}};
}

json membersQuery(const std::string& uid) {
  // Three braces make "where" an array holding one condition object. The families come back
  // ordered by createdAt, newest first.
  return {{"where", {{{"field", "members"}, {"op", "array-contains"}, {"value", textValue(uid)}}}},
          {"orderBy", {{"field", "createdAt"}, {"direction", "desc"}}}};
}

json inviteQuery(const std::string& code) {
  return {{"where", {{{"field", "inviteCode"}, {"op", "=="}, {"value", textValue(code)}}}},
          {"limit", 1}};
}

json newFamily(const std::string& uid, const std::string& name, const std::string& code) {
  // "members" is an array that starts with the owner alone, so memberCount starts at "1" to match
  // it.
  return {{"fields",
           {{"name", textValue(name)},
            {"ownerId", textValue(uid)},
            {"members", {{"array", {textValue(uid)}}}},
            {"memberCount", {{"integer", "1"}}},
            {"inviteCode", textValue(code)}}},
          {"transforms", {{{"field", "createdAt"}, {"serverTimestamp", true}}}}};
}

json joinWrite(const std::string& uid) {
  // The body has transforms only and no fields. arrayUnion adds the uid to members, and increment
  // raises memberCount by one.
  return {{"transforms",
           {{{"field", "members"}, {"arrayUnion", {textValue(uid)}}},
            {{"field", "memberCount"}, {"increment", {{"integer", "1"}}}}}}};
}

}  // namespace tovela::backend_testing
