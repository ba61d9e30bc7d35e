// Keyboard focus: focus nodes, and the manager that moves the focus between them.
//
// A FocusNode is a handle owned by whoever owns the control's state (like a text controller);
// the Focus view (input_views.h) puts it into the tree, with the handlers for the keys and
// text that reach it while it has the focus. At most one node has the focus. Key events go to
// the focused node first and then to the Focus views around it, innermost first, until one
// handles them; an unhandled Tab moves the focus to the next focusable node in reading order
// and Shift+Tab to the previous one, wrapping around. Reading order is by rows from the top,
// and within a row from the start side (left in left-to-right text, right in right-to-left).
//
// Thread: UI thread only. A node that is destroyed or leaves the tree loses the focus without a
// focus-change call.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "tovela/ui/input_events.h"

namespace tovela::ui {

class FocusElement;
class FocusManager;

class FocusNode {
 public:
  FocusNode();
  ~FocusNode();
  FocusNode(const FocusNode&) = delete;
  FocusNode& operator=(const FocusNode&) = delete;

  bool hasFocus() const;
  // Takes the focus now if the node is in the tree, else as soon as it is put there.
  void requestFocus();
  void unfocus();
  bool isAttached() const { return element_ != nullptr; }

 private:
  friend class FocusElement;
  friend class FocusManager;
  FocusElement* element_ = nullptr;
  FocusManager* manager_ = nullptr;  // set while attached or holding the focus
  bool focusRequested_ = false;
};

enum class KeyResult { Handled, Ignored };
enum class FocusTraversal { Include, Skip };
enum class TraversalDirection { Forward, Backward };

class FocusManager {
 public:
  explicit FocusManager(class Platform& platform);
  ~FocusManager();

  FocusNode* focusedNode() const { return focused_; }
  void focus(FocusNode* node);  // null clears the focus
  bool moveFocus(TraversalDirection direction);
  // Focusable nodes in the tree, in reading order.
  std::vector<FocusNode*> traversalOrder() const;

  KeyResult dispatchKey(const KeyEvent& event);
  void dispatchText(std::string_view text);

  // ---- The Focus element's machinery.
  void attach(FocusElement& element);
  void detach(FocusElement& element);
  void configChanged(FocusElement& element);
  void nodeDestroyed(FocusNode& node);
  void requestFocus(FocusNode& node);
  // Gives the focus to a node that asked for it before it was in the tree (after a frame).
  void applyPendingRequests();

 private:
  void sendTextInputConfig();

  Platform& platform_;
  FocusNode* focused_ = nullptr;
  std::vector<FocusElement*> attached_{};
  bool pendingRequests_ = false;
};

}  // namespace tovela::ui
