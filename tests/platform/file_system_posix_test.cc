#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "tests/test_support.h"

namespace torvane {
namespace {

using testing::ReadNativeFile;
using testing::ScopedTempDir;
using testing::WriteNativeFile;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  FileSystem& fs_ = FileSystem::Default();
  ScopedTempDir dir_;
};

TEST_F(PosixFileSystemTest, BackslashesNameNativeFolders) {
  ASSERT_TRUE(fs_.CreateFolder(dir_.path() + "DADES"));
  auto file = fs_.Open(dir_.path() + "DADES\\X.dat", FileAccess::kWrite, FileSharing::kShareAll,
                       FileCreation::kCreateOrTruncate);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Write(std::string("a\r\nb\x1A\0c", 7)));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadNativeFile(dir_.path() + "DADES/X.dat"), std::string("a\r\nb\x1A\0c", 7));
}

// Whole paths around the length that is turned to native form without a new
// string, and well past it.
TEST_F(PosixFileSystemTest, PathsOfAnyLengthNameTheirFiles) {
  for (const size_t length : {255u, 256u, 257u, 600u}) {
    SCOPED_TRACE(length);
    // Folders with names of 100 characters, then a file name that brings the
    // whole path to `length`.
    std::string path = dir_.path() + std::to_string(length);
    ASSERT_TRUE(fs_.CreateFolder(path));
    path += '\\';
    while (length - path.size() > 150) {
      path += std::string(100, 'D');
      ASSERT_TRUE(fs_.CreateFolder(path));
      path += '\\';
    }
    path += std::string(length - path.size(), 'N');
    ASSERT_EQ(path.size(), length);

    auto file =
        fs_.Open(path, FileAccess::kWrite, FileSharing::kShareAll, FileCreation::kCreateNew);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Write("x"));
    EXPECT_TRUE(file->Close());
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    EXPECT_EQ(ReadNativeFile(native), "x");
    EXPECT_EQ(fs_.KindOf(path), PathKind::kFile);
    EXPECT_TRUE(fs_.RemoveFile(path));
    EXPECT_EQ(fs_.KindOf(path), PathKind::kMissing);
  }
}

TEST_F(PosixFileSystemTest, ExclusiveOpenKeepsOthersOut) {
  WriteNativeFile(dir_.path() + "TAR.LST", "");
  auto holder = fs_.Open(dir_.path() + "TAR.LST", FileAccess::kWrite, FileSharing::kExclusive,
                         FileCreation::kOpenExisting);
  ASSERT_TRUE(holder);
  FileError error;
  EXPECT_FALSE(fs_.Open(dir_.path() + "TAR.LST", FileAccess::kRead, FileSharing::kShareRead,
                        FileCreation::kOpenExisting, &error));
  EXPECT_EQ(error, FileError::kLocked);
  // An opener that shares everything takes no lock and is not kept out.
  EXPECT_TRUE(fs_.Open(dir_.path() + "TAR.LST", FileAccess::kRead, FileSharing::kShareAll,
                       FileCreation::kOpenExisting));
  holder->Close();
  EXPECT_TRUE(fs_.Open(dir_.path() + "TAR.LST", FileAccess::kRead, FileSharing::kExclusive,
                       FileCreation::kOpenExisting));
}

TEST_F(PosixFileSystemTest, MissingFileAndFolderAreNotOpened) {
  FileError error;
  EXPECT_FALSE(fs_.Open(dir_.path() + "none", FileAccess::kRead, FileSharing::kShareAll,
                        FileCreation::kOpenExisting, &error));
  EXPECT_EQ(error, FileError::kNotFound);
  EXPECT_FALSE(fs_.Open(dir_.path() + "nofolder\\x", FileAccess::kWrite, FileSharing::kShareAll,
                        FileCreation::kOpenOrCreate, &error));
  ASSERT_TRUE(fs_.CreateFolder(dir_.path() + "sub"));
  EXPECT_FALSE(fs_.Open(dir_.path() + "sub", FileAccess::kRead, FileSharing::kShareAll,
                        FileCreation::kOpenExisting));
}

TEST_F(PosixFileSystemTest, FindReportsAttributes) {
  WriteNativeFile(dir_.path() + "plain.txt", "x");
  WriteNativeFile(dir_.path() + "locked.txt", "x");
  chmod((dir_.path() + "locked.txt").c_str(), 0444);
  ASSERT_TRUE(fs_.CreateFolder(dir_.path() + "folder"));

  auto one = fs_.Find(dir_.path() + "plain.txt");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].attributes, kAttributeArchive);
  auto ro = fs_.Find(dir_.path() + "locked.txt");
  ASSERT_EQ(ro.size(), 1u);
  EXPECT_NE(ro[0].attributes & kAttributeReadOnly, 0u);
  auto folder = fs_.Find(dir_.path() + "folder");
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(folder[0].attributes, kAttributeFolder);
  EXPECT_EQ(fs_.Find(dir_.path() + "*.*").size(), 3u);
  EXPECT_EQ(fs_.Find(dir_.path() + "*.txt").size(), 2u);
  EXPECT_TRUE(fs_.Find(dir_.path() + "missing").empty());
}

TEST_F(PosixFileSystemTest, NamedPipeOpensWithoutWaitingAndIsNoRegularFile) {
  // Nobody writes to the pipe: an open that waited for a writer would hang.
  ASSERT_EQ(mkfifo((dir_.path() + "pipe").c_str(), 0600), 0);
  WriteNativeFile(dir_.path() + "plain", "x");
  auto pipe = fs_.Open(dir_.path() + "pipe", FileAccess::kRead, FileSharing::kShareRead,
                       FileCreation::kOpenExisting);
  ASSERT_TRUE(pipe);
  EXPECT_FALSE(pipe->IsRegularFile());
  char byte = 0;
  EXPECT_EQ(pipe->Read(&byte, 1), 0u) << "a pipe without a writer reads as empty";
  auto device =
      fs_.Open("/dev/null", FileAccess::kRead, FileSharing::kShareAll, FileCreation::kOpenExisting);
  ASSERT_TRUE(device);
  EXPECT_FALSE(device->IsRegularFile());
  auto plain = fs_.Open(dir_.path() + "plain", FileAccess::kRead, FileSharing::kShareAll,
                        FileCreation::kOpenExisting);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->IsRegularFile());

  auto entries = fs_.Find(dir_.path() + "pipe");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].attributes & (kAttributeDevice | kAttributeArchive), kAttributeDevice);
}

TEST_F(PosixFileSystemTest, RenameNeverReplacesAndRemoveFileSparesFolders) {
  WriteNativeFile(dir_.path() + "a", "1");
  WriteNativeFile(dir_.path() + "b", "2");
  EXPECT_FALSE(fs_.Rename(dir_.path() + "a", dir_.path() + "b"));
  EXPECT_EQ(ReadNativeFile(dir_.path() + "b"), "2");
  EXPECT_TRUE(fs_.Rename(dir_.path() + "a", dir_.path() + "c"));
  ASSERT_TRUE(fs_.CreateFolder(dir_.path() + "d"));
  EXPECT_FALSE(fs_.RemoveFile(dir_.path() + "d"));
  EXPECT_TRUE(fs_.RemoveFolder(dir_.path() + "d"));
}

TEST_F(PosixFileSystemTest, ReadsSeeBufferedWrites) {
  auto file = fs_.Open(dir_.path() + "f", FileAccess::kReadWrite, FileSharing::kShareAll,
                       FileCreation::kCreateOrTruncate);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write("hello"));
  EXPECT_EQ(file->Size(), 5);
  ASSERT_TRUE(file->Seek(1));
  char buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, sizeof buffer), 4u);
  EXPECT_STREQ(buffer, "ello");
  EXPECT_EQ(ReadWholeFile(fs_, dir_.path() + "f", 5).value_or(""), "hello");
}

// A new file never writes through what stood at its name: a symbolic link
// (dangling or not) or a hard link is replaced and its target keeps its
// bytes; a folder refuses. A unique file refuses anything at its name.
TEST_F(PosixFileSystemTest, NewFilesReplaceLinksAndNeverWriteThroughThem) {
  const std::string d = dir_.path();
  WriteNativeFile(d + "target", "theirs");
  ASSERT_EQ(::symlink((d + "target").c_str(), (d + "symbolic").c_str()), 0);
  ASSERT_EQ(::symlink((d + "nowhere").c_str(), (d + "dangling").c_str()), 0);
  ASSERT_EQ(::link((d + "target").c_str(), (d + "hard").c_str()), 0);
  EXPECT_EQ(fs_.KindOf(d + "symbolic"), PathKind::kLink);
  EXPECT_EQ(fs_.KindOf(d + "target"), PathKind::kFile);
  EXPECT_EQ(fs_.KindOf(d + "nowhere"), PathKind::kMissing);

  FileError error = FileError::kNone;
  EXPECT_FALSE(fs_.Open(d + "dangling", FileAccess::kWrite, FileSharing::kShareAll,
                        FileCreation::kCreateUnique, &error));
  EXPECT_FALSE(fs_.Open(d + "target", FileAccess::kWrite, FileSharing::kShareAll,
                        FileCreation::kCreateUnique, &error));
  EXPECT_EQ(fs_.KindOf(d + "nowhere"), PathKind::kMissing);

  for (const char* name : {"symbolic", "dangling", "hard"}) {
    auto file = fs_.Open(d + name, FileAccess::kWrite, FileSharing::kShareAll,
                         FileCreation::kCreateNew, &error);
    ASSERT_TRUE(file) << name;
    EXPECT_TRUE(file->Write("ours"));
    EXPECT_TRUE(file->Close());
    EXPECT_EQ(fs_.KindOf(d + name), PathKind::kFile) << name;
    EXPECT_EQ(ReadNativeFile(d + name), "ours") << name;
  }
  EXPECT_EQ(ReadNativeFile(d + "target"), "theirs");
  EXPECT_EQ(fs_.KindOf(d + "nowhere"), PathKind::kMissing);

  ASSERT_TRUE(fs_.CreateFolder(d + "folder"));
  EXPECT_FALSE(fs_.Open(d + "folder", FileAccess::kWrite, FileSharing::kShareAll,
                        FileCreation::kCreateNew, &error));
  EXPECT_EQ(fs_.KindOf(d + "folder"), PathKind::kFolder);
}

// The bounded read takes ordinary files only and says why it refused: a
// named pipe or a device is never read (a pipe with a writer, or /dev/zero,
// would hold the run), a file over the bound is refused before its bytes
// are read (a sparse one costs no disk).
// A file's names are counted without following a link.
TEST_F(PosixFileSystemTest, LinkCountTellsHardLinks) {
  const std::string d = dir_.path();
  WriteNativeFile(d + "own", "mine");
  WriteNativeFile(d + "shared", "ours");
  ASSERT_EQ(::link((d + "shared").c_str(), (d + "elsewhere").c_str()), 0);
  ASSERT_EQ(::symlink((d + "shared").c_str(), (d + "symbolic").c_str()), 0);
  EXPECT_EQ(fs_.LinkCount(d + "own"), 1);
  EXPECT_EQ(fs_.LinkCount(d + "shared"), 2);
  EXPECT_EQ(fs_.LinkCount(d + "symbolic"), 1);
  EXPECT_EQ(fs_.LinkCount(d + "missing"), 0);
}

TEST_F(PosixFileSystemTest, BoundedReadRefusesWhatIsNoSmallPlainFile) {
  const std::string d = dir_.path();
  WriteNativeFile(d + "plain", "12345");
  ASSERT_EQ(mkfifo((d + "pipe").c_str(), 0600), 0);
  ASSERT_TRUE(fs_.CreateFolder(d + "folder"));
  ASSERT_EQ(::symlink((d + "plain").c_str(), (d + "link").c_str()), 0);
  ASSERT_EQ(::symlink((d + "nowhere").c_str(), (d + "dangling").c_str()), 0);
  WriteNativeFile(d + "sparse", "");
  ASSERT_EQ(::truncate((d + "sparse").c_str(), (off_t{1} << 30) + 1), 0);
  struct Case {
    std::string path;
    int64_t largest;
    ReadFailure failure;
  };
  const Case cases[] = {
      {d + "plain", 5, ReadFailure::kNone},
      {d + "link", 5, ReadFailure::kNone},  // a link is followed
      {d + "plain", 4, ReadFailure::kTooLarge},
      {d + "sparse", int64_t{1} << 30, ReadFailure::kTooLarge},
      {d + "pipe", 5, ReadFailure::kNotPlainFile},
      {"/dev/zero", 5, ReadFailure::kNotPlainFile},
      {d + "folder", 5, ReadFailure::kNotPlainFile},
      {d + "none", 5, ReadFailure::kMissing},
      {d + "dangling", 5, ReadFailure::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " of at most " + std::to_string(c.largest));
    ReadFailure failure = ReadFailure::kUnreadable;
    const std::optional<std::string> bytes = ReadWholeFile(fs_, c.path, c.largest, &failure);
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(bytes.value_or("<none>"), c.failure == ReadFailure::kNone ? "12345" : "<none>");
  }
  // A file another program holds exclusively is unreadable to a shared read.
  auto holder = fs_.Open(d + "plain", FileAccess::kRead, FileSharing::kExclusive,
                         FileCreation::kOpenExisting);
  ASSERT_TRUE(holder);
  ReadFailure failure = ReadFailure::kNone;
  EXPECT_FALSE(ReadWholeFile(fs_, d + "plain", 5, &failure, FileSharing::kShareRead));
  EXPECT_EQ(failure, ReadFailure::kUnreadable);
}

// The durable replace gives the name the whole new bytes or leaves it as it
// was, and never writes through a link: a symbolic link at the name is
// refused (its target keeps its bytes), a hard-linked file is replaced (its
// other name keeps the old bytes), a link at the temporary name is replaced,
// not followed. The temporary never stays behind.
TEST_F(PosixFileSystemTest, DurableReplaceNeverWritesThroughLinks) {
  const std::string d = dir_.path();
  const std::string temporary = d + "PETICIO.TMP";
  WriteNativeFile(d + "target", "theirs");
  WriteNativeFile(d + "old", "old");
  ASSERT_EQ(::symlink((d + "target").c_str(), (d + "symbolic").c_str()), 0);
  ASSERT_EQ(::symlink((d + "nowhere").c_str(), (d + "dangling").c_str()), 0);
  ASSERT_EQ(::link((d + "old").c_str(), (d + "hard").c_str()), 0);

  EXPECT_TRUE(ReplaceWholeFile(fs_, temporary, d + "new", "new bytes"));
  EXPECT_EQ(ReadNativeFile(d + "new"), "new bytes");

  EXPECT_TRUE(ReplaceWholeFile(fs_, temporary, d + "hard", "ours"));
  EXPECT_EQ(ReadNativeFile(d + "hard"), "ours");
  EXPECT_EQ(ReadNativeFile(d + "old"), "old");

  for (const char* name : {"symbolic", "dangling"}) {
    EXPECT_FALSE(ReplaceWholeFile(fs_, temporary, d + name, "ours")) << name;
    EXPECT_EQ(fs_.KindOf(d + name), PathKind::kLink) << name;
  }
  EXPECT_EQ(ReadNativeFile(d + "target"), "theirs");
  EXPECT_EQ(fs_.KindOf(d + "nowhere"), PathKind::kMissing);

  // A folder at the name cannot be replaced: it stays, and so does the file
  // the temporary name's link leads to.
  ASSERT_TRUE(fs_.CreateFolder(d + "folder"));
  ASSERT_EQ(::symlink((d + "target").c_str(), temporary.c_str()), 0);
  EXPECT_FALSE(ReplaceWholeFile(fs_, temporary, d + "folder", "ours"));
  EXPECT_EQ(fs_.KindOf(d + "folder"), PathKind::kFolder);
  EXPECT_EQ(ReadNativeFile(d + "target"), "theirs");
  EXPECT_EQ(fs_.KindOf(temporary), PathKind::kMissing);
}

// A folder is ready when made or found plain; a link only when allowed, and
// nothing is made where a dangling link points.
TEST_F(PosixFileSystemTest, FolderReadyTakesPlainFoldersAndLinksOnlyWhenAllowed) {
  const std::string d = dir_.path();
  ASSERT_TRUE(fs_.CreateFolder(d + "found"));
  WriteNativeFile(d + "file", "x");
  ASSERT_EQ(::symlink((d + "found").c_str(), (d + "linked").c_str()), 0);
  ASSERT_EQ(::symlink((d + "nowhere").c_str(), (d + "dangling").c_str()), 0);
  struct Case {
    const char* name;
    bool plain_ready;  // links refused
    bool link_ready;   // links allowed
  };
  const Case cases[] = {
      {"made", true, true},    {"found", true, true},     {"file", false, false},
      {"linked", false, true}, {"dangling", false, true}, {"none\\below", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FolderReady(fs_, d + c.name, {.sync_parent = true}), c.plain_ready);
    EXPECT_EQ(FolderReady(fs_, d + c.name, {.link_allowed = true}), c.link_ready);
  }
  EXPECT_EQ(fs_.KindOf(d + "made"), PathKind::kFolder);
  EXPECT_EQ(fs_.KindOf(d + "nowhere"), PathKind::kMissing);
  EXPECT_EQ(fs_.KindOf(d + "none"), PathKind::kMissing);
}

}  // namespace
}  // namespace torvane
