// FrameEncoder: a frame of the toolkit (ui::DisplayList) in the engine's terms
// (TovelaDisplayList): its drawing commands, then its semantic entries as
// TOVELA_DRAW_SEMANTICS commands, and its damage.
//
// The list that encode() returns points into the encoder's buffers and stays valid until the
// next encode; the buffers are reused, so encoding a frame allocates little. The toolkit names
// an image by its asset and the engine by an id: the encoder asks `images` for each (an id of
// 0 leaves the image out). UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tovela/ui/display_list.h"
#include "tovela_app_interface.h"

namespace tovela::engine_binding {

struct EngineImage {
  uint32_t id = 0;  // 0 when it could not be decoded
  int32_t width = 0;
  int32_t height = 0;
};

class FrameEncoder {
 public:
  using ImageLookup = std::function<EngineImage(const std::string& asset)>;

  explicit FrameEncoder(ImageLookup images) : images_(std::move(images)) {}

  const TovelaDisplayList& encode(const ui::DisplayList& frame);

 private:
  void add(const ui::FillRect& c);
  void add(const ui::StrokeRect& c);
  void add(const ui::FillRoundedRect& c);
  void add(const ui::StrokeRoundedRect& c);
  void add(const ui::FillGradient& c);
  void add(const ui::DrawShadow& c);
  void add(const ui::PushClip& c);
  void add(const ui::PopClip& c);
  void add(const ui::DrawImage& c);
  void add(const ui::DrawText& c);
  void add(const ui::StrokeArc& c);
  void add(const ui::SemanticEntry& entry);

  ImageLookup images_;
  std::vector<TovelaDrawCommand> commands_;
  std::vector<TovelaGradientStop> stops_;
  std::vector<TovelaRect> damage_;
  TovelaDisplayList list_{};
};

}  // namespace tovela::engine_binding
