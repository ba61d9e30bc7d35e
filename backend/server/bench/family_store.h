// Families written straight into a store, many to a transaction, as a long-used data
// folder would hold them; much faster than adding them through the service.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "crypto.h"
#include "store.h"

namespace tovela::backend::bench {

struct FamilyFields {
  std::string name;
  std::vector<std::string> members;  // the first is the owner
  std::string inviteCode;
};

inline void storeFamilies(Store& store, const std::string& scope, int count,
                          const std::function<FamilyFields(int)>& familyOf) {
  constexpr int kPerWrite = 10000;
  for (int first = 0; first < count; first += kPerWrite) {
    store.write([&](WriteTxn& txn) {
      for (int i = first; i < std::min(count, first + kPerWrite); ++i) {
        FamilyFields f = familyOf(i);
        List members;
        for (const std::string& m : f.members) members.push_back(Value(m));
        Document doc;
        doc.id = randomAlphanumeric(20);
        doc.createTime = doc.updateTime = txn.now();
        const auto count = static_cast<int64_t>(f.members.size());
        doc.fields = {{"name", Value(std::move(f.name))},
                      {"ownerId", Value(f.members.front())},
                      {"members", Value(std::move(members))},
                      {"memberCount", Value(count)},
                      {"inviteCode", Value(std::move(f.inviteCode))},
                      {"createdAt", Value(txn.now())}};
        txn.putDocument(scope, std::move(doc), nullptr);
      }
    });
  }
}

}  // namespace tovela::backend::bench
