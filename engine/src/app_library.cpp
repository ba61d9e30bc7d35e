/*
 * Resolves the paths the engine starts from, reads whole files with a size cap, checks the locale
 * data file's header line, and loads the application library and its exports. load tests that the
 * path exists before calling LoadLibraryExW, so a missing library gets its own message. Every
 * failure sets `error` and returns false or null. A partly built AppLibrary is freed by its
 * destructor, which releases the module if it was loaded. Win32 failures are described by
 * describeLastError as the numeric code plus the system's text.
 */
#include "app_library.h"

#include <cstring>
#include <string_view>

#include "utf.h"

namespace tovela::engine {
namespace {

// A colon in the second place ("C:\x", and also "C:x") or a leading slash or backslash (which
// includes "\\server\share") counts as absolute; anything else is joined to the executable's
// folder.
bool isAbsolute(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return true;
  return !path.empty() && (path[0] == L'\\' || path[0] == L'/');
}

std::string describeLastError() {
  // Must run straight after the failing call, since later Win32 calls may overwrite the thread's
  // last error.
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // The system text is allocated by FormatMessageW and freed with LocalFree; its trailing CR/LF
  // are cut so the result reads "error 5 (text)" on one line.
  std::string message = "error " + std::to_string(code);
  if (text) {
    std::string described = wideToUtf8(text);
    while (!described.empty() && (described.back() == '\n' || described.back() == '\r')) {
      described.pop_back();
    }
    message += " (" + described + ")";
    LocalFree(text);
  }
  return message;
}

// Like GetProcAddress, without the cast warning of function pointer conversions.
template <typename Function>
Function lookUp(HMODULE module, const char* name) {
  // GetProcAddress gives null for a missing export, so the copied pointer is null too, which load
  // checks.
  FARPROC address = GetProcAddress(module, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return function;
}

}  // namespace

std::wstring resolveAgainstExecutable(const std::wstring& path) {
  if (isAbsolute(path)) return path;
  // GetModuleFileNameW truncates and returns the full buffer size when the buffer is too small, so
  // a length equal to the size retries with twice the room: 260, then 520, and so on.
  std::wstring executable(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, executable.data(), static_cast<DWORD>(executable.size()));
    if (length < executable.size()) {
      executable.resize(length);
      break;
    }
    executable.resize(executable.size() * 2);
  }
  const size_t slash = executable.find_last_of(L"\\/");
  // The folder is everything before the last separator, or "." when there is none; the relative
  // path is appended after a backslash.
  std::wstring folder = slash == std::wstring::npos ? L"." : executable.substr(0, slash);
  return folder + L"\\" + path;
}

bool readWholeFile(const std::wstring& path, std::vector<uint8_t>& bytes, std::string& error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot open " + wideToUtf8(path) + ": " + describeLastError();
    return false;
  }
  LARGE_INTEGER size{};
  // Files of 1 GiB or more are refused, which keeps the size within both size_t and the DWORD that
  // ReadFile takes.
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart < (1LL << 30);
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file skips ReadFile and succeeds with no bytes; a short read counts as a failure.
    ok = bytes.empty() ||
         (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
          read == bytes.size());
  }
  if (!ok) error = "cannot read " + wideToUtf8(path) + ": " + describeLastError();
  // Reached on success and on failure alike, so the handle is closed on every path after the file
  // opened.
  CloseHandle(file);
  return ok;
}

bool hasLocaleDataHeader(const std::vector<uint8_t>& bytes) {
  constexpr std::string_view kHeader = "TOVELA-LOCALE-DATA 1";
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A file shorter than the header compares unequal and is rejected.
  if (text.substr(0, kHeader.size()) != kHeader) return false;
  std::string_view rest = text.substr(kHeader.size());
  // The header must end the file or be followed by LF or CRLF, so a longer line such as
  // "TOVELA-LOCALE-DATA 10" is rejected.
  return rest.empty() || rest[0] == '\n' || rest.substr(0, 2) == "\r\n";
}

std::unique_ptr<AppLibrary> AppLibrary::load(const std::wstring& path,
                                             const std::string& entrypoint, std::string& error) {
  // Check readability first: LoadLibrary's own error for a missing file is vague.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "the application library " + wideToUtf8(path) + " is missing";
    return nullptr;
  }
  // Owned from here on, so each early return below frees the module through the destructor.
  std::unique_ptr<AppLibrary> library(new AppLibrary());
  library->module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library->module_) {
    error = "cannot load the application library " + wideToUtf8(path) + ": " + describeLastError();
    return nullptr;
  }
  // An empty entry point or "main" both select the library's default entry symbol.
  const std::string entrySymbol =
      entrypoint.empty() || entrypoint == "main" ? TOVELA_APP_DEFAULT_ENTRY_SYMBOL : entrypoint;
  library->attach_ = lookUp<TovelaAppAttachFunction>(library->module_, TOVELA_APP_ATTACH_SYMBOL);
  library->registerPlugins_ = lookUp<TovelaAppRegisterPluginsFunction>(
      library->module_, TOVELA_APP_REGISTER_PLUGINS_SYMBOL);
  library->entry_ = lookUp<TovelaAppEntryFunction>(library->module_, entrySymbol.c_str());
  // Only attach and the entry point are required; a missing plug-in registrant leaves
  // registerPlugins_ null.
  if (!library->attach_) {
    error = "the application library does not export " TOVELA_APP_ATTACH_SYMBOL;
    return nullptr;
  }
  if (!library->entry_) {
    error = "the application library has no entry point " + entrySymbol;
    return nullptr;
  }
  return library;
}

AppLibrary::~AppLibrary() {
  if (module_) FreeLibrary(module_);
}

}  // namespace tovela::engine
