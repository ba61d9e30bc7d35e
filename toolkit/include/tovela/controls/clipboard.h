// Clipboard: where text fields copy to and paste from.
//
// The process uses one clipboard: the one installed with setInstance (tests install a
// MemoryClipboard), otherwise the system clipboard (the Windows clipboard in the Windows build,
// a process-local one in the native build). UI thread only. getText may answer later (a
// platform may need a round trip); it always answers on the UI thread, and at most once.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tovela::controls {

class Clipboard {
 public:
  using TextCallback = std::function<void(std::optional<std::string> text)>;

  virtual ~Clipboard() = default;
  // Replaces the clipboard's contents with UTF-8 text.
  virtual void setText(std::string text) = 0;
  // Answers with the clipboard's text (UTF-8), or nothing when it holds no text.
  virtual void getText(TextCallback done) = 0;

  static Clipboard& instance();
  // Installs a clipboard (not owned; null goes back to the system clipboard); returns the
  // previous installed one.
  static Clipboard* setInstance(Clipboard* clipboard);
};

// Holds the text in memory and answers at once.
class MemoryClipboard final : public Clipboard {
 public:
  void setText(std::string text) override { text_ = std::move(text); }
  void getText(TextCallback done) override { done(text_); }
  const std::optional<std::string>& text() const { return text_; }

 private:
  std::optional<std::string> text_;
};

// The platform's clipboard.
Clipboard& systemClipboard();

}  // namespace tovela::controls
