// Who may do what with documents. Everything is refused unless a rule allows it;
// only the "families" collection has rules. Refusals throw ApiError(permission-denied)
// with a message that says what was refused. Stateless; safe from any thread.
#pragma once

#include <string>

#include "query.h"
#include "write_op.h"

namespace tovela::backend {

enum class QueryKind { OneTime, Live };
// Which allowed read a query is; invite-code look-ups are throttled by the caller.
enum class AllowedRead { MemberList, InviteCodeLookup };

AllowedRead checkRead(const std::string& collection, const Query& query, QueryKind kind,
                      const std::string& uid);
void checkAdd(const std::string& collection, const WriteOp& op, const std::string& uid);
// The parts of an update that do not depend on the stored document.
void checkUpdate(const std::string& collection, const WriteOp& op, const std::string& uid);
// The part that does; called inside the write's transaction with the stored fields.
void checkUpdateAgainstStored(const Map& stored, const std::string& uid);

bool isInviteCode(const std::string& text);

// A family record stays the size a family needs: its name and its members are bounded.
constexpr size_t kMaxFamilyNameBytes = 1024;
constexpr size_t kMaxFamilyMembers = 1000;

}  // namespace tovela::backend
