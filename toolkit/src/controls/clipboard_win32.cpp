/*
 * Backs the clipboard with the Win32 clipboard, converting between UTF-8 strings and UTF-16
 * CF_UNICODETEXT. setText copies the text into a movable global block before it opens the
 * clipboard. getText reads synchronously and calls its callback before returning, passing nullopt
 * when no text is available or the clipboard cannot be opened.
 */
#include <windows.h>

#include <string>

#include "tovela/controls/clipboard.h"

namespace tovela::controls {
namespace {

std::wstring toUtf16(const std::string& text) {
  if (text.empty()) return {};
  // The first call has a null buffer and only measures the length. No terminator is counted
  // because the input size is passed explicitly.
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string toUtf8(const wchar_t* wide) {
  // Passing -1 makes the count include the terminating NUL, so a length of 1 or less means an
  // empty string or a failed conversion.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();  // the terminating NUL
  return text;
}

// Opening fails while another program holds the clipboard; it is usually free again at once.
bool openClipboard() {
  // Makes up to 5 attempts with a 10 ms sleep after each failure, so it gives up after about 50
  // ms.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(10);
  }
  return false;
}

class WindowsClipboard final : public Clipboard {
 public:
  void setText(std::string text) override {
    const std::wstring wide = toUtf16(text);
    // The +1 copies the terminating NUL from c_str, since CF_UNICODETEXT data is NUL-terminated.
    const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!memory) return;
    void* target = GlobalLock(memory);
    memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory);
    if (!openClipboard()) {
      GlobalFree(memory);
      return;
    }
    // Discards every format currently on the clipboard, so only this text remains.
    EmptyClipboard();
    // On success the clipboard owns the memory.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    CloseClipboard();
  }

  void getText(TextCallback done) override {
    std::optional<std::string> text;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && openClipboard()) {
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(data))) {
          text = toUtf8(wide);
          GlobalUnlock(data);
        }
      }
      CloseClipboard();
    }
    // Called exactly once on every path, with nullopt when nothing was read.
    done(std::move(text));
  }
};

}  // namespace

Clipboard& systemClipboard() {
  static WindowsClipboard clipboard;
  return clipboard;
}

}  // namespace tovela::controls
