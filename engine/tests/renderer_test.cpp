// The renderer under Wine: arcs that Wine's GDI+ cannot draw (its curve flattening
// recursed until the stack ran out on an arc a little past a quarter turn) are painted,
// and the frame reaches the view's device context.
#include "dib_section.h"
#include "renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "damage_region.h"
#include "display_list.h"
#include "gdiplus_include.h"
#include "image_store.h"
#include "text_system.h"

namespace tovela::engine {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr TovelaColor kWhite = 0xFFFFFFFF;
constexpr TovelaColor kBlue = 0xFF1565C0;

class RendererTest : public testing::Test {
 protected:
  RendererTest() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr);
    renderer_.emplace(text_, images_);
  }
  ~RendererTest() override {
    renderer_.reset();
    if (target_) DeleteObject(target_);
    if (dc_) DeleteDC(dc_);
    Gdiplus::GdiplusShutdown(gdiplusToken_);
  }

  // Paints one frame and copies it into a bitmap of our own, as the view would.
  void paint(const std::vector<TovelaDrawCommand>& commands) {
    const TovelaDisplayList list{kWhite, commands.data(), commands.size()};
    DamageRegion damage;
    damage.addAll();
    renderer_->paint(DisplayList(list), damage, kWidth, kHeight, 1.0f);
    dc_ = CreateCompatibleDC(nullptr);
    target_ = engine::createTopDownDibSection(dc_, kWidth, kHeight, &bits_);
    SelectObject(dc_, target_);
    renderer_->present(dc_, RECT{0, 0, kWidth, kHeight});
  }
  uint32_t at(int x, int y) const {
    return static_cast<const uint32_t*>(bits_)[y * kWidth + x] | 0xFF000000u;
  }

  ULONG_PTR gdiplusToken_ = 0;
  TextSystem text_;
  ImageStore images_{L"."};
  std::optional<Renderer> renderer_;
  HDC dc_ = nullptr;
  HBITMAP target_ = nullptr;
  void* bits_ = nullptr;
};

TovelaDrawCommand arc(float x, float y, float size, float startDegrees, float sweepDegrees) {
  constexpr float kRadians = std::numbers::pi_v<float> / 180;
  TovelaDrawCommand command{};
  command.op = TOVELA_DRAW_ARC;
  command.rect = TovelaRect{x, y, size, size};
  command.color = kBlue;
  command.width = 4;
  command.start_angle = startDegrees * kRadians;
  command.sweep_angle = sweepDegrees * kRadians;
  command.enabled = 1;
  return command;
}

// A spinner at the bottom of a full window, caught where its sweep passes a quarter and a
// half turn: each of these arcs took the process down through GDI+.
TEST_F(RendererTest, PaintsSpinnerArcsJustPastQuarterTurns) {
  paint({arc(620, 577, 32, 99.5018f, 90.0366f), arc(620, 100, 32, 10, 180.02f),
         arc(100, 577, 32, 10, 270.03f)});
  // The first arc runs from about 99.5 degrees (below the centre, a little left) to
  // 189.5 degrees (left of the centre).
  EXPECT_EQ(at(620 + 16 - 3, 577 + 30), kBlue) << "below the centre";
  EXPECT_EQ(at(620 + 1, 577 + 17), kBlue) << "left of the centre";
  EXPECT_EQ(at(620 + 30, 577 + 16), kWhite) << "right of the centre, outside the sweep";
  EXPECT_EQ(at(620 + 16, 577 + 16), kWhite) << "the centre";
}

}  // namespace
}  // namespace tovela::engine
