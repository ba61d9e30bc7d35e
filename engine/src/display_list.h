// DisplayList: the engine's own copy of a frame's drawing commands, with the texts
// they point to, so the app may free its list as soon as present_frame returns.
#pragma once

#include <vector>

#include "tovela_app_interface.h"

namespace tovela::engine {

class DisplayList {
 public:
  DisplayList() = default;
  explicit DisplayList(const TovelaDisplayList& list);
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;
  DisplayList(DisplayList&&) = default;
  DisplayList& operator=(DisplayList&&) = default;

  TovelaColor background() const { return background_; }
  const std::vector<TovelaDrawCommand>& commands() const { return commands_; }
  // False when any pixel may differ from the list before; else only those inside damage().
  bool partial() const { return partial_; }
  const std::vector<TovelaRect>& damage() const { return damage_; }

 private:
  TovelaColor background_ = 0xFFFFFFFF;
  bool partial_ = false;
  std::vector<TovelaRect> damage_;
  std::vector<TovelaDrawCommand> commands_;
  // Every text and family name, back to back. A vector, not a string: moving the list
  // must keep the characters where the commands point, and a short string keeps them
  // inside the object itself.
  std::vector<char> storage_;
  std::vector<TovelaGradientStop> stops_;  // every gradient's stops, back to back
};

}  // namespace tovela::engine
