// What the program tests share with the show-watch hook DLL: a named block of shared
// memory in which the hook counts the host windows that one process shows.
#pragma once

#include <windows.h>

inline constexpr wchar_t kShowWatchMemoryName[] = L"Local\\TovelaHostShowWatch";

struct ShowWatchBlock {
  DWORD watchedProcessId;
  LONG shownHostWindows;
};
