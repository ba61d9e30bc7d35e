// Input views: raw pointer listening, taps, hover, and keyboard focus.
//
// Handlers run on the UI thread inside the binding's event dispatch, never during a build;
// they may call setState, which rebuilds at the next frame.
#pragma once

#include <functional>
#include <optional>

#include "tovela/ui/focus.h"
#include "tovela/ui/input_events.h"
#include "tovela/ui/render_object_view.h"
#include "tovela/ui/view.h"

namespace tovela::ui {

enum class HitTestBehavior {
  DeferToChild,  // hit only where a child is hit
  Opaque,        // the whole box is hit, and nothing beneath it in a stack
  Translucent,   // the whole box is hit, and what lies beneath it too
};

// Position relative to the listening box.
using PointerHandler = std::function<void(const PointerEvent&, Offset position)>;

struct PointerListenerProps {
  PointerHandler onDown{};
  PointerHandler onMove{};
  PointerHandler onUp{};
  PointerHandler onCancel{};
  PointerHandler onWheel{};  // a wheel handler stops the wheel from reaching boxes beneath
  HitTestBehavior behavior = HitTestBehavior::DeferToChild;
  AnyView child{};
  std::optional<Key> key{};
};

class PointerListener : public SingleChildRenderObjectView {
 public:
  explicit PointerListener(PointerListenerProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  PointerListenerProps props_{};
};

struct GestureDetectorProps {
  // A tap: the primary button goes down and comes up inside the box, and no scroll area took
  // the pointer in between. onTapDown comes at the down, then onTapUp and onTap at the up, or
  // onTapCancel when the pointer came up outside or was taken.
  std::function<void()> onTap{};
  std::function<void(Offset position)> onTapDown{};
  std::function<void()> onTapUp{};
  std::function<void()> onTapCancel{};
  HitTestBehavior behavior = HitTestBehavior::Opaque;
  AnyView child{};
  std::optional<Key> key{};
};

class GestureDetector : public SingleChildRenderObjectView {
 public:
  explicit GestureDetector(GestureDetectorProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  GestureDetectorProps props_{};
};

struct HoverRegionProps {
  std::function<void()> onEnter{};
  std::function<void()> onExit{};
  std::optional<MouseCursor> cursor{};
  AnyView child{};
  std::optional<Key> key{};
};

// Tells when the pointer enters and leaves its box, and sets the cursor over it.
class HoverRegion : public SingleChildRenderObjectView {
 public:
  explicit HoverRegion(HoverRegionProps props);
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  void updateRenderBox(BuildContext& context, RenderBox& box) const override;

 private:
  HoverRegionProps props_{};
};

struct FocusProps {
  FocusNode* node = nullptr;  // required; owned by the caller's state
  std::function<KeyResult(const KeyEvent&)> onKey{};
  std::function<void(std::string_view text)> onText{};  // composed text input, UTF-8
  std::function<void(bool focused)> onFocusChange{};
  FocusTraversal traversal = FocusTraversal::Include;
  // Set for controls that take text: handed to the platform's text input while focused.
  std::optional<TextInputConfig> textInput{};
  AnyView child{};
  std::optional<Key> key{};
};

// Puts a focus node into the tree at its child's box, with the handlers for what reaches it.
class Focus : public SingleChildRenderObjectView {
 public:
  explicit Focus(FocusProps props);
  const FocusProps& props() const { return props_; }
  std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override;
  std::unique_ptr<Element> createElement() const override;

 private:
  FocusProps props_{};
};

}  // namespace tovela::ui
