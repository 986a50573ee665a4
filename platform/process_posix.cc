// Starting the next program on POSIX: the suite's path with "/" separators,
// run as it is (no extension is added), no arguments, this environment and
// current directory. Descriptors are close-on-exec, so only the console's
// standard streams are shared.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/process.h"

extern char** environ;

namespace torvane {
namespace {

// The suite's path as the system takes it. A bare name would be searched
// nowhere by the system; it is run from the current directory, as the suite
// does.
std::string NativeProgram(std::string_view program) {
  std::string native(program);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  if (!native.empty() && native.find('/') == std::string::npos) native = "./" + native;
  return native;
}

class PosixProcessLauncher : public ProcessLauncher {
 public:
  bool RunAndWait(std::string_view program) override {
    std::string native = NativeProgram(program);
    if (native.empty()) return false;
    char* argv[] = {native.data(), nullptr};
    pid_t child;
    if (posix_spawn(&child, native.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status;
    while (waitpid(child, &status, 0) < 0) {
      if (errno != EINTR) break;
    }
    return true;
  }

  std::string WhyNotStartable(std::string_view program) override {
    const std::string native = NativeProgram(program);
    struct stat status;
    if (native.empty() || stat(native.c_str(), &status) != 0) return "no such program";
    if (!S_ISREG(status.st_mode)) return "not a program file";
    if (access(native.c_str(), X_OK) != 0) return "not allowed to run";
    return "";
  }
};

}  // namespace

ProcessLauncher& ProcessLauncher::Default() {
  static PosixProcessLauncher launcher;
  return launcher;
}

}  // namespace torvane
