/*
 * Builds the app's top-level shell. Localizations, theme and text direction wrap a stack of window
 * layers drawn back to front: home, snack bar, dialogs, overlays and the debug banner. The shell's
 * state implements the snack-bar, dialog and overlay services itself and publishes pointers to
 * them through an inherited scope. Code below reaches them with a find lookup and does not become
 * a dependent. Each service call changes one of the state's lists and asks for a rebuild, which
 * turns the lists into layers at the next frame.
 */
#include "tovela/controls/app_shell.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "tovela/async/event_loop.h"
#include "tovela/controls/decorated_box.h"
#include "tovela/controls/dialog_service.h"
#include "tovela/controls/overlay.h"
#include "tovela/controls/snack_bar_host.h"
#include "tovela/controls/text.h"
#include "tovela/controls/theme_scope.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/input_views.h"
#include "tovela/ui/layout.h"
#include "tovela/ui/view_binding.h"

namespace tovela::controls {
namespace {

// Builds from a context below the views that wrap it.
class ContextBuilder : public ui::StatelessView {
 public:
  // Runs a builder with a context that sits below the views wrapping it, so lookups from that
  // context find the localizations, theme and direction above.
  explicit ContextBuilder(std::function<ui::AnyView(ui::BuildContext&)> build)
      : build_(std::move(build)) {}
  ui::AnyView build(ui::BuildContext& context) const override { return build_(context); }

 private:
  std::function<ui::AnyView(ui::BuildContext&)> build_;
};

// What the shell provides by the context. The services live in the shell's state and keep
// their addresses, so dependents never need to rebuild for them.
class ShellScope : public ui::InheritedView {
 public:
  ShellScope(std::string title, SnackBarHost* snackBars, DialogService* dialogs,
             OverlayHost* overlay, ui::AnyView child)
      : InheritedView(std::move(child)),
        title_(std::move(title)),
        snackBars_(snackBars),
        dialogs_(dialogs),
        overlay_(overlay) {}
  // Only a new title notifies dependents; the service pointers always name the same state object.
  bool updateShouldNotify(const ui::InheritedView& oldView) const override {
    return static_cast<const ShellScope&>(oldView).title_ != title_;
  }

  std::string title_;
  SnackBarHost* snackBars_;
  DialogService* dialogs_;
  OverlayHost* overlay_;
};

// Uses find rather than dependOn, so reaching a service never makes the caller rebuild; throws
// std::logic_error naming the service when no shell is above.
const ShellScope& requireShell(const ui::BuildContext& context, const char* what) {
  const auto* scope = context.find<ShellScope>();
  if (!scope) throw std::logic_error(std::string(what) + " used outside an AppShell");
  return *scope;
}

class IgnorePointerBox final : public ui::RenderBox {
 public:
  // Never reports a hit, so taps pass through this box and its subtree to whatever lies beneath.
  bool hitTest(ui::HitTestResult&, ui::Offset) override { return false; }
};

struct DialogEntry {
  DialogService::DialogId id;
  DialogBuilder builder;
  // Shared so that close can keep the node alive after the entry is erased.
  std::shared_ptr<ui::FocusNode> focus;
};

struct OverlayEntry {
  OverlayHost::EntryId id;
  ui::AnyView view;
};

class AppShellState : public ui::State<AppShell>,
                      private SnackBarHost,
                      private DialogService,
                      private OverlayHost {
 public:
  void initState() override {
    // The queue's callback requests a rebuild so that layers picks up its current bar; once the
    // state has left the tree, the callback does nothing.
    queue_ = std::make_unique<SnackBarQueue>([this] {
      if (mounted()) setState([] {});
    });
  }

  void dispose() override {
    queue_.reset();
    // Clearing the lists drops the dialog builders, their focus nodes held here, and the overlay
    // views.
    dialogs_.clear();
    overlays_.clear();
  }

  void didUpdateView(const AppShell& oldView) override {
    // A new theme may change any pixel: repainting the window beats tracking every box.
    if (oldView.props().theme != view().props().theme) {
      // Skipped when this thread has no binding.
      if (auto* binding = ui::ViewBinding::instance()) binding->repaintAll();
    }
  }

  ui::AnyView build(ui::BuildContext&) override {
    const AppShellProps& p = view().props();
    const locale::Locale locale = resolveLocale(p.locale, p.supportedLocales);
    return Localizations(
        {.locale = locale,
         .delegates = p.localizationsDelegates,
         .child = ThemeScope(
             {.theme = p.theme, .child = ContextBuilder([this](ui::BuildContext& context) {
                                  return ui::Directionality(
                                      {.direction = LayoutLocalizations::directionOf(context),
                                       .child = ShellScope(view().props().title, this, this, this,
                                                           layers(context))});
                                })})});
  }

 private:
  // ---- The layers of the window, back to front.
  ui::AnyView layers(ui::BuildContext& context) {
    const Theme& theme = ThemeScope::of(context);
    std::vector<ui::AnyView> children;
    // The home screen is always the bottom layer, under a default text style taken from the theme.
    children.push_back(
        DefaultContentStyle({.style = {theme.text.bodyMedium, theme.colors.onSurfaceVariant, 24},
                             .child = view().props().home}));
    // The snack bar sits above home but below the dialogs, so an open dialog's barrier covers it.
    if (const SnackBar* bar = queue_ ? queue_->current() : nullptr) {
      children.push_back(snackBarLayer(theme, *bar));
    }
    // Dialogs stack in the order they were opened, so the newest is drawn on top.
    for (const DialogEntry& entry : dialogs_) children.push_back(dialogLayer(entry, context));
    if (!overlays_.empty()) {
      std::vector<ui::AnyView> entries;
      for (const OverlayEntry& entry : overlays_) entries.push_back(entry.view);
      // Overlays are wrapped in IgnorePointer, so they are shown but never take taps from the
      // layers beneath.
      children.push_back(
          IgnorePointer(ui::Stack({.fit = ui::StackFit::Expand, .children = std::move(entries)})));
    }
    // Added last, so the banner is drawn above every dialog and overlay.
    if (view().props().debugBanner == DebugBanner::Shown) children.push_back(debugBanner());
    return ui::Stack({.fit = ui::StackFit::Expand, .children = std::move(children)});
  }

  // Pinned to the bottom inside the margins, at most 640 wide, and ignoring pointers so that taps
  // still reach the screen beneath.
  ui::AnyView snackBarLayer(const Theme& theme, const SnackBar& bar) {
    const SnackBarLook& look = theme.snackBar;
    ui::TextStyle style = theme.text.bodyMedium;
    style.color = look.foreground;
    return ui::Positioned(
        {.start = look.margin,
         .end = look.margin,
         .bottom = look.margin,
         .child = IgnorePointer(ui::Align(
             {.alignment = ui::Alignment::bottomCenter(),
              .heightFactor = 1,
              .child = ui::ConstrainedBox(
                  {.constraints = {.maxWidth = 640},
                   .child = DecoratedBox(
                       {.color = look.background,
                        .radius = bar.cornerRadius,
                        .shadow = BoxShadow{theme.colors.shadow.withAlpha(0x33), {0, 3}, 10, 0},
                        .padding = look.padding,
                        .child = ui::Semantics(
                            {.role = ui::SemanticRole::Text,
                             .label = bar.message,
                             .child = Text({.text = bar.message, .style = style})})})})}))});
  }

  ui::AnyView dialogLayer(const DialogEntry& entry, ui::BuildContext& context) {
    const Theme& theme = ThemeScope::of(context);
    const auto& texts = ControlsLocalizations::of(context);
    const DialogId id = entry.id;
    // The barrier fills the window, and an opaque tap on it closes this dialog by its id.
    ui::AnyView barrier = ui::Semantics(
        {.role = ui::SemanticRole::Button,
         .label = texts.dismissLabel,
         .child = ui::GestureDetector({.onTap = [this, id] { close(id); },
                                       .behavior = ui::HitTestBehavior::Opaque,
                                       .child = DecoratedBox({.color = theme.colors.scrim,
                                                              .child = ui::SizedBox::expand()})})});
    // The dialog swallows its own taps, so only taps outside it reach the barrier.
    ui::AnyView dialog = ui::Center(
        ui::Padding({.padding = ui::EdgeInsets::all(24),
                     .child = ui::GestureDetector({.onTap = [] {},
                                                   .behavior = ui::HitTestBehavior::Opaque,
                                                   .child = ContextBuilder(entry.builder)})}));
    ui::AnyView layer = ui::Stack(
        {.fit = ui::StackFit::Expand, .children = {std::move(barrier), std::move(dialog)}});
    // A key per dialog id keeps each dialog's element and focus when a dialog below it closes and
    // the list shifts.
    return ui::Focus(
        {.node = entry.focus.get(),
         .onKey = [this, id](const ui::KeyEvent& event) { return dialogKey(id, event); },
         .child = std::move(layer),
         .key = ui::Key("dialog-" + std::to_string(id))});
  }

  ui::KeyResult dialogKey(DialogId id, const ui::KeyEvent& event) {
    // Any action but Up closes the dialog, so the press closes it and the release does nothing
    // more.
    if (event.action != ui::KeyAction::Up && event.key == ui::LogicalKey::Escape) close(id);
    // Nothing reaches the screen below while a dialog is open, not even Tab.
    return ui::KeyResult::Handled;
  }

  ui::AnyView debugBanner() {
    // Drawn in the top end corner and ignoring pointers, so it never blocks taps.
    return ui::Positioned({.top = 6,
                           .end = 6,
                           .child = IgnorePointer(DecoratedBox(
                               {.color = ui::Color::fromArgb(0xCCB00020),
                                .radius = 4,
                                .padding = ui::EdgeInsets::symmetric(6, 2),
                                .child = ui::RawText({.text = "DEBUG",
                                                      .style = {"", 10, ui::FontWeight::Bold,
                                                                ui::Color::fromRgb(0xFFFFFF)},
                                                      .wrap = ui::TextWrap::NoWrap})}))});
  }

  void changed() {
    // Guarded because setState throws std::logic_error on a state that is not mounted; the empty
    // change only schedules a rebuild after a list has already changed.
    if (mounted()) setState([] {});
  }

  // ---- SnackBarHost
  void show(SnackBar bar) override {
    // Bars shown after dispose are dropped.
    if (queue_) queue_->enqueue(std::move(bar));
  }

  // ---- DialogService
  DialogId open(DialogBuilder builder) override {
    // Ids count up from 1 and are never reused within this state.
    const DialogId id = nextDialogId_++;
    auto focus = std::make_shared<ui::FocusNode>();
    focus->requestFocus();  // taken as soon as the dialog is in the tree
    dialogs_.push_back({id, std::move(builder), std::move(focus)});
    changed();
    return id;
  }

  bool close(DialogId id) override {
    const auto found = std::find_if(dialogs_.begin(), dialogs_.end(),
                                    [id](const DialogEntry& e) { return e.id == id; });
    if (found == dialogs_.end()) return false;
    // The focus node goes with the dialog's element at the next frame; keep it until then.
    retiredFocus_.push_back(found->focus);
    dialogs_.erase(found);
    changed();
    if (auto* binding = ui::ViewBinding::instance()) {
      // The callback holds a weak pointer, so a state gone by then is not touched. With no
      // binding, the retired nodes stay until a later close clears them.
      std::weak_ptr<ui::StateBase> weak = keepAlive();
      binding->addPostFrameCallback([this, weak] {
        if (weak.lock()) retiredFocus_.clear();
      });
    }
    return true;
  }

  // Closes the dialog opened last, which is drawn topmost; returns false when none is open.
  bool closeTopmost() override { return !dialogs_.empty() && close(dialogs_.back().id); }
  std::size_t openCount() const override { return dialogs_.size(); }

  // ---- OverlayHost
  EntryId insert(ui::AnyView view) override {
    const EntryId id = nextOverlayId_++;
    overlays_.push_back({id, std::move(view)});
    changed();
    return id;
  }

  void remove(EntryId id) override {
    const auto before = overlays_.size();
    // Rebuilds only when an entry was removed; unknown ids are ignored.
    std::erase_if(overlays_, [id](const OverlayEntry& e) { return e.id == id; });
    if (overlays_.size() != before) changed();
  }

  std::unique_ptr<SnackBarQueue> queue_;
  std::vector<DialogEntry> dialogs_;
  std::vector<std::shared_ptr<ui::FocusNode>> retiredFocus_;
  std::vector<OverlayEntry> overlays_;
  DialogId nextDialogId_ = 1;
  EntryId nextOverlayId_ = 1;

  friend class AppShell;
};

}  // namespace

AppShell::AppShell(AppShellProps props) : StatefulView(props.key), props_(std::move(props)) {}

std::shared_ptr<ui::StateBase> AppShell::createState() const {
  return std::make_shared<AppShellState>();
}

std::string AppShell::titleOf(const ui::BuildContext& context) {
  // Depends on the scope, so the caller rebuilds when the title changes; outside a shell the title
  // is empty.
  const auto* scope = context.dependOn<ShellScope>();
  return scope ? scope->title_ : std::string();
}

// Picks an exact match, then the first supported locale with the same language, then the first
// supported one. A request whose language matches only the second supported locale gets that one
// even if its region differs. With no supported list, the request is used, or Locale("en").
locale::Locale resolveLocale(const std::optional<locale::Locale>& requested,
                             const std::vector<locale::Locale>& supported) {
  if (supported.empty()) return requested.value_or(locale::Locale("en"));
  if (!requested) return supported.front();
  for (const auto& candidate : supported) {
    if (candidate == *requested) return candidate;
  }
  const std::string language = requested->languageCode();
  for (const auto& candidate : supported) {
    if (candidate.languageCode() == language) return candidate;
  }
  return supported.front();
}

SnackBarHost& SnackBarHost::of(const ui::BuildContext& context) {
  return *requireShell(context, "SnackBarHost").snackBars_;
}

DialogService& DialogService::of(const ui::BuildContext& context) {
  return *requireShell(context, "DialogService").dialogs_;
}

// Unlike the other two services, returns null outside a shell instead of throwing.
OverlayHost* OverlayHost::of(const ui::BuildContext& context) {
  const auto* scope = context.find<ShellScope>();
  return scope ? scope->overlay_ : nullptr;
}

IgnorePointer::IgnorePointer(IgnorePointerProps props)
    : SingleChildRenderObjectView(std::move(props.child), std::move(props.key)) {}

// The box ignores hits, so the child is drawn but never receives pointer events.
std::unique_ptr<ui::RenderBox> IgnorePointer::createRenderBox(ui::BuildContext&) const {
  return std::make_unique<IgnorePointerBox>();
}

}  // namespace tovela::controls
