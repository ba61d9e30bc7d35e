// TextEditingController: the text and selection of a text field, owned by a screen's state.
//
// A handle: copies refer to the same controller, so a TextField description can carry one
// while the state that made it owns it. The owner calls dispose() when it goes away (in its
// own dispose); afterwards the controller drops its listeners, and reading or changing it is a
// programming error that stops the process with a message. Removing a listener from a
// disposed controller is allowed, so fields may unsubscribe in any teardown order.
//
// UI thread only. Listeners run synchronously after each change that alters the value, in
// the order they were added; one removed while they run is not called any more, one added
// while they run hears from the next change on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tovela/controls/text_editing.h"

namespace tovela::controls {

class TextEditingController {
 public:
  using ListenerId = std::uint64_t;

  explicit TextEditingController(std::string text = {});

  const std::string& text() const;
  TextSelection selection() const;
  const TextEditingValue& value() const;

  // Replaces the text and puts the caret at its end.
  void setText(std::string text);
  void setSelection(TextSelection selection);
  // The selection is clamped onto caret stops of the new text.
  void setValue(TextEditingValue value);
  void clear();

  ListenerId addListener(std::function<void()> listener);
  void removeListener(ListenerId id);

  void dispose();
  bool isDisposed() const;

  // Same controller (not same text).
  friend bool operator==(const TextEditingController& a, const TextEditingController& b) {
    return a.core_ == b.core_;
  }

 private:
  struct Core;
  Core& live() const;

  std::shared_ptr<Core> core_;
};

}  // namespace tovela::controls
