// Small process utilities of the host program: a console of its own under a
// debugger, the command-line arguments as UTF-8, and UTF-16 to UTF-8 conversion.
//
// Results are returned by value and owned by the caller; failures show only as an
// empty result. Call on the main thread (they read process-wide state: the
// command line and the standard streams).
#pragma once

#include <string>
#include <vector>

namespace tovela::host {

// Opens a console for the process and points the standard output and error
// streams at it, then asks the engine to follow the reopened streams. Does nothing
// when no console can be allocated.
void OpenDebugConsole();

// The process's command-line arguments without the program name, each as UTF-8,
// in command-line order. An argument that is not well-formed UTF-16 becomes an
// empty text at its place; a command line that cannot be split gives no arguments.
std::vector<std::string> CommandLineArgumentsUtf8();

// The UTF-8 form of a zero-terminated UTF-16 text. A null pointer, an empty text
// and a text that is not well-formed UTF-16 (a lone surrogate) give "".
std::string WideToUtf8(const wchar_t* text);

}  // namespace tovela::host
