// Figures an engine keeps about its frames, for benchmarks and diagnostics.
// Same thread rules as tovela_embedding.h (the UI thread).
#ifndef TOVELA_ENGINE_DIAGNOSTICS_H_
#define TOVELA_ENGINE_DIAGNOSTICS_H_

#include <stddef.h>
#include <stdint.h>

#include "tovela_embedding.h"

#if defined(__cplusplus)
extern "C" {
#endif

#if defined(_WIN32)

typedef struct {
  size_t struct_size;      // sizeof(TovelaFrameStatistics)
  uint64_t frames;         // frames presented so far
  int64_t last_app_us;     // the app's part of the last frame (build, layout, paint)
  int64_t last_render_us;  // painting the display list off screen and presenting it
  int64_t last_total_us;   // the whole last frame
} TovelaFrameStatistics;

TOVELA_ENGINE_API void TovelaEngineGetFrameStatistics(TovelaEngineRef engine,
                                                      TovelaFrameStatistics* statistics);

#endif  // _WIN32

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // TOVELA_ENGINE_DIAGNOSTICS_H_
