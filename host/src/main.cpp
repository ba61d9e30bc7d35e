// The program's entry point, in its wide-character form (linked with -municode).
#include <windows.h>

#include "run_host.h"

int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previousInstance, wchar_t* commandLine,
                      int showCommand) {
  return tovela::host::RunHost(instance, previousInstance, commandLine, showCommand);
}
