// GDI+ needs COM's property types, which WIN32_LEAN_AND_MEAN leaves out of windows.h.
#pragma once

// clang-format off
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
// clang-format on
