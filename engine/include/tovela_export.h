// Export and import markers for the engine's C interfaces.
//
// The engine is a DLL on Windows; on other platforms (the native test build) the
// same declarations are plain functions of whatever library implements them.
#ifndef TOVELA_EXPORT_H_
#define TOVELA_EXPORT_H_

#if defined(_WIN32)
#if defined(TOVELA_ENGINE_IMPLEMENTATION)
#define TOVELA_ENGINE_API __declspec(dllexport)
#else
#define TOVELA_ENGINE_API __declspec(dllimport)
#endif
#else
#define TOVELA_ENGINE_API __attribute__((visibility("default")))
#endif

#endif  // TOVELA_EXPORT_H_
