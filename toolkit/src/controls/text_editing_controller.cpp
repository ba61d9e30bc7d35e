/*
 * Holds a single-line editor's text and selection and notifies listeners when they change. All
 * state sits in a shared Core, so copies of a controller share one value, one listener list and
 * one disposed flag. Reads, setValue and addListener go through live(), which aborts once
 * dispose() has run. isDisposed, removeListener and dispose itself remain callable afterwards.
 */
#include "tovela/controls/text_editing_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tovela::controls {

struct TextEditingController::Core {
  TextEditingValue value;
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners;
  // Starts at 1 and only grows, so 0 is never a real id and a removed id is never handed out
  // again.
  ListenerId nextId = 1;
  bool disposed = false;
};

TextEditingController::TextEditingController(std::string text) : core_(std::make_shared<Core>()) {
  core_->value.text = std::move(text);
  // A new controller puts the caret after the whole text, as setText does.
  core_->value.selection = TextSelection::collapsed(core_->value.text.size());
}

TextEditingController::Core& TextEditingController::live() const {
  if (core_->disposed) {
    std::fputs("tovela: a TextEditingController was used after dispose()\n", stderr);
    std::abort();
  }
  return *core_;
}

const std::string& TextEditingController::text() const {
  return live().value.text;
}
TextSelection TextEditingController::selection() const {
  return live().value.selection;
}
const TextEditingValue& TextEditingController::value() const {
  return live().value;
}

void TextEditingController::setText(std::string text) {
  TextEditingValue value;
  value.selection = TextSelection::collapsed(text.size());
  value.text = std::move(text);
  setValue(std::move(value));
}

void TextEditingController::setSelection(TextSelection selection) {
  setValue({live().value.text, selection});
}

void TextEditingController::clear() {
  setText({});
}

void TextEditingController::setValue(TextEditingValue value) {
  Core& core = live();
  value = editing::normalized(std::move(value));
  // The comparison runs after normalizing, so a value that snaps to the current one notifies
  // nobody.
  if (value == core.value) return;
  core.value = std::move(value);
  // Listeners may add or remove listeners, or dispose, while being told: walk a copy of the
  // ids and skip those removed in the meantime.
  std::vector<ListenerId> ids;
  for (const auto& entry : core.listeners) ids.push_back(entry.first);
  for (ListenerId id : ids) {
    const auto found = std::find_if(core.listeners.begin(), core.listeners.end(),
                                    [id](const auto& entry) { return entry.first == id; });
    // If a listener disposed the controller, the list is empty by now, so every remaining id is
    // skipped here.
    if (found == core.listeners.end()) continue;
    const auto listener = found->second;  // it may remove itself while it runs
    listener();
  }
}

TextEditingController::ListenerId TextEditingController::addListener(
    std::function<void()> listener) {
  Core& core = live();
  core.listeners.emplace_back(core.nextId, std::move(listener));
  return core.nextId++;
}

void TextEditingController::removeListener(ListenerId id) {
  std::erase_if(core_->listeners, [id](const auto& entry) { return entry.first == id; });
}

void TextEditingController::dispose() {
  core_->disposed = true;
  // Clearing the list drops the captured callbacks; a later removeListener finds nothing and does
  // nothing.
  core_->listeners.clear();
}

bool TextEditingController::isDisposed() const {
  return core_->disposed;
}

}  // namespace tovela::controls
