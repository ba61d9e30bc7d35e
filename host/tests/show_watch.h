// What the program tests share with the show-watch hook DLL: a named block of shared
// memory in which the hook follows the host windows of one process: how many it
// creates and shows, and where and how large the first one was created.
#pragma once

#include <windows.h>

inline constexpr wchar_t kShowWatchMemoryName[] = L"Local\\TovelaHostShowWatch";

struct ShowWatchBlock {
  DWORD watchedProcessId;
  LONG shownHostWindows;
  LONG createdHostWindows;
  // The first host window's creation arguments, in the program's own pixels.
  LONG createdX, createdY, createdWidth, createdHeight;
};
