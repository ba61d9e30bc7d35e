// The JSON bodies of the family requests that tests and benchmarks send to the
// service (backend/server/PROTOCOL.md): the app's two queries, a new family and a
// join. Pure functions; any thread may call.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tovela::backend_testing {

// The typed value {"text": text}.
nlohmann::json textValue(const std::string& text);

// The families whose members hold `uid`, newest first.
nlohmann::json membersQuery(const std::string& uid);
// The one family with an invite code.
nlohmann::json inviteQuery(const std::string& code);

// A family of one member, `uid`, as the rules let that person add it.
nlohmann::json newFamily(const std::string& uid, const std::string& name, const std::string& code);
// `uid` joins a family: added to its members, its member count one up.
nlohmann::json joinWrite(const std::string& uid);

}  // namespace tovela::backend_testing
