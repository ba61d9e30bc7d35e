// SemanticsWriter: the test switch. When the environment variable
// TOVELA_ENGINE_SEMANTICS_FILE names a file, the engine writes into it, after every
// presented frame, what is visible: one JSON object per line, first the frame
//   {"frame":N,"width":W,"height":H,"screenX":X,"screenY":Y,"scale":S}
// (the view's size in pixels and its client origin on the screen), then one line
// per visible text or control
//   {"role":"button","label":"Sign in","x":..,"y":..,"width":..,"height":..,"enabled":true}
// with rectangles in the view's client pixels. The file is replaced whole (written
// beside it and renamed), so a reader never sees half a frame.
// Beside it, FILE.history keeps every frame whose entries differ from the frame before,
// one line each, {"frame":N,"entries":[...]}, appended from the engine's start on: a
// reader that polls sees what was on screen for a moment only, however late it looks.
// A line is complete once its line break is written. UI thread.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "visible_entries.h"

namespace tovela::engine {

class SemanticsWriter {
 public:
  // Reads the environment; inactive when the variable is unset or empty.
  SemanticsWriter();
  bool active() const { return path_.has_value(); }
  void write(HWND view, int width, int height, float scale,
             const std::vector<VisibleEntry>& entries);

 private:
  void appendToHistory(const std::string& entryLines);

  std::optional<std::wstring> path_;
  uint64_t frame_ = 0;
  std::string lastHistoryEntries_;
};

// The JSON text of one entry's line (without the line break).
std::string semanticsLine(const VisibleEntry& entry);

}  // namespace tovela::engine
