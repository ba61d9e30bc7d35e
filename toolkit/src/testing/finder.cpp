/*
 * Builds finders, which pair a predicate over elements with a description used in messages, and
 * evaluates them over an element tree. evaluate walks depth first from the root and collects every
 * matching element, including the root and elements nested inside other matches. descendant
 * combines two finders: it tests the element, then walks its parent chain for the outer finder.
 */
#include "tovela/testing/finder.h"

namespace tovela::testing {

namespace {

void collect(ui::Element& element, const Finder& finder, std::vector<ui::Element*>& out) {
  // The parent is recorded before its children, so the results come in pre-order.
  if (finder.matches(element)) out.push_back(&element);
  element.visitChildren([&](ui::Element& child) { collect(child, finder, out); });
}

bool hasAncestorMatching(const ui::Element& element, const Finder& finder) {
  // The walk starts at the parent, so an element never counts as its own ancestor.
  for (const ui::Element* e = element.parent(); e; e = e->parent()) {
    if (finder.matches(*e)) return true;
  }
  return false;
}

}  // namespace

std::vector<ui::Element*> Finder::evaluate(ui::Element* root) const {
  std::vector<ui::Element*> out;
  // A null root yields no matches.
  if (root) collect(*root, *this, out);
  return out;
}

namespace find {

Finder text(std::string text) {
  std::string description = "text \"" + text + "\"";
  return Finder(std::move(description), [text = std::move(text)](const ui::Element& e) {
    const std::string* own = e.view().findableText();
    // A view with no findable text never matches. The comparison is exact.
    return own && *own == text;
  });
}

Finder textContaining(std::string part) {
  std::string description = "text containing \"" + part + "\"";
  return Finder(std::move(description), [part = std::move(part)](const ui::Element& e) {
    const std::string* own = e.view().findableText();
    // An empty part matches every view that has findable text.
    return own && own->find(part) != std::string::npos;
  });
}

Finder byKey(ui::Key key) {
  std::string description = "key \"" + key.value() + "\"";
  return Finder(std::move(description),
                [key = std::move(key)](const ui::Element& e) { return e.view().key() == key; });
}

Finder byTypeId(const std::type_info& type, std::string name) {
  // The dynamic type must equal the given type exactly, so subclasses do not match. The name is
  // used only in the description.
  return Finder("type " + name, [&type](const ui::Element& e) { return typeid(e.view()) == type; });
}

Finder descendant(Finder of, Finder matching) {
  std::string description = matching.description() + " inside " + of.description();
  return Finder(std::move(description),
                [of = std::move(of), matching = std::move(matching)](const ui::Element& e) {
                  return matching.matches(e) && hasAncestorMatching(e, of);
                });
}

}  // namespace find

}  // namespace tovela::testing
