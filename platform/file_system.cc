// The whole-file helpers over the FileSystem interface, the same on every
// platform.
#include "platform/file_system.h"

namespace torvane {

bool FileSystem::SyncAll(const std::vector<std::string>& paths) {
  bool synced = true;
  for (const std::string& path : paths) {
    if (KindOf(path) == PathKind::kFolder) {
      // The call stands before `&& synced`, so one failed path never skips the syncing of the
      // paths after it.
      synced = SyncFolder(path) && synced;
      continue;
    }
    std::unique_ptr<File> file =
        Open(path, FileAccess::kWrite, FileSharing::kShareAll, FileCreation::kOpenExisting);
    // A file that fails to open counts as not synced, and Close runs only after a successful Sync;
    // otherwise destruction closes it.
    synced = file != nullptr && file->Sync() && file->Close() && synced;
  }
  return synced;
}

std::optional<std::string> ReadWholeFile(FileSystem& fs, std::string_view path, int64_t largest,
                                         ReadFailure* failure, FileSharing sharing) {
  // Pointing `failure` at a local lets every later step write it without a null check.
  ReadFailure ignored;
  if (failure == nullptr) failure = &ignored;
  *failure = ReadFailure::kNone;
  FileError error = FileError::kNone;
  std::unique_ptr<File> file =
      fs.Open(path, FileAccess::kRead, sharing, FileCreation::kOpenExisting, &error);
  if (file == nullptr) {
    // Only a failed open looks further, so a read that works costs no more.
    if (error == FileError::kNotFound) {
      *failure = ReadFailure::kMissing;
    } else if (fs.KindOf(path) == PathKind::kFolder) {
      *failure = ReadFailure::kNotPlainFile;
    } else {
      *failure = ReadFailure::kUnreadable;
    }
    return std::nullopt;
  }
  if (!file->IsRegularFile()) {
    *failure = ReadFailure::kNotPlainFile;
    return std::nullopt;
  }
  const int64_t size = file->Size();
  // A negative size means the size could not be found, so it counts as unreadable.
  if (size < 0) {
    *failure = ReadFailure::kUnreadable;
    return std::nullopt;
  }
  // A file of exactly `largest` bytes is still read; with `largest` 1000, a 1001-byte file fails
  // here before any buffer is made.
  if (size > largest) {
    *failure = ReadFailure::kTooLarge;
    return std::nullopt;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  // A short read, such as a file that shrank after Size, fails rather than returning part of the
  // bytes.
  if (file->Read(bytes.data(), bytes.size()) != bytes.size()) {
    *failure = ReadFailure::kUnreadable;
    return std::nullopt;
  }
  return bytes;
}

bool WriteNewFile(FileSystem& fs, std::string_view path, std::string_view bytes) {
  std::unique_ptr<File> file =
      fs.Open(path, FileAccess::kWrite, FileSharing::kShareAll, FileCreation::kCreateNew);
  if (file == nullptr) return false;
  bool ok = file->Write(bytes);
  // Close runs even after a failed Write, and a failure of either removes the partial file.
  ok = file->Close() && ok;
  if (!ok) (void)fs.RemoveFile(path);
  return ok;
}

bool ReplaceWholeFile(FileSystem& fs, std::string_view temporary, std::string_view path,
                      std::string_view bytes, bool synced) {
  std::unique_ptr<File> file =
      fs.Open(temporary, FileAccess::kWrite, FileSharing::kExclusive, FileCreation::kCreateNew);
  if (file == nullptr) return false;
  bool ok = file->Write(bytes);
  if (synced) ok = file->Sync() && ok;
  ok = file->Close() && ok;
  // A link at `path` fails before any rename, and every failure after the create removes the
  // temporary.
  if (ok && fs.KindOf(path) != PathKind::kLink && fs.ReplaceFile(temporary, path)) return true;
  (void)fs.RemoveFile(temporary);
  return false;
}

bool FolderReady(FileSystem& fs, std::string_view path, FolderRules rules) {
  if (fs.CreateFolder(path)) {
    // A folder made just now is a plain folder.
    if (rules.sync_parent) {
      // Either separator ends the parent, so "out\\logs" syncs "out"; a bare name syncs nothing.
      const size_t parent_end = path.find_last_of("\\/");
      if (parent_end != std::string_view::npos) (void)fs.SyncFolder(path.substr(0, parent_end));
    }
    return true;
  }
  // Whatever stood at the name already may be a link or a file.
  const PathKind kind = fs.KindOf(path);
  // A file at the name gives false.
  return kind == PathKind::kFolder || (rules.link_allowed && kind == PathKind::kLink);
}

}  // namespace torvane
