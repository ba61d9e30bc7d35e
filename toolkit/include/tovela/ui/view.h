// Views: immutable descriptions of a piece of interface, and the states of stateful views.
//
// A view is a value made anew by every build; the toolkit keeps one element per place in the
// tree (see element.h) and reconciles each new description with it:
// - a new view of the same type, and the same key when keys are given, at the same place keeps
//   the element (and a stateful view's state) and is handed to it as its new description;
// - any other view replaces it: the old subtree leaves the tree, its states are disposed
//   deepest first, and a fresh subtree is made for the new view.
//
// States: `initState` runs once, before the first build; `didUpdateView` after a new
// description took the state's place; `build` whenever the state is dirty; `dispose` once, when
// the state leaves the tree. `setState(change)` runs `change` at once and schedules exactly one
// rebuild for the next frame, never inside the call; calls before that frame coalesce.
//
// Thread: the UI thread only. Programming errors (setState on a state that was disposed or
// never mounted, setState during the state's own build, a lookup through a context whose place
// is gone) throw std::logic_error with a message naming the mistake; the toolkit never catches
// them for you.
//
// Lifetime: the toolkit owns states through shared pointers. An async operation of a state that
// may outlive its place in the tree holds `keepAlive()` across its waits, so that reading
// `mounted()` afterwards is safe; a BuildContext is a small handle that may be copied and kept,
// and answers `mounted()` for as long as anyone holds it.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace tovela::ui {

class Element;
class RenderBox;
class ViewBinding;
class View;

// Identity of a view among its siblings, kept across rebuilds.
class Key {
 public:
  explicit Key(std::string value) : value_(std::move(value)) {}
  static Key of(int64_t value) { return Key(std::to_string(value)); }
  const std::string& value() const { return value_; }
  friend bool operator==(const Key&, const Key&) = default;

 private:
  std::string value_{};
};

// A shared, immutable handle to a view of any type. Any view value converts to it implicitly,
// which lets descriptions nest: `Column({.children = {RawText(...), Padding(...)}})`.
class AnyView {
 public:
  AnyView() = default;
  AnyView(std::nullptr_t) {}
  template <class V>
  requires(std::derived_from<std::remove_cvref_t<V>, View> &&
           !std::is_same_v<std::remove_cvref_t<V>, AnyView>) AnyView(V&& view)
      : view_(std::make_shared<const std::remove_cvref_t<V>>(std::forward<V>(view))) {}
  template <class V>
  requires std::derived_from<V, View> AnyView(std::shared_ptr<const V> view)
      : view_(std::move(view)) {}

  const View* get() const { return view_.get(); }
  const View& operator*() const { return *view_; }
  const View* operator->() const { return view_.get(); }
  explicit operator bool() const { return view_ != nullptr; }
  bool isSameInstance(const AnyView& other) const { return view_ == other.view_; }
  std::type_index type() const;

 private:
  std::shared_ptr<const View> view_{};
};

namespace detail {
// Shared between an element and every copy of its context; cleared when the element leaves.
struct ElementAnchor {
  Element* element = nullptr;
};
}  // namespace detail

// A place in the view tree, through which a view or an operation finds what is provided above
// it (inherited views) and tells whether that place is still in the tree.
class BuildContext {
 public:
  BuildContext() = default;  // a context of no place: never mounted
  bool mounted() const { return anchor_ && anchor_->element != nullptr; }

  // The nearest enclosing inherited view of type T, or null. The calling place becomes a
  // dependent: it rebuilds when that view is replaced by one whose updateShouldNotify is true.
  template <class T>
  const T* dependOn() const {
    return static_cast<const T*>(dependOnInherited(typeid(T)));
  }
  // Like dependOn, without becoming a dependent (for operations that read a service once).
  template <class T>
  const T* find() const {
    return static_cast<const T*>(findInherited(typeid(T)));
  }

  Element& element() const;  // throws std::logic_error once the place is gone
  ViewBinding& binding() const;
  // The render box at this place (or the nearest below it); null before the first layout.
  RenderBox* findRenderBox() const;

 private:
  friend class Element;
  explicit BuildContext(std::shared_ptr<detail::ElementAnchor> anchor)
      : anchor_(std::move(anchor)) {}
  const View* dependOnInherited(std::type_index type) const;
  const View* findInherited(std::type_index type) const;

  std::shared_ptr<detail::ElementAnchor> anchor_{};
};

class View {
 public:
  virtual ~View() = default;
  const std::optional<Key>& key() const { return key_; }

  // Made by the three families below and by render views; app views never override it.
  virtual std::unique_ptr<Element> createElement() const = 0;
  // The text a text finder matches (testing/finder.h); text-bearing leaf views return theirs.
  virtual const std::string* findableText() const { return nullptr; }

 protected:
  View() = default;
  explicit View(std::optional<Key> key) : key_(std::move(key)) {}
  View(const View&) = default;
  View(View&&) = default;
  View& operator=(const View&) = delete;

 private:
  std::optional<Key> key_{};
};

// A view that builds from its own values and its context only.
class StatelessView : public View {
 public:
  virtual AnyView build(BuildContext& context) const = 0;
  std::unique_ptr<Element> createElement() const final;

 protected:
  using View::View;
};

class StateBase;

// A view whose place in the tree holds a state made by `createState`.
class StatefulView : public View {
 public:
  virtual std::shared_ptr<StateBase> createState() const = 0;
  std::unique_ptr<Element> createElement() const final;

 protected:
  using View::View;
};

enum class StateLifecycle { Created, Mounted, Disposed };

class StateBase : public std::enable_shared_from_this<StateBase> {
 public:
  virtual ~StateBase() = default;
  StateBase(const StateBase&) = delete;
  StateBase& operator=(const StateBase&) = delete;

  virtual void initState() {}
  virtual AnyView build(BuildContext& context) = 0;
  virtual void dispose() {}

  bool mounted() const { return lifecycle_ == StateLifecycle::Mounted; }
  StateLifecycle lifecycle() const { return lifecycle_; }
  BuildContext& context();  // throws std::logic_error before the state was mounted

  // Applies `change` now and schedules one rebuild of this state for the next frame.
  template <class F>
  void setState(F&& change) {
    checkCanSetState();
    std::forward<F>(change)();
    markNeedsBuild();
  }
  // Keeps this state object alive (not mounted) while the holder runs, e.g. across an await.
  std::shared_ptr<StateBase> keepAlive() { return shared_from_this(); }

 protected:
  StateBase() = default;
  const View& untypedView() const { return *view_; }

 private:
  friend class StatefulElement;
  virtual void didUpdateUntypedView(const View& oldView) = 0;
  void checkCanSetState() const;
  void markNeedsBuild();

  Element* element_ = nullptr;
  std::optional<BuildContext> context_{};
  AnyView view_{};
  StateLifecycle lifecycle_ = StateLifecycle::Created;
};

// The state of a stateful view of type V: `view()` is its current description.
template <class V>
class State : public StateBase {
 public:
  const V& view() const { return static_cast<const V&>(untypedView()); }
  virtual void didUpdateView(const V& /*oldView*/) {}

 private:
  void didUpdateUntypedView(const View& oldView) final {
    didUpdateView(static_cast<const V&>(oldView));
  }
};

// Data provided to everything below it, found with BuildContext::dependOn<T>().
class InheritedView : public View {
 public:
  const AnyView& child() const { return child_; }
  // Whether dependents must rebuild when this view replaces `oldView` (of the same type).
  virtual bool updateShouldNotify(const InheritedView& oldView) const = 0;
  std::unique_ptr<Element> createElement() const final;

 protected:
  explicit InheritedView(AnyView child, std::optional<Key> key = std::nullopt)
      : View(std::move(key)), child_(std::move(child)) {}

 private:
  AnyView child_{};
};

inline std::type_index AnyView::type() const {
  return typeid(*view_);
}

}  // namespace tovela::ui
