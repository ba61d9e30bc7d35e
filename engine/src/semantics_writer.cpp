/*
 * Turns the visible entries of a frame into JSON lines for a test reader. The constructor takes
 * the output path from the environment and deletes an old history file. write numbers the frame,
 * then builds one line per entry with semanticsLine. It adds the entries to the history only when
 * they changed, then writes the header and entries to a temporary file and renames it over the
 * target.
 */
#include "semantics_writer.h"

#include <cstdio>

#include "diagnostics.h"
#include "utf.h"

namespace tovela::engine {
namespace {

// Any role other than these four is reported as "other".
const char* roleName(int role) {
  switch (role) {
    case TOVELA_ROLE_TEXT:
      return "text";
    case TOVELA_ROLE_BUTTON:
      return "button";
    case TOVELA_ROLE_TEXT_FIELD:
      return "textField";
    case TOVELA_ROLE_IMAGE:
      return "image";
    default:
      return "other";
  }
}

void appendJsonString(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

}  // namespace

std::string semanticsLine(const VisibleEntry& entry) {
  std::string line = "{\"role\":\"";
  line += roleName(entry.role);
  line += "\",\"label\":";
  appendJsonString(line, entry.label);
  // Four longs of up to 20 characters each plus the key names fit well within 160.
  char numbers[160];
  std::snprintf(numbers, sizeof numbers, ",\"x\":%ld,\"y\":%ld,\"width\":%ld,\"height\":%ld",
                static_cast<long>(entry.rect.left), static_cast<long>(entry.rect.top),
                static_cast<long>(entry.rect.right - entry.rect.left),
                static_cast<long>(entry.rect.bottom - entry.rect.top));
  line += numbers;
  line += entry.enabled ? ",\"enabled\":true" : ",\"enabled\":false";
  line += entry.focused ? ",\"focused\":true}" : ",\"focused\":false}";
  return line;
}

SemanticsWriter::SemanticsWriter() {
  // GetEnvironmentVariableW returns 0 when the variable is unset or empty. When the buffer is too
  // small, it returns the size needed, which is at least the buffer size, so a truncated value is
  // ignored.
  wchar_t buffer[MAX_PATH * 2];
  const DWORD length = GetEnvironmentVariableW(L"TOVELA_ENGINE_SEMANTICS_FILE", buffer,
                                               static_cast<DWORD>(std::size(buffer)));
  if (length > 0 && length < std::size(buffer)) path_ = std::wstring(buffer, length);
  // Deleting the history here means it holds only this run's frames.
  if (path_) DeleteFileW((*path_ + L".history").c_str());
}

void SemanticsWriter::appendToHistory(const std::string& entryLines) {
  // Unchanged entries are skipped, except on frame 1. There an empty list equals the initial empty
  // lastHistoryEntries_ and would otherwise never be written.
  if (entryLines == lastHistoryEntries_ && frame_ > 1) return;
  lastHistoryEntries_ = entryLines;
  std::string line = "{\"frame\":" + std::to_string(frame_) + ",\"entries\":[";
  // Every entry line ends with '\n', so find always succeeds and end + 1 steps past it. For
  // example, "A\nB\n" becomes A,B inside the brackets.
  for (size_t start = 0; start < entryLines.size();) {
    const size_t end = entryLines.find('\n', start);
    if (start > 0) line += ',';
    line.append(entryLines, start, end - start);
    start = end + 1;
  }
  line += "]}\n";
  const std::wstring history = *path_ + L".history";
  // With only FILE_APPEND_DATA, each write lands at the end of the file. OPEN_ALWAYS creates the
  // file on first use, and FILE_SHARE_READ lets a reader poll while it is open.
  HANDLE file = CreateFileW(history.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  if (file == INVALID_HANDLE_VALUE ||
      !WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    logLine("cannot write the semantics history " + wideToUtf8(history));
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void SemanticsWriter::write(HWND view, int width, int height, float scale,
                            const std::vector<VisibleEntry>& entries) {
  // When inactive, nothing is written and frame_ does not advance.
  if (!path_) return;
  POINT origin{0, 0};
  // Converts the client origin (0,0) into screen coordinates for screenX and screenY.
  ClientToScreen(view, &origin);
  char header[200];
  std::snprintf(header, sizeof header,
                "{\"frame\":%llu,\"width\":%d,\"height\":%d,\"screenX\":%ld,\"screenY\":%ld,"
                "\"scale\":%.3f}\n",
                static_cast<unsigned long long>(++frame_), width, height,
                static_cast<long>(origin.x), static_cast<long>(origin.y), scale);
  std::string entryLines;
  for (const VisibleEntry& entry : entries) {
    entryLines += semanticsLine(entry);
    entryLines += '\n';
  }
  // The history is appended before the main file is replaced.
  appendToHistory(entryLines);
  const std::string text = header + entryLines;
  const std::wstring temporary = *path_ + L".tmp";
  // CREATE_ALWAYS truncates any temporary file left from an earlier failed write.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    logLine("cannot write the semantics file " + wideToUtf8(temporary));
    return;
  }
  DWORD written = 0;
  const bool ok =
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
      written == text.size();
  // The handle must be closed before MoveFileExW can rename the file; REPLACE_EXISTING swaps the
  // whole frame in at once.
  CloseHandle(file);
  if (!ok || !MoveFileExW(temporary.c_str(), path_->c_str(), MOVEFILE_REPLACE_EXISTING)) {
    logLine("cannot write the semantics file " + wideToUtf8(*path_));
  }
}

}  // namespace tovela::engine
