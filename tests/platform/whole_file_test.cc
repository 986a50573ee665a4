// The whole-file helpers over the in-memory file system: the reasons of the
// bounded read, the durable replace that leaves the old file when anything
// fails, the new file that leaves nothing half-written, and the calls
// FolderReady makes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/memory_file_system.h"

namespace torvane {
namespace {

// Records the folder calls the helpers make.
class RecordingFileSystem : public MemoryFileSystem {
 public:
  bool CreateFolder(std::string_view path) override {
    calls.push_back("make " + std::string(path));
    return MemoryFileSystem::CreateFolder(path);
  }
  PathKind KindOf(std::string_view path) override {
    calls.push_back("look " + std::string(path));
    return MemoryFileSystem::KindOf(path);
  }
  bool SyncFolder(std::string_view path) override {
    calls.push_back("sync " + std::string(path));
    return true;
  }
  std::vector<std::string> calls;
};

TEST(ReadWholeFileTest, SaysWhyItRefused) {
  MemoryFileSystem fs;
  fs.SetFile("R\\plain", "12345");
  fs.SetFile("R\\pipe", "12345", kAttributeDevice);
  fs.SetLink("R\\link");
  ASSERT_TRUE(fs.CreateFolder("R\\folder"));
  struct Case {
    const char* path;
    int64_t largest;
    ReadFailure failure;
  };
  const Case cases[] = {
      {"R\\plain", 5, ReadFailure::kNone},        {"R\\plain", 4, ReadFailure::kTooLarge},
      {"R\\pipe", 5, ReadFailure::kNotPlainFile}, {"R\\folder", 5, ReadFailure::kNotPlainFile},
      {"R\\none", 5, ReadFailure::kMissing},      {"R\\link", 5, ReadFailure::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ReadFailure failure = ReadFailure::kUnreadable;
    const std::optional<std::string> bytes = ReadWholeFile(fs, c.path, c.largest, &failure);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(bytes.value_or("<none>"), c.failure == ReadFailure::kNone ? "12345" : "<none>");
  }
  EXPECT_EQ(ReadWholeFile(fs, "R\\plain", 5, nullptr), "12345");
}

// Whatever fails (writing the temporary, a link at the name), the name keeps
// its old bytes and the temporary is gone.
TEST(ReplaceWholeFileTest, LeavesTheOldFileWhenItFails) {
  struct Case {
    const char* what;
    bool fail_writes;
    bool link_at_name;
  };
  const Case cases[] = {
      {"writes fail", true, false},
      {"a link at the name", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.SetFile("R\\CADENA.TXT", "old");
    if (c.fail_writes) fs.FailWritesTo("R\\CADENA.TMP");
    if (c.link_at_name) fs.SetLink("R\\REQUEST.XML");
    const char* name = c.link_at_name ? "R\\REQUEST.XML" : "R\\CADENA.TXT";
    EXPECT_FALSE(ReplaceWholeFile(fs, "R\\CADENA.TMP", name, "new"));
    EXPECT_EQ(fs.GetFile("R\\CADENA.TXT"), "old");
    EXPECT_EQ(fs.KindOf("R\\REQUEST.XML"), c.link_at_name ? PathKind::kLink : PathKind::kMissing);
    EXPECT_EQ(fs.KindOf("R\\CADENA.TMP"), PathKind::kMissing);
  }
  MemoryFileSystem fs;
  fs.SetFile("R\\CADENA.TXT", "old");
  fs.SetFile("R\\CADENA.TMP", "left by a run that stopped");
  EXPECT_TRUE(ReplaceWholeFile(fs, "R\\CADENA.TMP", "R\\CADENA.TXT", "new"));
  EXPECT_EQ(fs.GetFile("R\\CADENA.TXT"), "new");
  EXPECT_EQ(fs.KindOf("R\\CADENA.TMP"), PathKind::kMissing);
}

TEST(WriteNewFileTest, ReplacesALinkAndLeavesNothingHalfWritten) {
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.CreateFolder("R"));
  fs.SetLink("R\\linked.xml");
  EXPECT_TRUE(WriteNewFile(fs, "R\\linked.xml", "ours"));
  EXPECT_EQ(fs.GetFile("R\\linked.xml"), "ours");
  fs.FailWritesTo("R\\failing.xml");
  EXPECT_FALSE(WriteNewFile(fs, "R\\failing.xml", "ours"));
  EXPECT_EQ(fs.KindOf("R\\failing.xml"), PathKind::kMissing);
}

// A folder found costs a make and a look, a folder made no look; only a
// folder made syncs its parent, and only when asked.
TEST(FolderReadyTest, CallsAndVerdicts) {
  struct Case {
    const char* what;
    FolderRules rules;
    bool ready;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"made", {}, true, {"make R\\made"}},
      {"made and synced", {.sync_parent = true}, true, {"make R\\made", "sync R"}},
      {"found", {.sync_parent = true}, true, {"make R\\found", "look R\\found"}},
      {"a file", {}, false, {"make R\\file", "look R\\file"}},
      {"a link", {}, false, {"make R\\link", "look R\\link"}},
      {"a link allowed", {.link_allowed = true}, true, {"make R\\link", "look R\\link"}},
      {"no parent", {.sync_parent = true}, false, {"make R\\none\\x", "look R\\none\\x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingFileSystem fs;
    fs.SetFile("R\\file", "");
    ASSERT_TRUE(fs.CreateFolder("R\\found"));
    fs.SetLink("R\\link");
    fs.calls.clear();
    const std::string path = c.calls.front().substr(5);
    EXPECT_EQ(FolderReady(fs, path, c.rules), c.ready);
    EXPECT_EQ(fs.calls, c.calls);
  }
}

}  // namespace
}  // namespace torvane
