// An application library that can attach but has no entry point: the engine refuses it.
#include "tovela_app_interface.h"

extern "C" __declspec(dllexport) int32_t
    TovelaAppAttach(const TovelaAppInterface*, TovelaAppCallbacks*) {
  return TOVELA_APP_OK;
}
