// DialogService: modal dialogs above the current screen, and Dialog, their standard look.
//
// open() puts a dialog on top and returns at once, without waiting for it to close. Behind
// the topmost dialog lies a barrier over the whole window: a tap on it closes that dialog
// and reaches nothing else; while a dialog is open nothing below it takes pointer or key
// input (it takes the keyboard focus; Escape closes it). A dialog is built in the app shell's
// context, so it reads the shell's theme, locale and text direction. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tovela/ui/view.h"

namespace tovela::controls {

using DialogBuilder = std::function<ui::AnyView(ui::BuildContext&)>;

class DialogService {
 public:
  using DialogId = std::uint64_t;

  virtual ~DialogService() = default;
  virtual DialogId open(DialogBuilder builder) = 0;
  // Closes that dialog; false when it is no longer open.
  virtual bool close(DialogId id) = 0;
  // Closes the topmost dialog; false when none is open.
  virtual bool closeTopmost() = 0;
  virtual std::size_t openCount() const = 0;

  // The service of the app shell above `context`; std::logic_error outside an app shell.
  static DialogService& of(const ui::BuildContext& context);
};

struct DialogProps {
  ui::AnyView title{};
  ui::AnyView content{};
  std::vector<ui::AnyView> actions{};  // at the end side, in this order
  std::optional<ui::Key> key{};
};

// A card with rounded corners: the title, the content below it, then the row of actions.
class Dialog : public ui::StatelessView {
 public:
  explicit Dialog(DialogProps props);
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  DialogProps props_;
};

}  // namespace tovela::controls
