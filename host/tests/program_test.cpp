// Runs the real program from the deliverable folder, as a person would start it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show_watch.h"

namespace {

constexpr DWORD kStartTimeoutMs = 60000;
constexpr DWORD kExitTimeoutMs = 30000;

std::wstring FullPath(const std::wstring& path) {
  wchar_t full[MAX_PATH];
  ::GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
  return full;
}

std::wstring DeliverableFolder() {
  wchar_t own[MAX_PATH];
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::wstring folder = own;
  folder = folder.substr(0, folder.find_last_of(L"\\/") + 1);
  return FullPath(folder + HOST_DELIVERABLE_FOLDER);
}

// A fresh folder under the temporary folder, removed again with its contents.
class ScratchFolder {
 public:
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
  explicit ShownWindowWatch(DWORD processId) {
    mapping_ = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    sizeof(ShowWatchBlock), kShowWatchMemoryName);
    block_ = static_cast<ShowWatchBlock*>(
        ::MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ShowWatchBlock)));
    if (block_ == nullptr) return;
    block_->watchedProcessId = processId;
    block_->shownHostWindows = 0;
    module_ = ::LoadLibraryW(L"host_show_watch.dll");
    auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(::GetProcAddress(module_, "ShowWatchHook")));
    if (hook != nullptr) hook_ = ::SetWindowsHookExW(WH_CALLWNDPROCRET, hook, module_, 0);
  }
  ~ShownWindowWatch() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
    if (module_ != nullptr) ::FreeLibrary(module_);
    if (block_ != nullptr) ::UnmapViewOfFile(block_);
    if (mapping_ != nullptr) ::CloseHandle(mapping_);
  }
  bool installed() const { return hook_ != nullptr; }
  LONG shownHostWindows() const { return block_ ? block_->shownHostWindows : -1; }

 private:
  HANDLE mapping_ = nullptr;
  ShowWatchBlock* block_ = nullptr;
  HMODULE module_ = nullptr;
  HHOOK hook_ = nullptr;
};

// Waits for `process` while serving this thread's messages. False when it did not end
// in time.
bool WaitServingMessages(HANDLE process, DWORD timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    const DWORD result = ::MsgWaitForMultipleObjects(
        1, &process, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    if (result == WAIT_OBJECT_0) return true;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
}

struct Started {
  PROCESS_INFORMATION process{};
  bool ok = false;
};

Started StartProgram(const std::wstring& program, const std::wstring& workingFolder) {
  Started started;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  std::wstring commandLine = L"\"" + program + L"\"";
  started.ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                CREATE_SUSPENDED, nullptr, workingFolder.c_str(), &startup,
                                &started.process) != FALSE;
  return started;
}

DWORD ExitCode(HANDLE process) {
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(process, &code);
  return code;
}

HWND VisibleMainWindowOf(DWORD processId) {
  struct Search {
    DWORD processId;
    HWND found;
  } search{processId, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t className[64] = {};
        ::GetClassNameW(window, className, 64);
        if (owner == search->processId && ::IsWindowVisible(window) &&
            std::wstring(className) == L"TovelaHostWindow") {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST(ProgramTest, CarriesProductVersionInItsVersionResource) {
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

TEST(ProgramTest, ShowsItsWindowFromAnyWorkingFolderAndEndsWithZeroWhenItIsClosed) {
  if (!HOST_DELIVERABLE_HAS_APP_LIBRARY) GTEST_SKIP() << "no application library is built yet";
  ScratchFolder elsewhere(L"tovela-cwd");
  Started started = StartProgram(DeliverableFolder() + L"\\tovela_app.exe", elsewhere.path());
  ASSERT_TRUE(started.ok);
  ShownWindowWatch watch(started.process.dwProcessId);
  ::ResumeThread(started.process.hThread);

  HWND window = nullptr;
  const ULONGLONG deadline = ::GetTickCount64() + kStartTimeoutMs;
  while (window == nullptr && ::GetTickCount64() < deadline &&
         !WaitServingMessages(started.process.hProcess, 100)) {
    window = VisibleMainWindowOf(started.process.dwProcessId);
  }
  ASSERT_NE(window, nullptr) << "no visible main window; exit code "
                             << ExitCode(started.process.hProcess);
  wchar_t title[64] = {};
  ::GetWindowTextW(window, title, 64);
  EXPECT_STREQ(title, L"tovela_app");

  ::PostMessageW(window, WM_CLOSE, 0, 0);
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

enum class DataFolder { kMissing, kBroken };

class ProgramFailureTest : public testing::TestWithParam<DataFolder> {};

TEST_P(ProgramFailureTest, EndsWithOneAndShowsNoWindowWithoutAUsableDataFolder) {
  ScratchFolder copy(L"tovela-broken");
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
  ASSERT_TRUE(watch.installed());
  ::ResumeThread(started.process.hThread);

  const bool ended = WaitServingMessages(started.process.hProcess, kExitTimeoutMs);
  if (!ended) ::TerminateProcess(started.process.hProcess, 99);
  EXPECT_TRUE(ended);
  EXPECT_EQ(ExitCode(started.process.hProcess), 1u);
  EXPECT_EQ(watch.shownHostWindows(), 0);
  ::CloseHandle(started.process.hProcess);
  ::CloseHandle(started.process.hThread);
}

INSTANTIATE_TEST_SUITE_P(DataFolders, ProgramFailureTest,
                         testing::Values(DataFolder::kMissing, DataFolder::kBroken),
                         [](const testing::TestParamInfo<DataFolder>& info) {
                           return info.param == DataFolder::kMissing ? std::string("Missing")
                                                                     : std::string("Broken");
                         });

}  // namespace
