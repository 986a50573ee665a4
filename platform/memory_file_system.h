// An in-memory file system for tests and fuzzing: files are byte strings
// keyed by their path exactly as the program builds it ("\" and "/" are the
// same separator here), folders are a set of paths. Sharing is honoured
// between open files, so a test can hold a file exclusively and watch the
// program's reaction. Files can be marked to fail their writes, or to fail
// them past a size. A file set
// with kAttributeDevice stands for a device or a named pipe: it opens, but
// is no regular file. Two threads may use it at once, each with its own
// files.
#ifndef TORVANE_PLATFORM_MEMORY_FILE_SYSTEM_H_
#define TORVANE_PLATFORM_MEMORY_FILE_SYSTEM_H_

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/file_system.h"

namespace torvane {

class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(std::string_view path, FileAccess access, FileSharing sharing,
                             FileCreation creation, FileError* error = nullptr) override;
  std::vector<DirectoryEntry> Find(std::string_view pattern) override;
  bool CreateFolder(std::string_view path) override;
  bool RemoveFolder(std::string_view path) override;
  bool RemoveFile(std::string_view path) override;
  bool Rename(std::string_view from, std::string_view to) override;
  bool ChangeDirectory(std::string_view path) override;
  PathKind KindOf(std::string_view path) override;
  int LinkCount(std::string_view path) override;
  // Nothing to put on a disk; the calls are counted, so that a test sees
  // how often. A test sets `sync_fails` to stand for a disk that fails.
  bool SyncAll(const std::vector<std::string>& paths) override {
    ++sync_calls;
    synced_paths += paths.size();
    return !sync_fails && FileSystem::SyncAll(paths);
  }
  int sync_calls = 0;
  size_t synced_paths = 0;
  bool sync_fails = false;

  // Direct access for tests. Paths are normalised the same way as above.
  void SetFile(std::string_view path, std::string bytes, uint32_t attributes = kAttributeArchive);
  std::optional<std::string> GetFile(std::string_view path) const;
  bool HasFolder(std::string_view path) const;
  // A link at `path`: KindOf says so; opening or creating through it, or
  // making a folder there, fails, as if it pointed where nothing may be
  // written. kCreateNew replaces it, RemoveFile removes it.
  void SetLink(std::string_view path) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    links_.insert(Normalise(path));
  }
  // The file at `path` has `count` names (a hard link made elsewhere).
  void SetLinkCount(std::string_view path, int count) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = files_.find(Normalise(path));
    if (it != files_.end()) it->second->names = count;
  }
  void FailWritesTo(std::string_view path) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    failing_writes_.insert(Normalise(path));
  }
  // A disk that fills up: a write that would make the file at `path` larger
  // than `bytes` fails, and nothing of it is written.
  void LimitSizeOf(std::string_view path, size_t bytes) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    size_limits_[Normalise(path)] = bytes;
  }
  void FailRemovesOf(std::string_view path) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    failing_removes_.insert(Normalise(path));
  }
  const std::string& current_directory() const { return current_directory_; }

  struct Node {
    std::string bytes;
    uint32_t attributes = kAttributeArchive;
    int shared_holders = 0;
    bool exclusive_holder = false;
    int names = 1;  // more than 1: hard-linked
  };

  static std::string Normalise(std::string_view path);

 private:
  mutable std::recursive_mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> folders_;
  std::set<std::string> links_;
  std::set<std::string> failing_writes_;
  std::set<std::string> failing_removes_;
  std::map<std::string, size_t> size_limits_;
  std::string current_directory_;
};

}  // namespace torvane

#endif  // TORVANE_PLATFORM_MEMORY_FILE_SYSTEM_H_
