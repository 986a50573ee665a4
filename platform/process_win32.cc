// Starting the next program on Windows: CreateProcess of the suite's path,
// to which the system adds ".exe", with no arguments, in this console (no
// new one), at normal priority, with this environment and current directory
// and no inherited handles; then an unlimited wait for its end.
//
// The path goes in quotes as the whole command line. Unquoted, a program
// directory with a space in it ("C:\Program Files\...") would make the
// system try "C:\Program.exe" first, so another program could be started
// in place of the chain's.
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace torvane {
namespace {

class Win32ProcessLauncher : public ProcessLauncher {
 public:
  bool RunAndWait(std::string_view program) override {
    if (program.empty() || program.find('"') != std::string_view::npos) return false;
    std::string command_line;
    command_line.reserve(program.size() + 2);
    command_line.append(1, '"').append(program).append(1, '"');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, command_line.data(), nullptr, nullptr,
                          /*bInheritHandles=*/FALSE, NORMAL_PRIORITY_CLASS,
                          /*lpEnvironment=*/nullptr, /*lpCurrentDirectory=*/nullptr, &startup,
                          &process)) {
      return false;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hProcess);
    return true;
  }

  // DETACHED_PROCESS: no console; CREATE_NEW_PROCESS_GROUP: the suite's
  // Ctrl+C does not reach it. Each argument goes in quotes (none may hold
  // one, nor end in a backslash that would escape the closing quote).
  bool StartDetached(std::string_view program, const std::vector<std::string>& arguments) override {
    if (program.empty() || program.find('"') != std::string_view::npos) return false;
    std::string command_line;
    command_line.append(1, '"').append(program).append(1, '"');
    for (const std::string& argument : arguments) {
      if (argument.find('"') != std::string::npos) return false;
      std::string word = argument;
      // A trailing backslash doubled, so that it stays a backslash.
      if (!word.empty() && word.back() == '\\') word.push_back('\\');
      command_line.append(" \"").append(word).append(1, '"');
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, command_line.data(), nullptr, nullptr,
                          /*bInheritHandles=*/FALSE,
                          DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS,
                          /*lpEnvironment=*/nullptr, /*lpCurrentDirectory=*/nullptr, &startup,
                          &process)) {
      return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
  }

  // The system adds ".exe" to a program named without it; the file is
  // looked for under that name, then as named.
  std::string WhyNotStartable(std::string_view program) override {
    if (program.empty()) return "no such program";
    if (program.find('"') != std::string_view::npos) return "a quote in its name";
    for (const std::string& name : {std::string(program) + ".exe", std::string(program)}) {
      const DWORD attributes = ::GetFileAttributesA(name.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) continue;
      return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "not a program file" : "";
    }
    return "no such program";
  }
};

}  // namespace

ProcessLauncher& ProcessLauncher::Default() {
  static Win32ProcessLauncher launcher;
  return launcher;
}

}  // namespace torvane
