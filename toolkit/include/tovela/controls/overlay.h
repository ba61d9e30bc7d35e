// OverlayHost: views drawn above the whole app shell, placed in window coordinates, that
// never take pointer input (tooltips, the debug banner).
//
// The app shell provides one; controls find it with OverlayHost::of. Entries are drawn in the
// order inserted. UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "tovela/ui/render_object_view.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

class OverlayHost {
 public:
  using EntryId = std::uint64_t;

  virtual ~OverlayHost() = default;
  // `view` is a child of a full-window stack (usually a Positioned).
  virtual EntryId insert(ui::AnyView view) = 0;
  virtual void remove(EntryId id) = 0;

  // The host above `context`, or null outside an app shell.
  static OverlayHost* of(const ui::BuildContext& context);
};

struct IgnorePointerProps {
  ui::AnyView child{};
  std::optional<ui::Key> key{};
};

// Paints its child but lets every pointer pass through to what lies beneath.
class IgnorePointer : public ui::SingleChildRenderObjectView {
 public:
  explicit IgnorePointer(IgnorePointerProps props);
  explicit IgnorePointer(ui::AnyView child) : IgnorePointer(IgnorePointerProps{std::move(child)}) {}
  std::unique_ptr<ui::RenderBox> createRenderBox(ui::BuildContext& context) const override;
};

}  // namespace tovela::controls
