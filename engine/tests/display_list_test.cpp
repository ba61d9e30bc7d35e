// The engine's copy of a frame: the texts, family names and gradient stops that its
// commands point to belong to the copy, and stay where the commands point when the
// copy is moved (the engine moves each new frame into its current one).
#include "display_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tovela::engine {
namespace {

TEST(DisplayListTest, CommandsPointIntoTheCopyAlsoAfterItIsMoved) {
  // Short: a string would keep both inside itself.
  std::string label = "Loading";
  std::string family = "Inter";
  TovelaGradientStop stops[2] = {{0, 0xFF000000}, {1, 0xFFFFFFFF}};
  TovelaDrawCommand commands[2] = {};
  commands[0].op = TOVELA_DRAW_TEXT;
  commands[0].text = label.data();
  commands[0].text_length = label.size();
  commands[0].font.family = family.c_str();
  commands[1].op = TOVELA_DRAW_GRADIENT;
  commands[1].stops = stops;
  commands[1].stop_count = 2;

  DisplayList copied(TovelaDisplayList{0xFFFFFFFF, commands, 2});
  label.assign(label.size(), '?');
  family.assign(family.size(), '?');
  stops[1].color = 0;
  DisplayList current;
  current = std::move(copied);
  copied = DisplayList(TovelaDisplayList{0xFFFFFFFF, commands, 1});  // reuses the old place

  const TovelaDrawCommand& text = current.commands()[0];
  EXPECT_EQ(std::string(text.text, text.text_length), "Loading");
  EXPECT_STREQ(text.font.family, "Inter");
  EXPECT_EQ(current.commands()[1].stops[1].color, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tovela::engine
