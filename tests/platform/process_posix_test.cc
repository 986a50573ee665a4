// Starting the next program on POSIX: what can be told before starting it,
// and that a program that cannot start is reported as such.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_system.h"
#include "platform/process.h"
#include "tests/test_support.h"

namespace torvane {
namespace {

using testing::ScopedTempDir;
using testing::WriteNativeFile;

// RunAndWait must be true exactly when WhyNotStartable gives no reason, even though TORVANE2 exits
// with 7. The backslash path names no file on POSIX, so it is not found.
TEST(PosixProcessLauncherTest, TellsWhyAProgramCannotStart) {
  ScopedTempDir dir;
  WriteNativeFile(dir.path() + "TORVANE2", "#!/bin/sh\nexit 7\n");
  ASSERT_EQ(chmod((dir.path() + "TORVANE2").c_str(), 0755), 0);
  // Written without chmod, unlike TORVANE2, so it is expected to be refused as "not allowed to
  // run".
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

// A program started detached gets its arguments, a session of its own and
// no terminal, and is not waited for.
TEST(PosixProcessLauncherTest, StartsADetachedProgramWithItsArguments) {
  ScopedTempDir dir;
  const std::string out = dir.path() + "out.txt";
  // The script sleeps 0.2 s before writing, then renames out.txt.part to out.txt, so the reader
  // never sees a half-written file.
  WriteNativeFile(dir.path() + "kavsend",
                  "#!/bin/sh\nsleep 0.2\n{ echo \"$1\"; ps -o sid= -p $$; "
                  "[ -t 1 ] && echo terminal || echo none; } >" +
                      out + ".part\nmv " + out + ".part " + out + "\n");
  ASSERT_EQ(chmod((dir.path() + "kavsend").c_str(), 0755), 0);
  ProcessLauncher& launcher = ProcessLauncher::Default();
  EXPECT_FALSE(launcher.StartDetached(dir.path() + "NOSUCH", {"x"}));
  ASSERT_TRUE(launcher.StartDetached(dir.path() + "kavsend", {"/srv/finques/"}));
  // Right after the call the file must not exist yet, because the script is still in its 0.2 s
  // sleep.
  EXPECT_EQ(access(out.c_str(), F_OK), -1) << "not waited for";
  std::string text;
  // Polls up to 500 times at 10 ms, about 5 s.
  for (int i = 0; i < 500 && text.empty(); ++i) {
    usleep(10000);
    std::ifstream in(out);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
  }
  std::istringstream lines(text);
  std::string argument, session, terminal;
  std::getline(lines, argument);
  std::getline(lines, session);
  std::getline(lines, terminal);
  EXPECT_EQ(argument, "/srv/finques/");
  // An empty session line becomes "0" so that stol does not throw. The program's session must
  // differ from the test's own.
  EXPECT_NE(std::stol(session.empty() ? "0" : session), static_cast<long>(getsid(0)));
  EXPECT_EQ(terminal, "none");
}

}  // namespace
}  // namespace torvane
