/*
 * Converts a toolkit display list into the flat TovelaDisplayList that the engine reads. encode
 * first counts every gradient stop and reserves stops_ to that size. It then sends each display
 * command through std::visit to an add overload, which appends one or more TovelaDrawCommand
 * entries. One semantics command per semantic entry follows the drawing commands. The returned
 * list points into commands_, stops_ and damage_, and its text pointers point into the strings of
 * the frame, so it stays usable only until the next encode and only while that frame lives.
 */
#include "tovela/engine_binding/frame_encoder.h"

#include <algorithm>

namespace tovela::engine_binding {
namespace {

TovelaRect toRect(const ui::Rect& r) {
  return TovelaRect{r.x, r.y, r.width, r.height};
}

// The rect defaults to empty, and all other fields start zeroed. enabled starts at 1 for every
// command; only the semantics overload changes it.
TovelaDrawCommand command(int32_t op, const ui::Rect& rect = {}) {
  TovelaDrawCommand c{};
  c.op = op;
  c.rect = toRect(rect);
  c.enabled = 1;
  return c;
}

// A shape's command: its rectangle, corners and colour.
TovelaDrawCommand shape(int32_t op, const ui::Rect& rect, const ui::CornerRadii& radii,
                        ui::Color color) {
  TovelaDrawCommand c = command(op, rect);
  c.radii[0] = radii.topLeft;
  c.radii[1] = radii.topRight;
  c.radii[2] = radii.bottomRight;
  c.radii[3] = radii.bottomLeft;
  c.color = color.argb;
  return c;
}

int32_t roleOf(ui::SemanticRole role) {
  switch (role) {
    case ui::SemanticRole::Button:
      return TOVELA_ROLE_BUTTON;
    case ui::SemanticRole::TextField:
      return TOVELA_ROLE_TEXT_FIELD;
    case ui::SemanticRole::Text:
      return TOVELA_ROLE_TEXT;
    default:
      return TOVELA_ROLE_OTHER;
  }
}

// Where an image of `width` x `height` pixels goes inside `box` for `fit`.
ui::Rect fitted(ui::ImageFit fit, const ui::Rect& box, float width, float height) {
  // Fill, and any image with a zero or negative size, gets the whole box unchanged. This also
  // keeps the divisions below away from zero.
  if (fit == ui::ImageFit::Fill || width <= 0 || height <= 0) return box;
  const float sx = box.width / width, sy = box.height / height;
  // Example: a 100x50 box holding a 200x200 image gives sx 0.5 and sy 0.25. Cover takes 0.5 and
  // draws 100x100, overflowing the box vertically. The other fits take 0.25 and draw 50x50.
  float scale = fit == ui::ImageFit::Cover ? std::max(sx, sy) : std::min(sx, sy);
  // ScaleDown never enlarges: a 20x20 image in a 100x50 box would get scale 2.5 from min, but is
  // capped at 1 and stays 20x20.
  if (fit == ui::ImageFit::ScaleDown) scale = std::min(scale, 1.0f);
  const float w = width * scale, h = height * scale;
  // The result is centred in the box. For Cover the offsets go negative, so the image starts
  // before the box edge.
  return ui::Rect{box.x + (box.width - w) / 2, box.y + (box.height - h) / 2, w, h};
}

}  // namespace

const TovelaDisplayList& FrameEncoder::encode(const ui::DisplayList& frame) {
  commands_.clear();
  stops_.clear();
  // This first pass only sizes stops_, so the pointers that gradient commands take into it stay
  // valid while the second pass appends.
  size_t stopCount = 0;
  for (const ui::DisplayCommand& item : frame.commands) {
    if (const auto* gradient = std::get_if<ui::FillGradient>(&item)) {
      stopCount += gradient->gradient.stops.size();
    }
  }
  stops_.reserve(stopCount);  // the commands point into it: no reallocation below
  for (const ui::DisplayCommand& item : frame.commands) {
    std::visit([this](const auto& c) { add(c); }, item);
  }
  // Semantics go after every drawing command, into the same command array.
  for (const ui::SemanticEntry& entry : frame.semantics) add(entry);

  damage_.clear();
  for (const ui::Rect& rect : frame.damage.rects) damage_.push_back(toRect(rect));
  // Resetting the whole struct keeps fields from the previous frame from carrying over.
  list_ = TovelaDisplayList{};
  list_.background = frame.background.argb;
  list_.commands = commands_.data();
  list_.command_count = commands_.size();
  // A frame that damages everything is sent as non-partial. Its rects are still copied below.
  list_.partial = frame.damage.all ? 0 : 1;
  list_.damage = damage_.data();
  list_.damage_count = damage_.size();
  return list_;
}

void FrameEncoder::add(const ui::FillRect& c) {
  commands_.push_back(shape(TOVELA_DRAW_RECT, c.rect, {}, c.color));
}

void FrameEncoder::add(const ui::StrokeRect& c) {
  TovelaDrawCommand d = shape(TOVELA_DRAW_BORDER, c.rect, {}, c.color);
  d.width = c.strokeWidth;
  commands_.push_back(d);
}

void FrameEncoder::add(const ui::FillRoundedRect& c) {
  commands_.push_back(shape(TOVELA_DRAW_RECT, c.rect, c.radii, c.color));
}

void FrameEncoder::add(const ui::StrokeRoundedRect& c) {
  TovelaDrawCommand d = shape(TOVELA_DRAW_BORDER, c.rect, c.radii, c.color);
  d.width = c.strokeWidth;
  commands_.push_back(d);
}

void FrameEncoder::add(const ui::FillGradient& c) {
  // A gradient without stops adds no command. It also added nothing to the reserved count, so the
  // two passes agree.
  if (c.gradient.stops.empty()) return;
  // The colour is left empty, because a gradient's colours come from its stops.
  TovelaDrawCommand d = shape(TOVELA_DRAW_GRADIENT, c.rect, c.radii, {});
  d.x0 = c.gradient.start.x;
  d.y0 = c.gradient.start.y;
  d.x1 = c.gradient.end.x;
  d.y1 = c.gradient.end.y;
  // The pointer is taken before this gradient's stops are pushed, so it points at the first of
  // them. The earlier reserve keeps it from moving.
  d.stops = stops_.data() + stops_.size();
  d.stop_count = c.gradient.stops.size();
  for (const ui::GradientStop& stop : c.gradient.stops) {
    stops_.push_back(TovelaGradientStop{stop.position, stop.color.argb});
  }
  commands_.push_back(d);
}

void FrameEncoder::add(const ui::DrawShadow& c) {
  TovelaDrawCommand d = shape(TOVELA_DRAW_SHADOW, c.rect, c.radii, c.color);
  // A shadow reuses x0/y0 for its offset and width for its blur radius.
  d.x0 = c.offset.x;
  d.y0 = c.offset.y;
  d.width = c.blurRadius;
  d.spread = c.spread;
  commands_.push_back(d);
}

void FrameEncoder::add(const ui::PushClip& c) {
  commands_.push_back(shape(TOVELA_DRAW_PUSH_CLIP, c.rect, c.radii, {}));
}

void FrameEncoder::add(const ui::PopClip&) {
  commands_.push_back(command(TOVELA_DRAW_POP_CLIP));
}

// An image that covers its box overflows it: a clip keeps it inside.
void FrameEncoder::add(const ui::DrawImage& c) {
  // An asset that resolves to id 0 draws nothing, not even the clip.
  const EngineImage image = images_(c.asset);
  if (!image.id) return;
  const bool clip = c.fit == ui::ImageFit::Cover;
  // The clip uses the layout box, not the fitted rect, which for Cover is larger than the box.
  if (clip) commands_.push_back(command(TOVELA_DRAW_PUSH_CLIP, c.rect));
  TovelaDrawCommand d = command(
      TOVELA_DRAW_IMAGE,
      fitted(c.fit, c.rect, static_cast<float>(image.width), static_cast<float>(image.height)));
  d.image = image.id;
  commands_.push_back(d);
  if (clip) commands_.push_back(command(TOVELA_DRAW_POP_CLIP));
}

void FrameEncoder::add(const ui::DrawText& c) {
  TovelaDrawCommand d = command(TOVELA_DRAW_TEXT, {c.origin.x, c.origin.y, c.width, c.height});
  d.color = c.color.argb;
  d.text = c.text.data();
  d.text_length = c.text.size();
  // An empty family is sent as null. Otherwise the pointer refers to the frame's own string.
  d.font.family = c.fontFamily.empty() ? nullptr : c.fontFamily.c_str();
  d.font.size = c.fontSize;
  d.font.weight = static_cast<int>(c.weight);
  d.direction = c.direction == ui::TextDirection::RightToLeft ? TOVELA_TEXT_RTL : TOVELA_TEXT_LTR;
  commands_.push_back(d);
}

void FrameEncoder::add(const ui::StrokeArc& c) {
  // The arc is sent as its bounding square. Example: centre (10,10) with radius 5 gives the rect
  // (5,5,10,10).
  const float diameter = 2 * c.radius;
  TovelaDrawCommand d =
      command(TOVELA_DRAW_ARC, {c.center.x - c.radius, c.center.y - c.radius, diameter, diameter});
  d.color = c.color.argb;
  d.width = c.strokeWidth;
  d.start_angle = c.startAngle;
  d.sweep_angle = c.sweepAngle;
  commands_.push_back(d);
}

void FrameEncoder::add(const ui::SemanticEntry& entry) {
  TovelaDrawCommand d = command(TOVELA_DRAW_SEMANTICS, entry.rect);
  d.role = roleOf(entry.role);
  d.text = entry.label.data();
  d.text_length = entry.label.size();
  // This is the only place a command's enabled flag can become 0.
  d.enabled = entry.enabled ? 1 : 0;
  d.focused = entry.focused ? 1 : 0;
  commands_.push_back(d);
}

}  // namespace tovela::engine_binding
