// Starting the next program on POSIX: the suite's path with "/" separators,
// run as it is (no extension is added), no arguments, this environment and
// current directory. Descriptors are close-on-exec, so only the console's
// standard streams are shared.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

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

  // The child gets a session of its own (no terminal: a hang-up of the
  // suite's terminal does not end it) and /dev/null as its standard streams.
  // It is not waited for: once this process ends, the system reaps it.
  bool StartDetached(std::string_view program, const std::vector<std::string>& arguments) override {
    std::string native = NativeProgram(program);
    if (native.empty()) return false;
    std::vector<std::string> words(arguments);
    std::vector<char*> argv;
    argv.push_back(native.data());
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    if (posix_spawn_file_actions_init(&actions) != 0) {
      posix_spawnattr_destroy(&attributes);
      return false;
    }
    bool ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0;
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
      ready = ready && posix_spawn_file_actions_addopen(
                           &actions, stream, "/dev/null",
                           stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0) == 0;
    }
    pid_t child;
    const bool started = ready && posix_spawn(&child, native.c_str(), &actions, &attributes,
                                              argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return started;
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
