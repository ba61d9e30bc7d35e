/*
 * ViewBinding runs the frames for the view tree on its thread, one binding per thread, reached
 * through instance(). scheduleFrame asks the platform for one frame until drawFrame runs it.
 * drawFrame calls animation callbacks, rebuilds dirty elements parents first, lays out the root
 * box tight to the window, paints into a display list, gathers damage and presents it, then
 * applies focus requests, post-frame callbacks and hover. Pointer events follow routes made by hit
 * tests at Down; keys and text go to the FocusManager. Render boxes report damage and their
 * destruction back to the binding.
 */
#include "tovela/ui/view_binding.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "elements.h"

namespace tovela::ui {

namespace {
thread_local ViewBinding* currentBinding = nullptr;
}  // namespace

ViewBinding::ViewBinding(Platform& platform)
    : platform_(platform), measureCache_(platform.textMeasurer()), focus_(platform) {
  // A second binding on the same thread throws; the destructor frees the slot for a new one.
  if (currentBinding) throw std::logic_error("a ViewBinding already exists on this thread");
  currentBinding = this;
}

ViewBinding::~ViewBinding() {
  if (root_) {
    // The tree is unmounted before retired elements are released.
    root_->unmount();
    root_.reset();
  }
  retired_.clear();
  currentBinding = nullptr;
}

ViewBinding* ViewBinding::instance() {
  return currentBinding;
}

void runApp(AnyView root) {
  ViewBinding* binding = ViewBinding::instance();
  if (!binding) throw std::logic_error("runApp() called before the view binding was made");
  binding->setRootView(std::move(root));
}

Element* ViewBinding::rootElement() const {
  return root_.get();
}

void ViewBinding::setRootView(AnyView root) {
  // The view waits for the next build phase; a later call before that frame replaces it.
  pendingRoot_ = std::move(root);
  scheduleFrame();
}

void ViewBinding::setWindowMetrics(Size logicalSize, float devicePixelRatio) {
  if (logicalSize == windowSize_ && devicePixelRatio == devicePixelRatio_) return;
  windowSize_ = logicalSize;
  devicePixelRatio_ = devicePixelRatio;
  repaintAll();
}

void ViewBinding::repaintAll() {
  damage_ = Damage{};
  // A frame before its paint takes the damage itself.
  if (phase_ == FramePhase::Idle || phase_ == FramePhase::PostFrame) scheduleFrame();
}

void ViewBinding::scheduleFrame() {
  // One request until drawFrame clears the flag, however many callers ask.
  if (framePending_) return;
  framePending_ = true;
  platform_.requestFrame();
}

FrameCallbackId ViewBinding::addFrameCallback(std::function<void(FrameTime)> callback) {
  FrameCallbackId id = nextCallbackId_++;
  frameCallbacks_.emplace_back(id, std::move(callback));
  scheduleFrame();
  return id;
}

void ViewBinding::removeFrameCallback(FrameCallbackId id) {
  // An unknown id removes nothing.
  std::erase_if(frameCallbacks_, [id](const auto& entry) { return entry.first == id; });
}

void ViewBinding::addPostFrameCallback(std::function<void()> callback) {
  postFrameCallbacks_.push_back(std::move(callback));
  scheduleFrame();
}

void ViewBinding::scheduleBuild(Element& element) {
  dirty_.push_back(&element);
  dirtyNeedsSort_ = true;
  // During the build phase the running loop picks the element up, so no frame is needed.
  if (phase_ != FramePhase::Build) scheduleFrame();
}

void ViewBinding::forgetDirty(Element& element) {
  std::erase(dirty_, &element);
}

void ViewBinding::retire(std::unique_ptr<Element> element) {
  // Retired elements stay alive until this frame has painted.
  retired_.push_back(std::move(element));
}

void ViewBinding::drawFrame(FrameTime frameTime) {
  // drawFrame may not be re-entered from a callback or build.
  if (phase_ != FramePhase::Idle) throw std::logic_error("drawFrame() called inside a frame");
  // A programming error thrown from a build or a callback ends this frame; later frames may
  // still be drawn.
  struct PhaseReset {
    ViewBinding& binding;
    ~PhaseReset() {
      // A paint that did not reach the screen leaves the boxes' areas out of step with it.
      if (binding.paintPass_ != binding.presentedPass_) binding.damage_ = Damage{};
      binding.phase_ = FramePhase::Idle;
    }
  } reset{*this};
  // Cleared first so work done during this frame can ask for the next.
  framePending_ = false;
  lastFrameTime_ = frameTime;
  ++frameCount_;

  phase_ = FramePhase::Animate;
  // Frame callbacks run once; one that registers again joins the next frame.
  auto callbacks = std::move(frameCallbacks_);
  frameCallbacks_.clear();
  for (auto& [id, callback] : callbacks) callback(frameTime);

  phase_ = FramePhase::Build;
  runBuildPhase();

  phase_ = FramePhase::Layout;
  if (rootBox_) {
    // The root box always gets the window size exactly.
    rootBox_->layout(BoxConstraints::tight(windowSize_));
    // A view that builds during layout may have marked elements it made; they rebuild next
    // frame, which scheduleBuild already asked for.
  }

  phase_ = FramePhase::Paint;
  paintFrame();
  retired_.clear();
  takeDamage();
  platform_.present(lastFrame_);
  // presentedPass_ marks the pass now on screen; damage queued from now on is measured against it.
  presentedPass_ = paintPass_;

  phase_ = FramePhase::PostFrame;
  auto post = std::move(postFrameCallbacks_);
  postFrameCallbacks_.clear();
  // Focus requests are applied before post-frame callbacks, once the tree is laid out.
  focus_.applyPendingRequests();
  for (auto& callback : post) callback();
  // Layout may have moved boxes under a still pointer, so hover is worked out again.
  if (lastPointerPosition_) updateHover(*lastPointerPosition_, true);
  phase_ = FramePhase::Idle;
}

void ViewBinding::runBuildPhase() {
  if (pendingRoot_) {
    AnyView rootView = RootView(std::move(pendingRoot_));
    pendingRoot_ = nullptr;
    if (root_) {
      root_->update(rootView);
    } else {
      root_ = Element::create(rootView);
      root_->mount(nullptr, *this);
    }
  }
  // Dirty elements rebuild parents first. Rebuilding one may mark others (dependents of an
  // inherited view); those are sorted into the part of the list still to come.
  for (size_t i = 0; i < dirty_.size(); ++i) {
    if (dirtyNeedsSort_) {
      std::stable_sort(dirty_.begin() + static_cast<std::ptrdiff_t>(i), dirty_.end(),
                       [](Element* a, Element* b) { return a->depth() < b->depth(); });
      dirtyNeedsSort_ = false;
    }
    dirty_[i]->rebuildIfDirty();
  }
  dirty_.clear();
  dirtyNeedsSort_ = false;
  RenderBox* box = root_ ? root_->renderBox() : nullptr;
  // A new, replaced or removed root box is picked up here.
  if (box != rootBox_) rootRenderBoxChanged(box);
}

void ViewBinding::paintFrame() {
  DisplayList list;
  list.size = windowSize_;
  list.devicePixelRatio = devicePixelRatio_;
  // Sized to the last frame's commands.
  list.commands.reserve(lastFrame_.commands.size());
  // Each paint gets a new pass number, so boxes painted now are told apart from those on screen.
  ++paintPass_;
  if (rootBox_) {
    Canvas canvas(list);
    rootBox_->paintTracked(canvas, {});
  }
  lastFrame_ = std::move(list);
}

// The boxes' new areas complete the damage that their old areas began (render_box.h).
void ViewBinding::takeDamage() {
  for (RenderBox* box : damagedBoxes_) {
    box->damageTaken();
    // Each damaged box adds its new painted area; its old one was added when it was queued.
    damage_.add(box->paintedIn(paintPass_));
  }
  damagedBoxes_.clear();
  // The damage goes to the frame, and the binding starts again from an empty Damage.
  lastFrame_.damage = std::exchange(damage_, Damage{.all = false});
}

void ViewBinding::queueDamage(RenderBox& box) {
  damagedBoxes_.push_back(&box);
  // The box's area as last presented is damaged now, before it changes.
  damage_.add(box.paintedIn(presentedPass_));
}

std::vector<RenderBox*> ViewBinding::hitTest(Offset position) {
  HitTestResult result;
  if (rootBox_) rootBox_->hitTest(result, position);
  return result.path();
}

void ViewBinding::handlePointer(const PointerEvent& event) {
  auto deliver = [&event](RenderBox* box) {
    // Handlers get positions in their own coordinates.
    return box->handlePointer(event, event.position - box->globalOffset());
  };
  // Handlers may take the pointer from boxes further along the route (claimPointer), so the
  // route is read afresh before each delivery.
  auto deliverAlongRoute = [&](int pointerId) {
    auto it = pointerRoutes_.find(pointerId);
    if (it == pointerRoutes_.end()) return;
    // A copy, since delivery may change the stored route.
    std::vector<RenderBox*> route = it->second;
    for (RenderBox* box : route) {
      auto current = pointerRoutes_.find(pointerId);
      if (current == pointerRoutes_.end()) return;
      if (std::find(current->second.begin(), current->second.end(), box) == current->second.end())
        continue;
      deliver(box);
    }
  };

  switch (event.kind) {
    case PointerEventKind::Down:
      lastPointerPosition_ = event.position;
      // The route is fixed at Down; later events for this pointer follow it and are not hit tested
      // again.
      pointerRoutes_[event.pointerId] = hitTest(event.position);
      deliverAlongRoute(event.pointerId);
      updateHover(event.position, true);
      break;
    case PointerEventKind::Move:
      lastPointerPosition_ = event.position;
      deliverAlongRoute(event.pointerId);
      updateHover(event.position, true);
      break;
    case PointerEventKind::Up:
    case PointerEventKind::Cancel:
      lastPointerPosition_ = event.position;
      deliverAlongRoute(event.pointerId);
      // The route ends with the release, after delivering it.
      pointerRoutes_.erase(event.pointerId);
      updateHover(event.position, true);
      break;
    case PointerEventKind::Wheel:
      // Wheel events are not routed: each goes down a fresh hit path until a box returns true.
      for (RenderBox* box : hitTest(event.position)) {
        if (deliver(box)) break;
      }
      break;
    case PointerEventKind::Exit:
      lastPointerPosition_.reset();
      // Leaving the window ends every hover.
      updateHover(event.position, false);
      break;
  }
}

void ViewBinding::claimPointer(int pointerId, RenderBox* keep) {
  auto it = pointerRoutes_.find(pointerId);
  if (it == pointerRoutes_.end()) return;
  std::vector<RenderBox*> others;
  for (RenderBox* box : it->second) {
    if (box != keep) others.push_back(box);
  }
  // The route is cut to the claiming box before the cancels go out, so later events reach only it.
  it->second.assign(1, keep);
  PointerEvent cancel{.kind = PointerEventKind::Cancel, .pointerId = pointerId};
  for (RenderBox* box : others) {
    if (std::find(pointerRoutes_[pointerId].begin(), pointerRoutes_[pointerId].end(), box) !=
        pointerRoutes_[pointerId].end())
      continue;
    // Cancel events carry only the pointer id; their position is empty.
    box->handlePointer(cancel, {});
  }
}

void ViewBinding::updateHover(Offset position, bool inWindow) {
  std::vector<RenderBox*> path = inWindow ? hitTest(position) : std::vector<RenderBox*>{};
  std::vector<RenderBox*> hovered;
  std::optional<MouseCursor> cursor;
  for (RenderBox* box : path) {
    if (box->wantsHover()) hovered.push_back(box);
    if (!cursor) cursor = box->cursor();
  }
  std::vector<RenderBox*> previous = std::move(hovered_);
  hovered_ = hovered;
  // Boxes left are told before boxes entered.
  for (RenderBox* box : previous) {
    if (std::find(hovered.begin(), hovered.end(), box) == hovered.end()) box->hoverChanged(false);
  }
  for (RenderBox* box : hovered) {
    if (std::find(previous.begin(), previous.end(), box) == previous.end()) box->hoverChanged(true);
  }
  // With no cursor on the path the Basic cursor is used; the platform is told only on change.
  MouseCursor wanted = cursor.value_or(MouseCursor::Basic);
  if (wanted != cursor_) {
    cursor_ = wanted;
    platform_.setCursor(wanted);
  }
}

void ViewBinding::handleKey(const KeyEvent& event) {
  focus_.dispatchKey(event);
}

void ViewBinding::handleText(std::string_view utf8) {
  focus_.dispatchText(utf8);
}

void ViewBinding::rootRenderBoxChanged(RenderBox* box) {
  rootBox_ = box;
  // A new root box must be laid out before it can paint.
  if (rootBox_) rootBox_->markNeedsLayout();
  repaintAll();
}

void ViewBinding::forgetRenderBox(RenderBox* box) {
  for (auto& [id, route] : pointerRoutes_) std::erase(route, box);
  std::erase(hovered_, box);
  if (box->damageQueued()) std::erase(damagedBoxes_, box);
  // The destroyed box's area as last presented is damaged, since nothing will paint over it.
  damage_.add(box->paintedIn(presentedPass_));
  if (rootBox_ == box) rootBox_ = nullptr;
}

}  // namespace tovela::ui
