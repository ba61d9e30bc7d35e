/*
 * Tests WideToUtf8 directly, and CommandLineArgumentsUtf8 through a separate probe program, since
 * that function reads the process's own command line. ArgumentsSeenByProbe starts
 * host_arguments_probe.exe from this test's directory with a chosen command line, reads its output
 * through a pipe and decodes the hex lines back into bytes. The cases expect ill-formed UTF-16 to
 * give an empty string, not a partial or replaced one.
 */
#include "process_utils.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tovela::host {
namespace {

struct WideCase {
  const char* name;
  const wchar_t* input;
  std::string expected;
};

class WideToUtf8Test : public testing::TestWithParam<WideCase> {};

TEST_P(WideToUtf8Test, ConvertsOrGivesEmptyText) {
  EXPECT_EQ(WideToUtf8(GetParam().input), GetParam().expected);
}

// A lone surrogate in either position empties the whole result, while a well-formed pair after "a"
// becomes a four-byte UTF-8 sequence.
INSTANTIATE_TEST_SUITE_P(
    Texts, WideToUtf8Test,
    testing::Values(WideCase{"NullPointer", nullptr, ""}, WideCase{"Empty", L"", ""},
                    WideCase{"Ascii", L"tovela", "tovela"},
                    WideCase{"Persian", L"\x0633\x0644\x0627\x0645",
                             "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
                    WideCase{"SurrogatePair", L"a\xD83D\xDE00", "a\xF0\x9F\x98\x80"},
                    WideCase{"LoneHighSurrogate", L"a\xD800z", ""},
                    WideCase{"LoneLowSurrogate", L"\xDC00", ""}),
    [](const testing::TestParamInfo<WideCase>& info) { return std::string(info.param.name); });

// Starts the probe program next to this test with `commandLine` and returns the
// arguments it found, decoded from its hex lines.
std::vector<std::string> ArgumentsSeenByProbe(const std::wstring& commandLine) {
  wchar_t ownPath[MAX_PATH];
  ::GetModuleFileNameW(nullptr, ownPath, MAX_PATH);
  std::wstring probe = ownPath;
  // Keeps everything up to and including the last backslash or slash. With neither, npos + 1 wraps
  // to 0 and the probe name stands alone.
  probe = probe.substr(0, probe.find_last_of(L"\\/") + 1) + L"host_arguments_probe.exe";

  // The pipe's handles are made inheritable so the child gets the write end. The read end is then
  // made non-inheritable, so only this process holds it.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe failed";
    return {};
  }
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring mutableLine = commandLine;
  // The application name is given separately, so the command line's first token is only what the
  // probe sees as its program name. CreateProcessW may write into the command-line buffer, which
  // is why a mutable copy is passed.
  const BOOL started = ::CreateProcessW(probe.c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  ::CloseHandle(writeEnd);
  if (!started) {
    ::CloseHandle(readEnd);
    ADD_FAILURE() << "the probe did not start";
    return {};
  }

  std::string output;
  char buffer[512];
  DWORD read = 0;
  // Reads until ReadFile fails or returns no bytes, which happens once every write end is closed.
  // This ends because this process closed its own write end right after starting the child,
  // leaving the child as the only writer.
  while (::ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    output.append(buffer, read);
  }
  ::CloseHandle(readEnd);
  // Two minutes in milliseconds. By this point the output has already ended, so the wait only
  // matters if the probe hangs.
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);  // a hang only
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);

  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);
  // The first line is "count N"; the number after its first space is how many argument lines to
  // read.
  const size_t count = std::stoul(line.substr(line.find(' ') + 1));
  std::vector<std::string> arguments;
  for (size_t index = 0; index < count && std::getline(lines, line); ++index) {
    // The probe's stdout is in text mode, so each "\n" arrives as "\r\n", and the carriage return
    // is dropped before decoding.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string argument;
    // Each pair of hex digits becomes one byte: "6f6b" gives "ok", and an empty line gives an
    // empty argument.
    for (size_t at = 0; at + 1 < line.size(); at += 2) {
      argument.push_back(static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16)));
    }
    arguments.push_back(argument);
  }
  // A probe that printed fewer lines than its count fails here, and the raw output is shown.
  EXPECT_EQ(arguments.size(), count) << output;
  return arguments;
}

struct CommandLineCase {
  const char* name;
  std::wstring commandLine;
  std::vector<std::string> expected;
};

class CommandLineArgumentsUtf8Test : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineArgumentsUtf8Test, GivesArgumentsWithoutProgramNameInOrder) {
  EXPECT_EQ(ArgumentsSeenByProbe(GetParam().commandLine), GetParam().expected);
}

// The program-name token, quoted or not, is never among the results. A lone surrogate empties only
// the argument that contains it, and its neighbours stay intact and in order.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CommandLineArgumentsUtf8Test,
    testing::Values(
        CommandLineCase{"NoArguments", L"probe.exe", {}},
        CommandLineCase{"ProgramNameWithSpaces", L"\"C:\\some folder\\probe.exe\" one", {"one"}},
        CommandLineCase{"KeepsOrder", L"probe.exe one two three", {"one", "two", "three"}},
        CommandLineCase{
            "EmptyArgumentKeepsItsPlace", L"probe.exe first \"\" last", {"first", "", "last"}},
        CommandLineCase{"QuotedArgumentWithSpaces", L"probe.exe \"two words\"", {"two words"}},
        CommandLineCase{"PersianText",
                        L"probe.exe \x0633\x0644\x0627\x0645 ok",
                        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", "ok"}},
        CommandLineCase{"LoneSurrogateBecomesEmptyBetweenIntactNeighbours",
                        L"probe.exe left a\xD800z right",
                        {"left", "", "right"}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace tovela::host
