// GDI+ needs COM's property types, which WIN32_LEAN_AND_MEAN leaves out of windows.h.
#pragma once

#include <gdiplus.h>
#include <objidl.h>
#include <windows.h>
