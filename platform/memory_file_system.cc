/*
 * Keeps a whole file system in maps guarded by one recursive mutex. File contents live in shared
 * Nodes keyed by normalised path; folders and links are sets of paths. Test-only sets mark files
 * whose writes or removes fail or whose size is capped. Open runs the checks a disk would (folder,
 * link, lock, parent, read-only, sharing) and returns a MemoryFile that shares the Node, so its
 * reads and writes go straight to the stored bytes without taking the mutex. The holds Open places
 * on a Node are given back by the file's Close, which the destructor also calls.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace torvane {
namespace {

// The write-failure mark and the size limit are fixed when the file is opened. A failed write is
// remembered in failed_ and reported again by Flush and Close. Once closed, node_ is null and the
// file reads as empty and refuses writes.
class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::Node> node, FileSharing sharing, bool writable,
             bool fail_writes, size_t size_limit)
      : node_(std::move(node)),
        sharing_(sharing),
        writable_(writable),
        fail_writes_(fail_writes),
        size_limit_(size_limit) {}
  ~MemoryFile() override { Close(); }

  // Reads from position_ and returns fewer bytes at the end, or 0 at or past it.
  size_t Read(void* buffer, size_t size) override {
    if (!node_ || position_ >= node_->bytes.size()) return 0;
    const size_t n = std::min(size, node_->bytes.size() - position_);
    std::memcpy(buffer, node_->bytes.data() + position_, n);
    position_ += n;
    return n;
  }
  bool Write(std::string_view bytes) override {
    // The limit counts the end this write would reach: with a limit of 10 at position 8, writing 3
    // bytes would end at 11, so it fails and nothing is written.
    if (!node_ || !writable_ || fail_writes_ || position_ + bytes.size() > size_limit_) {
      failed_ = true;
      return false;
    }
    // A write after a Seek past the end fills the gap with zero bytes.
    if (node_->bytes.size() < position_ + bytes.size())
      node_->bytes.resize(position_ + bytes.size());
    std::memcpy(node_->bytes.data() + position_, bytes.data(), bytes.size());
    position_ += bytes.size();
    return true;
  }
  bool Seek(int64_t offset) override {
    if (!node_ || offset < 0) return false;
    // Seeking past the end is allowed; a later Read there returns 0.
    position_ = static_cast<size_t>(offset);
    return true;
  }
  int64_t Size() override { return node_ ? static_cast<int64_t>(node_->bytes.size()) : 0; }
  bool IsRegularFile() override { return node_ && (node_->attributes & kAttributeDevice) == 0; }
  bool Flush() override { return !failed_; }
  // Gives back the sharing hold Open took on the node only once; a second Close finds node_ null
  // and just reports the failure state again.
  bool Close() override {
    if (node_) {
      if (sharing_ == FileSharing::kExclusive) node_->exclusive_holder = false;
      if (sharing_ == FileSharing::kShareRead) --node_->shared_holders;
      node_.reset();
    }
    return !failed_;
  }

 private:
  std::shared_ptr<MemoryFileSystem::Node> node_;
  FileSharing sharing_;
  bool writable_;
  bool fail_writes_;
  size_t size_limit_;
  bool failed_ = false;
  size_t position_ = 0;
};

// Matches Windows-style patterns case-sensitively. '?' takes any one character, and '*' tries
// every split of the rest, so "a*c" matches both "abc" and "ac". "*" and "*.*" match every name,
// even one without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (size_t i = 0; i <= name.size(); ++i) {
      if (WildcardMatch(pattern.substr(1), name.substr(i))) return true;
    }
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && pattern[0] != name[0]) return false;
  return WildcardMatch(pattern.substr(1), name.substr(1));
}

// Everything before the last '/': "a/b/c" gives "a/b", and "a" gives "", the top level.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// Makes "\" and "/" the same separator and drops trailing separators, keeping a lone "/":
// "dir\sub\" becomes "dir/sub". Nothing else changes, so case, "." and ".." still make different
// keys.
std::string MemoryFileSystem::Normalise(std::string_view path) {
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The order of checks decides the error. A folder gives kDenied, and kCreateUnique on any taken
// name gives kDenied. A link gives kDenied unless kCreateNew replaces it, and kCreateNew on a file
// that is open or marked to fail removal gives kLocked.
std::unique_ptr<File> MemoryFileSystem::Open(std::string_view path, FileAccess access,
                                             FileSharing sharing, FileCreation creation,
                                             FileError* error) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  FileError ignored;
  if (error == nullptr) error = &ignored;
  *error = FileError::kNone;
  const std::string key = Normalise(path);
  if (folders_.count(key) != 0) {
    *error = FileError::kDenied;
    return nullptr;
  }
  const bool taken = links_.count(key) != 0 || files_.count(key) != 0;
  if (taken && creation == FileCreation::kCreateUnique) {
    *error = FileError::kDenied;
    return nullptr;
  }
  if (links_.count(key) != 0) {
    if (creation != FileCreation::kCreateNew) {
      *error = FileError::kDenied;
      return nullptr;
    }
    links_.erase(key);
  }
  auto it = files_.find(key);
  if (it != files_.end() && creation == FileCreation::kCreateNew) {
    if (it->second->exclusive_holder || it->second->shared_holders > 0 ||
        failing_removes_.count(key) != 0) {
      *error = FileError::kLocked;
      return nullptr;
    }
    // The old Node is dropped, so the new file starts empty with default attributes.
    files_.erase(it);
    it = files_.end();
  }
  if (it == files_.end()) {
    // A missing file is made only when its folder exists; a name without '/' sits at the top
    // level, which always exists.
    const std::string parent = ParentOf(key);
    if (creation == FileCreation::kOpenExisting ||
        (!parent.empty() && folders_.count(parent) == 0)) {
      *error = FileError::kNotFound;
      return nullptr;
    }
    it = files_.emplace(key, std::make_shared<Node>()).first;
  }
  Node& node = *it->second;
  const bool writable = access != FileAccess::kRead;
  if (writable && (node.attributes & kAttributeReadOnly) != 0) {
    *error = FileError::kDenied;
    return nullptr;
  }
  // An exclusive holder blocks every open, and an exclusive open is blocked by shared holders; two
  // kShareRead opens may coexist.
  if (node.exclusive_holder || (sharing == FileSharing::kExclusive && node.shared_holders > 0)) {
    *error = FileError::kLocked;
    return nullptr;
  }
  if (sharing == FileSharing::kExclusive) node.exclusive_holder = true;
  if (sharing == FileSharing::kShareRead) ++node.shared_holders;
  // Truncation comes only after the sharing checks pass, so a locked file keeps its bytes.
  if (creation == FileCreation::kCreateOrTruncate) node.bytes.clear();
  const auto limit = size_limits_.find(key);
  return std::make_unique<MemoryFile>(
      it->second, sharing, writable, failing_writes_.count(key) != 0,
      limit == size_limits_.end() ? std::numeric_limits<size_t>::max() : limit->second);
}

std::vector<DirectoryEntry> MemoryFileSystem::Find(std::string_view pattern) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<DirectoryEntry> entries;
  const std::string key = Normalise(pattern);
  const size_t slash = key.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : key.substr(0, slash);
  const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
  auto consider = [&](const std::string& path, uint32_t attributes) {
    if (ParentOf(path) != folder) return;
    const std::string entry_name =
        slash == std::string::npos ? path : path.substr(folder.size() + 1);
    if (WildcardMatch(name, entry_name)) entries.push_back({entry_name, attributes});
  };
  for (const auto& [path, node] : files_) consider(path, node->attributes);
  for (const auto& path : folders_) consider(path, kAttributeFolder);
  return entries;
}

// Makes one level only: the parent must already be a folder, so "a/b" fails while "a" is missing.
bool MemoryFileSystem::CreateFolder(std::string_view path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string key = Normalise(path);
  if (key.empty() || files_.count(key) != 0 || folders_.count(key) != 0 || links_.count(key) != 0) {
    return false;
  }
  const std::string parent = ParentOf(key);
  if (!parent.empty() && folders_.count(parent) == 0) return false;
  folders_.insert(key);
  return true;
}

bool MemoryFileSystem::RemoveFolder(std::string_view path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string key = Normalise(path);
  // Refuses while any file or folder lies directly under it.
  if (folders_.count(key) == 0) return false;
  for (const auto& [file, node] : files_) {
    if (ParentOf(file) == key) return false;
  }
  for (const auto& folder : folders_) {
    if (ParentOf(folder) == key) return false;
  }
  folders_.erase(key);
  return true;
}

PathKind MemoryFileSystem::KindOf(std::string_view path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string key = Normalise(path);
  if (links_.count(key) != 0) return PathKind::kLink;
  if (folders_.count(key) != 0) return PathKind::kFolder;
  if (files_.count(key) != 0) return PathKind::kFile;
  // An empty path stands for the top level, which is always a folder.
  return key.empty() ? PathKind::kFolder : PathKind::kMissing;
}

int MemoryFileSystem::LinkCount(std::string_view path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string key = Normalise(path);
  if (links_.count(key) != 0 || folders_.count(key) != 0) return 1;
  const auto it = files_.find(key);
  // A link or a folder counts as one name, and a missing path as none.
  return it == files_.end() ? 0 : it->second->names;
}

bool MemoryFileSystem::RemoveFile(std::string_view path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string key = Normalise(path);
  // A link is removed by its name alone, without the checks a file gets.
  if (links_.erase(key) != 0) return true;
  auto it = files_.find(key);
  if (it == files_.end() || failing_removes_.count(key) != 0) return false;
  if (it->second->exclusive_holder || it->second->shared_holders > 0) return false;
  files_.erase(it);
  return true;
}

bool MemoryFileSystem::Rename(std::string_view from, std::string_view to) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string source = Normalise(from);
  const std::string target = Normalise(to);
  auto it = files_.find(source);
  if (it == files_.end() || files_.count(target) != 0 || folders_.count(target) != 0) return false;
  // The Node moves to the new key, so an open file keeps working and keeps its hold under the new
  // name.
  auto node = it->second;
  files_.erase(it);
  files_.emplace(target, std::move(node));
  return true;
}

bool MemoryFileSystem::ChangeDirectory(std::string_view path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Only records the path for current_directory(); other calls do not resolve paths against it,
  // and any path is accepted.
  current_directory_ = Normalise(path);
  return true;
}

// Replaces any Node at the path; a handle still open on the old Node keeps the old bytes.
void MemoryFileSystem::SetFile(std::string_view path, std::string bytes, uint32_t attributes) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
  node->attributes = attributes;
  const std::string key = Normalise(path);
  // Make the folders above it exist, as a real disk would.
  for (std::string parent = ParentOf(key); !parent.empty(); parent = ParentOf(parent)) {
    folders_.insert(parent);
  }
  files_[key] = std::move(node);
}

std::optional<std::string> MemoryFileSystem::GetFile(std::string_view path) const {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = files_.find(Normalise(path));
  if (it == files_.end()) return std::nullopt;
  // Returns a copy of the bytes, so later writes do not change it.
  return it->second->bytes;
}

bool MemoryFileSystem::HasFolder(std::string_view path) const {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  return folders_.count(Normalise(path)) != 0;
}

}  // namespace torvane
