// Starting the next program of the chain, and programs that go on alone.
#ifndef TORVANE_PLATFORM_PROCESS_H_
#define TORVANE_PLATFORM_PROCESS_H_

#include <string>
#include <string_view>
#include <vector>

namespace torvane {

class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;
  // Starts `program` (a suite path without extension) with no arguments,
  // sharing this console, this environment and this current directory and
  // inheriting no other handles; waits without limit until it ends. Its exit
  // code is ignored. Returns false when it could not be started.
  virtual bool RunAndWait(std::string_view program) = 0;
  // Why `program` cannot be started, in a few words ("no such program",
  // "not a program file", "not allowed to run"); empty when it can be, as
  // far as can be told without starting it. Lets the caller say so before it
  // starts anything; RunAndWait may still fail should the file change.
  virtual std::string WhyNotStartable(std::string_view program) = 0;
  // Starts `program` (as RunAndWait names it) with `arguments`, detached:
  // no console (its standard streams lead nowhere), this environment and
  // current directory, no inherited handles, and not waited for; it goes on
  // after this process ends. Returns false when it could not be started.
  virtual bool StartDetached(std::string_view program,
                             const std::vector<std::string>& arguments) = 0;

  static ProcessLauncher& Default();
};

}  // namespace torvane

#endif  // TORVANE_PLATFORM_PROCESS_H_
