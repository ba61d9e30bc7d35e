// Finders: descriptions of views to look for in the element tree of a ViewTester.
//
//   find::text("Sign in")          views whose text is exactly "Sign in" (RawText and other
//                                  text-bearing views, see View::findableText)
//   find::textContaining("Joined")
//   find::byType<LoginPage>()      views of exactly that type
//   find::byKey(Key("join-code"))
//   find::descendant(find::byType<AppCard>(), find::text("Join"))
//
// A finder matches elements in tree order (depth first, parents before children).
#pragma once

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "tovela/ui/element.h"

namespace tovela::testing {

class Finder {
 public:
  using Predicate = std::function<bool(const ui::Element&)>;

  Finder(std::string description, Predicate predicate)
      : description_(std::move(description)), predicate_(std::move(predicate)) {}

  const std::string& description() const { return description_; }
  bool matches(const ui::Element& element) const { return predicate_(element); }
  // All matching elements below `root` (and `root` itself), in tree order.
  std::vector<ui::Element*> evaluate(ui::Element* root) const;

 private:
  std::string description_;
  Predicate predicate_;
};

namespace find {

Finder text(std::string text);
Finder textContaining(std::string part);
Finder byKey(ui::Key key);
Finder byTypeId(const std::type_info& type, std::string name);
template <class V>
Finder byType() {
  return byTypeId(typeid(V), typeid(V).name());
}
// Elements matching `matching` that lie below an element matching `of`.
Finder descendant(Finder of, Finder matching);

}  // namespace find

}  // namespace tovela::testing
