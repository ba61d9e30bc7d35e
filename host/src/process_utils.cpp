/*
 * Wraps process-wide Win32 services: allocating a console and rebinding the standard streams to
 * it, splitting the command line, and converting UTF-16 to UTF-8, which the argument reader uses
 * for each entry.
 */
#include "process_utils.h"

#include <windows.h>

#include <shellapi.h>

#include <io.h>
#include <cstdio>
#include <iostream>

#include "tovela_embedding.h"

namespace tovela::host {

void OpenDebugConsole() {
  if (!::AllocConsole()) return;

  FILE* unused = nullptr;
  if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
    _dup2(_fileno(stdout), 1);
  }
  if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
    // Error output follows standard output when it cannot have the console itself.
    _dup2(_fileno(stdout), 2);
  }
  // Keeps the C++ streams tied to the reopened C streams.
  std::ios::sync_with_stdio(true);
  TovelaEngineResyncOutputStreams();
}

std::vector<std::string> CommandLineArgumentsUtf8() {
  int count = 0;
  wchar_t** entries = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (entries == nullptr) return {};

  std::vector<std::string> arguments;
  // Index 1 skips the program name; the array is one block, released by LocalFree below.
  for (int index = 1; index < count; ++index) {
    arguments.push_back(WideToUtf8(entries[index]));
  }
  ::LocalFree(entries);
  return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
  if (text == nullptr) return {};

  // The size query counts the terminating zero; 0 means the input is not valid UTF-16.
  const int sizeWithTerminator =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  // 1 means only the terminator, an empty text, and 0 means invalid input; both give an empty
  // result.
  if (sizeWithTerminator <= 1) return {};

  std::string utf8(static_cast<size_t>(sizeWithTerminator - 1), '\0');
  // The second call passes the length without the terminator, so for "ab" the size query gives 3,
  // the buffer holds 2 and no zero is written into it.
  const int inputLength = static_cast<int>(::wcslen(text));
  const int written =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, inputLength, utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr);
  if (written == 0) return {};
  return utf8;
}

}  // namespace tovela::host
