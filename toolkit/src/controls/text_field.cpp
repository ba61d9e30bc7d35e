/*
 * A single-line text field that draws a bordered box with an optional leading icon, label, hint
 * and trailing view. It edits text held by a TextEditingController through the pure functions in
 * editing. Keys, typed text, pointer presses and drags, and clipboard replies each become one new
 * TextEditingValue passed to edit(); the controller's listener then triggers the rebuild. The line
 * is laid out inside its painter, where the width is known. The painter stores that layout and its
 * rect in a shared LineShared, and onPointer and build read them, so click mapping and the
 * text-input caret rect both follow the last painted frame.
 */
#include "tovela/controls/text_field.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tovela/controls/clipboard.h"
#include "tovela/controls/text.h"
#include "tovela/controls/theme_scope.h"
#include "tovela/text/utf8.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/input_views.h"
#include "tovela/ui/layout.h"
#include "tovela/ui/view_binding.h"

namespace tovela::controls {
namespace {

using text::decodeUtf8;
using ui::TextDirection;

constexpr float kFieldMinHeight = 56;
constexpr float kFloatingLabelSize = 12;
constexpr float kCaretWidth = 2;

// Where each caret stop of the text lies on the line, in line coordinates (before the
// horizontal shift that keeps the caret in view).
struct LineLayout {
  // After layoutLine this starts at 0 and ends at text.size(), and xs holds one position for each
  // entry.
  std::vector<std::size_t> offsets;  // caret stops of the controller's text
  std::vector<float> xs;             // their x positions
  float textLeft = 0;
  float textWidth = 0;
  ui::TextMetrics metrics;
  std::string display;  // what is drawn: the text, or one dot per character when masked
  // Horizontal scroll: subtracted from every x when drawing and added back when hit-testing.
  float shift = 0;

  float xOf(std::size_t offset) const {
    // Picks the first stop at or after offset. Offsets past the end use the last x, and an empty
    // layout, as before the first paint, gives textLeft.
    for (std::size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] >= offset) return xs[i];
    }
    return xs.empty() ? textLeft : xs.back();
  }
  std::size_t offsetNearest(float x) const {
    std::size_t best = 0;
    for (std::size_t i = 1; i < xs.size(); ++i) {
      // A linear scan with a strict comparison, so on a tie the earlier stop wins; an empty layout
      // gives offset 0.
      if (std::fabs(xs[i] - x) < std::fabs(xs[best] - x)) best = i;
    }
    return offsets.empty() ? 0 : offsets[best];
  }
};

std::string masked(std::size_t characters) {
  std::string out;
  for (std::size_t i = 0; i < characters; ++i) out += kMaskCharacter;
  return out;
}

// Lays the line out from one shaping of what is drawn: the caret stops of a joined run
// (Persian) stand where the whole run's letters meet, which no shaping of a prefix gives.
LineLayout layoutLine(ui::TextMeasurer& measurer, const TextEditingValue& value,
                      ui::TextObscuring obscuring, const ui::TextStyle& style,
                      TextDirection paragraph, TextDirection run, float lineWidth) {
  LineLayout line;
  const bool mask = obscuring == ui::TextObscuring::Obscured;
  const std::string& text = value.text;
  // Collects each caret stop and finally text.size(); nextCaretStop never goes past the end, which
  // ends the loop.
  for (std::size_t o = 0;; o = editing::nextCaretStop(text, o)) {
    line.offsets.push_back(o);
    if (o >= text.size()) break;
  }
  // The number of stops minus one is the character count, so a letter with a combining mark shows
  // one dot.
  line.display = mask ? masked(line.offsets.size() - 1) : text;
  // Empty text is measured as a sample string so the metrics still give a line height and ascent;
  // its width is discarded on the next line.
  line.metrics =
      measurer.measure(line.display.empty() ? std::string("Ag") : line.display, style, run);
  line.textWidth = line.display.empty() ? 0 : line.metrics.width;
  // In a right-to-left paragraph the text sits against the right edge: a lineWidth of 200 and a
  // textWidth of 80 put textLeft at 120.
  line.textLeft = paragraph == TextDirection::LeftToRight ? 0 : lineWidth - line.textWidth;

  // The caret offsets count code points of the display; a mask shows one per caret stop.
  const std::vector<float> carets = measurer.caretOffsets(line.display, style, run);
  std::size_t codePoint = 0, byte = 0;
  for (std::size_t i = 0; i < line.offsets.size(); ++i) {
    // Advances byte and codePoint together up to this stop, so codePoint counts the code points
    // before offsets[i]; each stop resumes where the previous one left off.
    for (; byte < line.offsets[i]; ++codePoint) byte += decodeUtf8(text, byte).length;
    // Masked text indexes by stop because each dot stands for one stop; either index is clamped to
    // the last caret offset.
    const float x = carets.empty() ? 0 : carets[std::min(mask ? i : codePoint, carets.size() - 1)];
    // For a right-to-left run the measured offset counts from the run's right edge.
    line.xs.push_back(run == TextDirection::LeftToRight ? line.textLeft + x
                                                        : line.textLeft + line.textWidth - x);
  }
  // Keep the caret inside the line when the text is wider than it.
  const float caret = line.xOf(value.selection.extent);
  // shift starts at zero on every layout, so the line scrolls only as far as needed: with
  // lineWidth 100 and the caret at 150, shift becomes 52 and the caret is drawn at 98.
  if (caret - line.shift > lineWidth - kCaretWidth) line.shift = caret - lineWidth + kCaretWidth;
  // Covers a caret left of the line, as with right-to-left text wider than the line and a negative
  // textLeft; shift then goes negative and moves the text right.
  if (caret - line.shift < 0) line.shift = caret;
  return line;
}

// What the painter needs from the state at one build, and what it reports back.
struct LineShared {
  LineLayout layout;
  // Written by the painter after each paint and read by build and onPointer.
  ui::Rect lineRect;  // window space, from the last paint
};

class TextFieldState : public ui::State<TextField> {
 public:
  void initState() override { listen(); }

  void didUpdateView(const TextField&) override {
    // Only a controller that compares unequal moves the listener, and the old registration is
    // removed from the controller it was added to.
    if (!(controller_ == view().props().controller)) {
      unlisten();
      listen();
    }
  }

  void dispose() override { unlisten(); }

  ui::AnyView build(ui::BuildContext& context) override;

 private:
  void listen() {
    controller_ = view().props().controller;
    listener_ = controller_.addListener([this] {
      // An empty setState is enough, because build reads the controller afresh.
      if (mounted()) setState([] {});
    });
  }
  // removeListener does not go through live(), so this also works on a disposed controller.
  void unlisten() { controller_.removeListener(listener_); }

  TextEditingController& controller() { return controller_; }
  bool isMasked() const { return view().props().obscuring == ui::TextObscuring::Obscured; }

  TextDirection runDirection() const {
    // Dots carry no direction of their own and a disposed controller has no text to read, so both
    // cases follow the paragraph direction.
    if (isMasked() || controller_.isDisposed()) return paragraph_;
    return editing::firstStrongDirection(controller_.text(), paragraph_);
  }

  void edit(TextEditingValue value) {
    // Controller accessors abort after dispose, so an edit of a disposed controller is dropped
    // here instead.
    if (!controller().isDisposed()) controller().setValue(std::move(value));
  }

  ui::KeyResult onKey(const ui::KeyEvent& event);
  void copy();
  void cut();
  void paste();
  void onPointer(const ui::PointerEvent& event);
  ui::AnyView textColumn(const Theme& theme, const ui::TextStyle& style, float lineHeight,
                         bool floating);

  std::unique_ptr<ui::FocusNode> focus_ = std::make_unique<ui::FocusNode>();
  TextEditingController controller_;
  TextEditingController::ListenerId listener_ = 0;
  std::shared_ptr<LineShared> line_ = std::make_shared<LineShared>();
  TextDirection paragraph_ = TextDirection::LeftToRight;
  bool focused_ = false;
  bool hovered_ = false;
  // Set by a primary press and cleared on pointer up or cancel; only while it is set do moves
  // extend the selection.
  bool dragging_ = false;
};

ui::AnyView TextFieldState::build(ui::BuildContext& context) {
  const TextFieldProps& p = view().props();
  const Theme& theme = ThemeScope::of(context);
  const TextFieldLook& look = theme.textField;
  // Stored for runDirection, so arrow keys handled in onKey use the direction from the last build.
  paragraph_ = ui::Directionality::of(context);
  // A disposed controller counts as empty text.
  const bool empty = p.controller.isDisposed() || p.controller.text().empty();
  // The label floats above the line whenever the field is focused or holds text.
  const bool floating = focused_ || !empty;

  ui::TextStyle style = theme.text.bodyLarge;
  ui::TextMeasurer& measurer = context.binding().textMeasurer();
  // Measured on a sample string, so the line reserves one line's height even when it is empty.
  const float lineHeight = measurer.measure("Ag", style, paragraph_).height;

  std::vector<ui::AnyView> row;
  if (p.leadingIcon) {
    row.push_back(Icon(
        {.icon = *p.leadingIcon, .size = 22, .color = focused_ ? look.focusedBorder : look.icon}));
  }
  row.push_back(ui::Expanded(textColumn(theme, style, lineHeight, floating)));
  if (p.trailing) row.push_back(p.trailing);

  const bool focused = focused_;
  const bool hovered = hovered_;
  ui::Painter frame = [look, focused, hovered](ui::Canvas& canvas, const ui::Rect& rect) {
    const ui::CornerRadii radii = ui::CornerRadii::all(look.radius);
    canvas.fillRoundedRect(rect, radii, look.fill);
    const float width = focused ? look.focusedBorderWidth : look.borderWidth;
    const ui::Color color =
        focused ? look.focusedBorder : (hovered ? look.hoveredBorder : look.border);
    // The stroke is centred on the edge; inset it so it stays inside the box.
    canvas.strokeRoundedRect(rect.inflated(-width / 2), radii, color, width);
  };

  ui::TextInputConfig input{p.keyboardType, p.capitalization, p.obscuring, {}};
  const LineShared& shared = *line_;
  // Uses the layout and rect from the last paint and maps them to window space as the painter
  // does; before the first paint both still hold their default values.
  const float caretX =
      shared.lineRect.x +
      shared.layout.xOf(p.controller.isDisposed() ? 0 : p.controller.selection().extent) -
      shared.layout.shift;
  // Passed with the textInput config to the Focus view below.
  input.caretRect = {caretX, shared.lineRect.y, kCaretWidth, shared.lineRect.height};

  // The leading padding is smaller when an icon is present, and the trailing padding is smaller
  // when there is a trailing view.
  ui::AnyView field = ui::CustomPaint(
      {.painter = std::move(frame),
       .child = ui::ConstrainedBox(
           {.constraints = {.minHeight = kFieldMinHeight},
            .child = ui::Padding(
                {.padding = {p.leadingIcon ? 12.0f : 16.0f, 8, p.trailing ? 4.0f : 16.0f, 8},
                 .child = ui::Row({.crossAxisAlignment = ui::CrossAxisAlignment::Center,
                                   .spacing = 12,
                                   .children = std::move(row)})})})});

  return ui::Semantics(
      {.role = ui::SemanticRole::TextField,
       .label = p.label,
       .focused = focused_,
       .child = ui::HoverRegion(
           {.onEnter =
                [this] {
                  // Hover rebuilds the field so the painter can recolour the border.
                  if (mounted()) setState([&] { hovered_ = true; });
                },
            .onExit =
                [this] {
                  if (mounted()) setState([&] { hovered_ = false; });
                },
            .cursor = ui::MouseCursor::Text,
            .child = ui::PointerListener(
                {.onDown = [this](const ui::PointerEvent& e, ui::Offset) { onPointer(e); },
                 .onMove = [this](const ui::PointerEvent& e, ui::Offset) { onPointer(e); },
                 .onUp = [this](const ui::PointerEvent&, ui::Offset) { dragging_ = false; },
                 .onCancel = [this](const ui::PointerEvent&, ui::Offset) { dragging_ = false; },
                 .behavior = ui::HitTestBehavior::Opaque,
                 .child = ui::Focus({.node = focus_.get(),
                                     .onKey = [this](const ui::KeyEvent& e) { return onKey(e); },
                                     .onText =
                                         [this](std::string_view text) {
                                           // Typed text goes through insertText, which flattens
                                           // line breaks into spaces before replacing the
                                           // selection.
                                           edit(editing::insertText(controller().value(), text));
                                         },
                                     .onFocusChange =
                                         [this](bool now) {
                                           // Focus changes the label, the caret, the selection
                                           // fill and the border, so it rebuilds.
                                           if (mounted()) setState([&] { focused_ = now; });
                                         },
                                     .textInput = input,
                                     .child = std::move(field)})})})});
}

ui::AnyView TextFieldState::textColumn(const Theme& theme, const ui::TextStyle& style,
                                       float lineHeight, bool floating) {
  const TextFieldProps& p = view().props();
  const TextFieldLook& look = theme.textField;
  std::vector<ui::AnyView> column;
  // Unfocused and empty, the label stands in for the whole line; no line painter runs then, and
  // LineShared keeps the previous frame's values.
  if (!floating && !p.label.empty()) {
    // An empty field at rest shows its label where the text goes; it is a real text view,
    // so the field can be found by its label in either state.
    ui::TextStyle labelStyle = style;
    labelStyle.color = look.label;
    return ui::RawText(
        {.text = p.label, .style = labelStyle, .wrap = ui::TextWrap::NoWrap, .maxLines = 1});
  }
  if (!p.label.empty()) {
    ui::TextStyle labelStyle = style;
    labelStyle.fontSize = kFloatingLabelSize;
    labelStyle.color = focused_ ? look.focusedLabel : look.label;
    column.push_back(ui::RawText(
        {.text = p.label, .style = labelStyle, .wrap = ui::TextWrap::NoWrap, .maxLines = 1}));
  }

  const TextEditingValue value =
      p.controller.isDisposed() ? TextEditingValue{} : p.controller.value();
  // The hint shows only while the text is empty; with a label present, that means only once the
  // label floats.
  const std::string placeholder = value.text.empty() ? p.hint : "";
  ui::TextStyle placeholderStyle = style;
  placeholderStyle.color = look.hint;
  ui::TextStyle textStyle = style;
  textStyle.color = theme.colors.onSurface;
  // The painter keeps this raw pointer and the shared LineShared, and takes everything else it
  // uses as copies.
  ui::TextMeasurer* measurer = &context().binding().textMeasurer();
  const auto obscuring = p.obscuring;
  const TextDirection paragraph = paragraph_;
  const TextDirection run = runDirection();
  const bool focused = focused_;
  std::shared_ptr<LineShared> shared = line_;

  ui::Painter paintLine = [=](ui::Canvas& canvas, const ui::Rect& rect) {
    // Laid out at paint time because only the paint rect gives the line width.
    LineLayout line =
        layoutLine(*measurer, value, obscuring, textStyle, paragraph, run, rect.width);
    // The clip keeps text moved by line.shift inside the field.
    canvas.pushClip(rect);
    const float top = rect.y + (rect.height - line.metrics.height) / 2;
    if (!placeholder.empty()) {
      const ui::TextMetrics m = measurer->measure(placeholder, placeholderStyle, paragraph);
      // The placeholder does not scroll; it aligns to the paragraph's start edge.
      const float left = paragraph == TextDirection::LeftToRight ? rect.x : rect.right() - m.width;
      canvas.drawText({placeholder,
                       placeholderStyle.fontFamily,
                       placeholderStyle.fontSize,
                       placeholderStyle.weight,
                       placeholderStyle.color,
                       paragraph,
                       {left, rect.y + (rect.height - m.height) / 2},
                       m.width,
                       m.height,
                       m.ascent});
    }
    const float originX = rect.x - line.shift;
    // The selection is filled before the text so the glyphs draw over it; min and fabs handle
    // right-to-left runs, where x falls as the offset grows.
    if (focused && !value.selection.isCollapsed()) {
      const float a = line.xOf(value.selection.start()), b = line.xOf(value.selection.end());
      canvas.fillRect({originX + std::min(a, b), top, std::fabs(b - a), line.metrics.height},
                      look.selection);
    }
    if (!line.display.empty()) {
      canvas.drawText({line.display,
                       textStyle.fontFamily,
                       textStyle.fontSize,
                       textStyle.weight,
                       textStyle.color,
                       run,
                       {originX + line.textLeft, top},
                       line.textWidth,
                       line.metrics.height,
                       line.metrics.ascent});
    }
    if (focused && value.selection.isCollapsed()) {
      const float x = originX + line.xOf(value.selection.extent);
      // The caret is centred on its x position.
      canvas.fillRect({x - kCaretWidth / 2, top, kCaretWidth, line.metrics.height}, look.caret);
    }
    canvas.popClip();
    // Published after drawing, so the next build and later pointer events see exactly this layout.
    shared->layout = std::move(line);
    shared->lineRect = rect;
  };
  column.push_back(ui::CustomPaint({.painter = std::move(paintLine), .size = {0, lineHeight}}));
  return ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                     .mainAxisSize = ui::MainAxisSize::Min,
                     .spacing = 2,
                     .children = std::move(column)});
}

void TextFieldState::onPointer(const ui::PointerEvent& event) {
  if (controller().isDisposed()) return;
  const LineShared& shared = *line_;
  // Inverts the painter's mapping: with lineRect.x at 40 and a shift of 10, a pointer at x 90 lies
  // at 60 in line coordinates.
  const float x = event.position.x - shared.lineRect.x + shared.layout.shift;
  const std::size_t offset = shared.layout.offsetNearest(x);
  const TextSelection current = controller().selection();
  if (event.kind == ui::PointerEventKind::Down) {
    // A press with any other button changes nothing and leaves dragging_ false.
    if (event.button != ui::PointerButton::Primary) return;
    focus_->requestFocus();
    dragging_ = true;
    // Shift with a click extends from the current base, while a plain click collapses the caret at
    // the nearest stop.
    const bool extend = ui::hasModifier(event.modifiers, ui::KeyModifiers::Shift);
    edit({controller().text(),
          extend ? TextSelection{current.base, offset} : TextSelection::collapsed(offset)});
  } else if (event.kind == ui::PointerEventKind::Move && dragging_) {
    // A drag keeps the base set by the press and moves only the extent.
    edit({controller().text(), {current.base, offset}});
  }
}

ui::KeyResult TextFieldState::onKey(const ui::KeyEvent& event) {
  using ui::LogicalKey;
  // Key releases are ignored, and so is every key once the controller is disposed.
  if (event.action == ui::KeyAction::Up || controller().isDisposed()) {
    return ui::KeyResult::Ignored;
  }
  const bool shift = ui::hasModifier(event.modifiers, ui::KeyModifiers::Shift);
  const bool control = ui::hasModifier(event.modifiers, ui::KeyModifiers::Control);
  const SelectionMode mode = shift ? SelectionMode::Extend : SelectionMode::Move;
  const TextEditingValue value = controller().value();
  switch (event.key) {
    case LogicalKey::ArrowLeft:
      // Arrows are visual, so the run direction decides whether Left moves backward or forward.
      edit(
          editing::moveCaret(value, logicalDirection(VisualDirection::Left, runDirection()), mode));
      return ui::KeyResult::Handled;
    case LogicalKey::ArrowRight:
      edit(editing::moveCaret(value, logicalDirection(VisualDirection::Right, runDirection()),
                              mode));
      return ui::KeyResult::Handled;
    case LogicalKey::Home:
      edit(editing::moveCaret(value, CaretMove::ToStart, mode));
      return ui::KeyResult::Handled;
    case LogicalKey::End:
      edit(editing::moveCaret(value, CaretMove::ToEnd, mode));
      return ui::KeyResult::Handled;
    case LogicalKey::Backspace:
      edit(editing::deleteBackward(value));
      return ui::KeyResult::Handled;
    case LogicalKey::Delete:
      // Shift with Delete cuts; a plain Delete removes the selection or the character after the
      // caret.
      shift ? cut() : edit(editing::deleteForward(value));
      return ui::KeyResult::Handled;
    case LogicalKey::Insert:
      if (control) copy();
      if (shift) paste();
      // Control with Insert copies and Shift with Insert pastes; Insert alone is left to other
      // handlers.
      return control || shift ? ui::KeyResult::Handled : ui::KeyResult::Ignored;
    case LogicalKey::Enter:
      // Without onSubmitted, Enter stays unhandled so an ancestor may act on it.
      if (!view().props().onSubmitted) return ui::KeyResult::Ignored;
      view().props().onSubmitted(value.text);
      return ui::KeyResult::Handled;
    default:
      break;
  }
  // Control only matters for the letter shortcuts below; the keys handled above act the same with
  // or without it.
  if (!control) return ui::KeyResult::Ignored;
  switch (event.key) {
    case LogicalKey::A:
      edit(editing::selectAll(value));
      return ui::KeyResult::Handled;
    case LogicalKey::C:
      copy();
      return ui::KeyResult::Handled;
    case LogicalKey::X:
      cut();
      return ui::KeyResult::Handled;
    case LogicalKey::V:
      paste();
      return ui::KeyResult::Handled;
    default:
      return ui::KeyResult::Ignored;
  }
}

void TextFieldState::copy() {
  // A masked field never lets its text out.
  if (isMasked() || controller().selection().isCollapsed()) return;
  Clipboard::instance().setText(editing::selectedText(controller().value()));
}

void TextFieldState::cut() {
  if (isMasked() || controller().selection().isCollapsed()) return;
  copy();
  // deleteBackward widens only a collapsed caret, so here it removes exactly the non-collapsed
  // selection.
  edit(editing::deleteBackward(controller().value()));
}

void TextFieldState::paste() {
  // The clipboard may answer later; by then the field may be gone.
  std::weak_ptr<ui::StateBase> weak = keepAlive();
  // The value is read when the reply arrives, so the text replaces the selection as it is then,
  // not as it was at the request.
  Clipboard::instance().getText([this, weak](std::optional<std::string> text) {
    const auto alive = weak.lock();
    if (!alive || !mounted() || !text) return;
    edit(editing::insertText(controller().value(), *text));
  });
}

}  // namespace

TextField::TextField(TextFieldProps props) : StatefulView(props.key), props_(std::move(props)) {}

std::shared_ptr<ui::StateBase> TextField::createState() const {
  return std::make_shared<TextFieldState>();
}

}  // namespace tovela::controls
