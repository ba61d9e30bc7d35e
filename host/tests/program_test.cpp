// Runs the real program from the deliverable folder, as a person would start it, and
// with the tests' recording engine in place of the real one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "show_watch.h"

namespace {

// Bounds that only a hang exceeds: a start under Wine on a loaded machine can be slow.
constexpr DWORD kStartTimeoutMs = 120000;
// kExitTimeoutMs bounds how long a started program may take to end, whether it was closed or is
// failing by itself; both bounds are in milliseconds.
constexpr DWORD kExitTimeoutMs = 120000;

// Resolves the path against the current folder and collapses its "." and ".." parts, so the
// deliverable folder comes out absolute whatever the working folder is.
std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return full;
}

// The folder of this test program, with a trailing separator.
std::wstring OwnFolder() {
  wchar_t own[MAX_PATH];
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring folder = own;
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

std::wstring DeliverableFolder() {
  // HOST_DELIVERABLE_FOLDER is appended to this program's own folder, so the deliverable is found
  // relative to the test binary and not to the working folder.
  return FullPath(OwnFolder() + HOST_DELIVERABLE_FOLDER);
}

// A fresh folder under the temporary folder, removed again with its contents.
class ScratchFolder {
 public:
  // The process id in the name keeps concurrent test processes apart. Removing first clears
  // whatever an earlier run with the same id left behind, so the folder starts empty.
  explicit ScratchFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + name + L"-" + std::to_wstring(::GetCurrentProcessId());
    Remove(path_);
    ::CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() { Remove(path_); }
  const std::wstring& path() const { return path_; }

 private:
  // Deletes depth first: files and subfolders go before the folder itself, because
  // RemoveDirectoryW only removes an empty folder. The "." and ".." entries are skipped, otherwise
  // the recursion would climb into the folder itself or its parent.
  static void Remove(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          Remove(child);
        } else {
          ::DeleteFileW(child.c_str());
        }
      } while (::FindNextFileW(search, &found));
      ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
  }
  std::wstring path_;
};

// Reads the whole file in 4096-byte pieces until ReadFile reports zero bytes. A file that can't be
// opened yields an empty string, so the log checks then fail on an empty log. FILE_SHARE_WRITE
// lets it open a file that another handle still holds for writing.
std::string ReadFile(const std::wstring& path) {
  std::string bytes;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    bytes.append(buffer, read);
  }
  ::CloseHandle(file);
  return bytes;
}

// Creates the file or truncates an existing one. The assertion ends only this helper, so a failed
// creation is reported but the caller carries on.
void WriteFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(file);
}

// Counts the host windows that one process shows while it runs, through a global
// hook that the system loads into that process.
class ShownWindowWatch {
 public:
  // The shared block is created and zeroed before the hook is set, and the hook counts only
  // windows of a process whose id equals watchedProcessId. The DLL is loaded here too, since
  // SetWindowsHookExW needs the hook's address inside a module; thread id 0 makes the hook global.
  // Without a view or a hook address, hook_ stays null, and installed() reports that.
  explicit ShownWindowWatch(DWORD processId) {
    mapping_ = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    sizeof(ShowWatchBlock), kShowWatchMemoryName);
    block_ = static_cast<ShowWatchBlock*>(
        ::MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ShowWatchBlock)));
    if (block_ == nullptr) return;
    *block_ = ShowWatchBlock{};
    block_->watchedProcessId = processId;
    module_ = ::LoadLibraryW(L"host_show_watch.dll");
    auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "ShowWatchHook")));
    if (hook != nullptr) hook_ = ::SetWindowsHookExW(WH_CALLWNDPROCRET, hook, module_, 0);
  }
  // Undoes the constructor in reverse order, unhooking before the view and the mapping are
  // released.
  ~ShownWindowWatch() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
    if (module_ != nullptr) ::FreeLibrary(module_);
    if (block_ != nullptr) ::UnmapViewOfFile(block_);
    if (mapping_ != nullptr) ::CloseHandle(mapping_);
  }
  bool installed() const { return hook_ != nullptr; }
  // -1 means there is no shared block, a value no hook count can reach, so a check against 0 or 1
  // fails visibly.
  LONG shownHostWindows() const { return block_ ? block_->shownHostWindows : -1; }
  // What the process created: how many host windows, and the first one's rectangle.
  ShowWatchBlock seen() const { return block_ ? *block_ : ShowWatchBlock{}; }

 private:
  HANDLE mapping_ = nullptr;
  ShowWatchBlock* block_ = nullptr;
  HMODULE module_ = nullptr;
  HHOOK hook_ = nullptr;
};

// Waits for `process` while serving this thread's messages. False when it did not end
// in time.
bool WaitServingMessages(HANDLE process, DWORD timeoutMs) {
  // The deadline uses the 64-bit tick count, so it does not wrap, and each turn waits only for the
  // time still left.
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    // WAIT_OBJECT_0 means the process has ended; any other return means input arrived for this
    // thread. Every queued message is then dispatched before the next wait, so that wait blocks
    // until new input arrives or the process ends.
    const DWORD result = ::MsgWaitForMultipleObjects(
        1, &process, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) return true;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
}

// ok is false when CreateProcessW failed, and process then holds no handles.
struct Started {
  PROCESS_INFORMATION process{};
  bool ok = false;
};

// Starts `program` suspended; `arguments` follow its quoted name on the command line.
Started StartProgram(const std::wstring& program, const std::wstring& workingFolder,
                     const std::wstring& arguments = L"") {
  Started started;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // The name is quoted so that a path with spaces stays one argument. arguments is appended as it
  // is, so it must begin with its own separating space, as " first ..." does.
  std::wstring commandLine = L"\"" + program + L"\"" + arguments;
  // CREATE_SUSPENDED lets the caller set up its watch before any of the program's code runs. The
  // caller must call ResumeThread on process.hThread and close both handles.
  started.ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                CREATE_SUSPENDED, nullptr, workingFolder.c_str(), &startup,
                                &started.process) != FALSE;
  return started;
}

DWORD ExitCode(HANDLE process) {
  // STILL_ACTIVE is kept when the code can't be read, so a check against 0 or 1 fails in that case
  // too.
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(process, &code);
  return code;
}

// The host window of that process; with `visibleOnly`, only once it is shown.
HWND MainWindowOf(DWORD processId, bool visibleOnly) {
  struct Search {
    DWORD processId;
    bool visibleOnly;
    HWND found;
  } search{processId, visibleOnly, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t className[64] = {};
        ::GetClassNameW(window, className, 64);
        // A match needs the process's id, the host window class and, with visibleOnly, visibility.
        // The first matching top-level window stops the enumeration.
        if (owner == search->processId && (!search->visibleOnly || ::IsWindowVisible(window)) &&
            std::wstring(className) == L"TovelaHostWindow") {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits, serving this thread's messages, for the host window of the started process.
HWND AwaitMainWindow(const Started& started, bool visibleOnly) {
  HWND window = nullptr;
  // Polls in steps of 100 ms: each turn serves messages and then searches again. The loop ends
  // when a window is found, when kStartTimeoutMs has passed, or when the process has ended; the
  // last two cases return null.
  const ULONGLONG deadline = ::GetTickCount64() + kStartTimeoutMs;
  while (window == nullptr && ::GetTickCount64() < deadline &&
         !WaitServingMessages(started.process.hProcess, 100)) {
    window = MainWindowOf(started.process.dwProcessId, visibleOnly);
  }
  return window;
}

// Where the main window is created at the screen's DPI. The DPI is 96 unless the
// environment's TOVELA_EXPECTED_DPI names the DPI that the Wine prefix was set to.
struct Placement {
  int dpi;
  LONG x, y, width, height;
};

// The value goes through atoi, so an unset variable means 96 and a non-numeric one means 0. Only
// 96 and 120 have placements; any other DPI records a failure and returns zeros, which the later
// comparisons also reject. At 120, 10 × 120 / 96 = 12.5 truncates to 12, and 1280 × 120 / 96 =
// 1600.
Placement ExpectedPlacement() {
  const char* named = std::getenv("TOVELA_EXPECTED_DPI");
  const int dpi = named ? std::atoi(named) : 96;
  for (const Placement& placement :
       {Placement{96, 10, 10, 1280, 720}, Placement{120, 12, 12, 1600, 900}}) {
    if (placement.dpi == dpi) return placement;
  }
  ADD_FAILURE() << "no placement known for " << dpi << " DPI";
  return {dpi, 0, 0, 0, 0};
}

TEST(ProgramTest, CarriesProductVersionInItsVersionResource) {
  // The version is read from the built program in the deliverable folder, under the string table
  // key "040904e4".
  const std::wstring program = DeliverableFolder() + L"\\tovela_app.exe";
  const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904e4\\ProductVersion", &value,
                               &length));
  EXPECT_STREQ(static_cast<const wchar_t*>(value), L"1.0.0+1");
}

TEST(ProgramTest, ShowsItsScaledWindowFromAnyWorkingFolderAndEndsWithZeroWhenItIsClosed) {
  ScratchFolder elsewhere(L"tovela-cwd");
  // The working folder is a scratch folder, not the deliverable's, so the program must find its
  // own files without relying on the working folder.
  Started started = StartProgram(DeliverableFolder() + L"\\tovela_app.exe", elsewhere.path());
  ASSERT_TRUE(started.ok);
  // The watch is built while the program is still suspended, so the hook is in place before the
  // program can create its first window.
  ShownWindowWatch watch(started.process.dwProcessId);
  ::ResumeThread(started.process.hThread);

  const HWND window = AwaitMainWindow(started, /*visibleOnly=*/true);
  ASSERT_NE(window, nullptr) << "no visible main window; exit code "
                             << ExitCode(started.process.hProcess);
  wchar_t title[64] = {};
  ::GetWindowTextW(window, title, 64);
  EXPECT_STREQ(title, L"tovela_app");
  // Origin (10, 10) and size 1280 x 720, scaled by the screen's DPI over 96, truncated.
  const ShowWatchBlock seen = watch.seen();
  const Placement expected = ExpectedPlacement();
  // Exactly one host window must be created; the coordinates come from the hook's copy of the
  // CREATESTRUCTW of that first window.
  EXPECT_EQ(seen.createdHostWindows, 1);
  EXPECT_EQ(seen.createdX, expected.x) << "at " << expected.dpi << " DPI";
  EXPECT_EQ(seen.createdY, expected.y) << "at " << expected.dpi << " DPI";
  EXPECT_EQ(seen.createdWidth, expected.width) << "at " << expected.dpi << " DPI";
  EXPECT_EQ(seen.createdHeight, expected.height) << "at " << expected.dpi << " DPI";

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  // Messages are served while waiting. A program still running after the bound is terminated with
  // code 99, so the exit code check fails too and no process outlives the test.
  const bool ended = WaitServingMessages(started.process.hProcess, kExitTimeoutMs);
  if (!ended) ::TerminateProcess(started.process.hProcess, 99);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ExitCode(started.process.hProcess), 0u);
  // The watch that the failure cases rely on does see a shown window.
  EXPECT_TRUE(watch.installed());
  EXPECT_GE(watch.shownHostWindows(), 1);
  ::CloseHandle(started.process.hProcess);
  ::CloseHandle(started.process.hThread);
}

// The lines of the recording engine's log that start with `prefix`, without it.
std::vector<std::string> LogLines(const std::string& log, const std::string& prefix) {
  // Keeps the lines that start with prefix, using rfind at position 0 as a starts-with test, and
  // strips the prefix from each.
  std::vector<std::string> lines;
  std::istringstream stream(log);
  for (std::string line; std::getline(stream, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

// Turns each pair of hex digits into one byte, for example "4142" into "AB"; an odd trailing digit
// is ignored. In hex, an argument that is empty, has spaces or holds non-ASCII bytes still fits on
// one log line.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t at = 0; at + 1 < hex.size(); at += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(ProgramTest, HandsItsArgumentsToTheEngineAndRegistersItsFivePluginsInOrder) {
  // The program and the link launcher beside the recording engine, named as the real one.
  ScratchFolder copy(L"tovela-recorded");
  // The recording engine is copied under the real engine's file name, so the unchanged program
  // loads it in place of the real one.
  for (const wchar_t* file : {L"tovela_app.exe", L"tovela_link_launcher.dll"}) {
    ASSERT_TRUE(::CopyFileW((DeliverableFolder() + L"\\" + file).c_str(),
                            (copy.path() + L"\\" + file).c_str(), FALSE));
  }
  ASSERT_TRUE(::CopyFileW((OwnFolder() + L"tovela_host_fake_engine.dll").c_str(),
                          (copy.path() + L"\\tovela_engine.dll").c_str(), FALSE));
  const std::wstring log = copy.path() + L"\\engine.log";
  ::SetEnvironmentVariableW(L"FAKE_ENGINE_LOG_FILE", log.c_str());
  // Covers a plain word, an empty quoted argument, a non-ASCII word written as UTF-16 escapes, and
  // a quoted argument with a space.
  Started started = StartProgram(copy.path() + L"\\tovela_app.exe", copy.path(),
                                 L" first \"\" \x0633\x0644\x0627\x0645 \"two words\"");
  ::SetEnvironmentVariableW(L"FAKE_ENGINE_LOG_FILE", nullptr);
  ASSERT_TRUE(started.ok);
  ::ResumeThread(started.process.hThread);

  // The recording engine draws no frame, so the window stays hidden; closing it ends
  // the program once its message loop runs, after the plug-ins were registered.
  const HWND window = AwaitMainWindow(started, /*visibleOnly=*/false);
  // EXPECT rather than ASSERT, so the test still waits for the program to end and checks its log
  // when no window appears.
  EXPECT_NE(window, nullptr) << "no main window; exit code " << ExitCode(started.process.hProcess);
  if (window != nullptr) ::PostMessageW(window, WM_CLOSE, 0, 0);
  const bool ended = WaitServingMessages(started.process.hProcess, kExitTimeoutMs);
  if (!ended) ::TerminateProcess(started.process.hProcess, 99);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ExitCode(started.process.hProcess), 0u);
  ::CloseHandle(started.process.hProcess);
  ::CloseHandle(started.process.hThread);

  const std::string events = ReadFile(log);
  std::vector<std::string> arguments;
  for (const std::string& hex : LogLines(events, "argument ")) arguments.push_back(FromHex(hex));
  // The empty argument must arrive as an empty string and the non-ASCII one as the UTF-8 bytes
  // listed; the whole log is printed on a mismatch.
  EXPECT_EQ(arguments, (std::vector<std::string>{"first", "", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
                                                 "two words"}))
      << events;

  // Each plug-in's own registrar, in the product's order, each installing its channel.
  std::vector<std::string> registrations;
  std::istringstream lines(events);
  for (std::string line; std::getline(lines, line);) {
    // Only "registrar " and "handler " lines are kept, so other log lines may sit between them
    // without breaking the order check.
    if (line.rfind("registrar ", 0) == 0 || line.rfind("handler ", 0) == 0) {
      registrations.push_back(line);
    }
  }
  EXPECT_EQ(registrations,
            (std::vector<std::string>{
                "registrar DocumentDatabasePlugin", "handler tovela/document_database",
                "registrar AuthenticationPlugin", "handler tovela/authentication",
                "registrar BackendCorePlugin", "handler tovela/backend_core",
                "registrar FileStoragePlugin", "handler tovela/file_storage",
                "registrar LinkLauncherPlugin", "handler tovela/link_launcher"}));
}

// kMissing starts the program with no data folder; kBroken gives it one whose app.so and
// icudtl.dat hold plain text.
enum class DataFolder { kMissing, kBroken };

class ProgramFailureTest : public testing::TestWithParam<DataFolder> {};

TEST_P(ProgramFailureTest, EndsWithOneAndShowsNoWindowWithoutAUsableDataFolder) {
  ScratchFolder copy(L"tovela-broken");
  // The real engine is copied here, so each case runs the real program against the data folder
  // prepared below.
  for (const wchar_t* file :
       {L"tovela_app.exe", L"tovela_engine.dll", L"tovela_link_launcher.dll"}) {
    ASSERT_TRUE(::CopyFileW((DeliverableFolder() + L"\\" + file).c_str(),
                            (copy.path() + L"\\" + file).c_str(), FALSE))
        << "copying the deliverable's files";
  }
  if (GetParam() == DataFolder::kBroken) {
    const std::wstring data = copy.path() + L"\\data";
    ::CreateDirectoryW(data.c_str(), nullptr);
    ::CreateDirectoryW((data + L"\\app_assets").c_str(), nullptr);
    WriteFile(data + L"\\app.so", "not a library");
    WriteFile(data + L"\\icudtl.dat", "not locale data");
  }

  Started started = StartProgram(copy.path() + L"\\tovela_app.exe", copy.path());
  ASSERT_TRUE(started.ok);
  ShownWindowWatch watch(started.process.dwProcessId);
  // A hook that isn't installed counts nothing, and the zero check would then prove nothing, so
  // the test stops here.
  ASSERT_TRUE(watch.installed());
  ::ResumeThread(started.process.hThread);

  const bool ended = WaitServingMessages(started.process.hProcess, kExitTimeoutMs);
  if (!ended) ::TerminateProcess(started.process.hProcess, 99);
  EXPECT_TRUE(ended);
  // The program must end by itself with code 1 and never show a host window, since nothing in this
  // test closes it.
  EXPECT_EQ(ExitCode(started.process.hProcess), 1u);
  EXPECT_EQ(watch.shownHostWindows(), 0);
  ::CloseHandle(started.process.hProcess);
  ::CloseHandle(started.process.hThread);
}

INSTANTIATE_TEST_SUITE_P(DataFolders, ProgramFailureTest,
                         testing::Values(DataFolder::kMissing, DataFolder::kBroken),
                         [](const testing::TestParamInfo<DataFolder>& info) {
                           // Names the two instances Missing and Broken in the test output.
                           return info.param == DataFolder::kMissing ? std::string("Missing")
                                                                     : std::string("Broken");
                         });

}  // namespace
