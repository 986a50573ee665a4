// Starting the next program on POSIX: what can be told before starting it,
// and that a program that cannot start is reported as such.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "platform/process.h"
#include "tests/test_support.h"

namespace torvane {
namespace {

using testing::ScopedTempDir;
using testing::WriteNativeFile;

TEST(PosixProcessLauncherTest, TellsWhyAProgramCannotStart) {
  ScopedTempDir dir;
  WriteNativeFile(dir.path() + "TORVANE2", "#!/bin/sh\nexit 7\n");
  ASSERT_EQ(chmod((dir.path() + "TORVANE2").c_str(), 0755), 0);
  WriteNativeFile(dir.path() + "PLAIN", "#!/bin/sh\n");
  ASSERT_TRUE(FileSystem::Default().CreateFolder(dir.path() + "KAVTAR"));
  ProcessLauncher& launcher = ProcessLauncher::Default();
  const struct {
    std::string program;
    std::string reason;
  } cases[] = {
      {dir.path() + "BIN\\TORVANE2", "no such program"},
      {dir.path() + "NOSUCH", "no such program"},
      {dir.path() + "KAVTAR", "not a program file"},
      {dir.path() + "PLAIN", "not allowed to run"},
      {"", "no such program"},
      {dir.path() + "TORVANE2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(launcher.WhyNotStartable(c.program), c.reason);
    EXPECT_EQ(launcher.RunAndWait(c.program), c.reason.empty()) << "its exit code is ignored";
  }
}

}  // namespace
}  // namespace torvane
