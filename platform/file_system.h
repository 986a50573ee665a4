// The file system as the suite sees it: paths built with "\" (the POSIX
// implementation turns them into "/" at the operating-system boundary and
// nowhere else), byte-exact files, sharing modes, directory search with
// attributes, folders, delete, rename and the current directory; and, over
// them, the one set of whole-file helpers every output and read goes through
// (bounded read, new file, durable replace, folder ready).
//
// Nothing here reports through exceptions: operations return false, an empty
// optional or a null file, and the caller decides what a failure means.
#ifndef TORVANE_PLATFORM_FILE_SYSTEM_H_
#define TORVANE_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

enum class FileAccess { kRead, kWrite, kReadWrite };

// What other openers may do while the file is open. On POSIX, kShareRead
// takes a shared advisory lock and kExclusive an exclusive one, so another
// program of the suite that asks for exclusive use sees the file as busy.
enum class FileSharing { kShareAll, kShareRead, kExclusive };

enum class FileCreation {
  kOpenExisting,      // fails when the file is missing
  kOpenOrCreate,      // creates an empty file when missing, keeps the contents
  kCreateOrTruncate,  // creates the file or empties it
  // Creates a new file under the name, never writing through what stood
  // there: a file or a link at the name is removed first (a link is not
  // followed, the other names of a hard-linked file keep their data), then
  // the file is created exclusively. Fails on a folder.
  kCreateNew,
  // Creates the file only when nothing, not even a link, stands at the name.
  kCreateUnique,
};

// What a path names, without following a link at its last component.
enum class PathKind { kMissing, kFile, kFolder, kLink, kOther };

enum class FileError { kNone, kNotFound, kLocked, kDenied, kOther };

// An open file. Writes are buffered and reach the disk at the latest on
// Flush() or destruction; reads and seeks see the buffered writes.
class File {
 public:
  virtual ~File() = default;
  // Reads up to `size` bytes at the current position; returns how many were
  // read (0 at the end of the file or on an error).
  virtual size_t Read(void* buffer, size_t size) = 0;
  // Writes all bytes at the current position; false when not all were written.
  virtual bool Write(std::string_view bytes) = 0;
  virtual bool Seek(int64_t offset) = 0;
  virtual int64_t Size() = 0;
  // Pushes buffered bytes to the operating system; false on a write error.
  virtual bool Flush() = 0;
  // Flushes, then has the system put the file's bytes on the disk, so that
  // they outlive a power cut; false when either failed.
  virtual bool Sync() { return Flush(); }
  // Flushes and closes; false when a buffered write failed. Destruction
  // closes too, but cannot tell.
  virtual bool Close() = 0;
  // Whether this is an ordinary file on a disk: not a device, a named pipe
  // or a socket, whose size says nothing of what Read gives and whose reads
  // may wait for someone else.
  virtual bool IsRegularFile() = 0;
};

enum FileAttribute : uint32_t {
  kAttributeReadOnly = 0x01,
  kAttributeHidden = 0x02,
  kAttributeSystem = 0x04,
  kAttributeVolumeLabel = 0x08,
  kAttributeFolder = 0x10,
  kAttributeArchive = 0x20,
  // Neither an ordinary file nor a folder: a device, a named pipe, a socket.
  kAttributeDevice = 0x40,
};

struct DirectoryEntry {
  std::string name;  // the entry's own name, without its folder
  uint32_t attributes = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Returns the open file, or null with *error telling why (kDenied for a
  // folder). Opening never waits for the other end of a named pipe.
  virtual std::unique_ptr<File> Open(std::string_view path, FileAccess access, FileSharing sharing,
                                     FileCreation creation, FileError* error = nullptr) = 0;

  // The entries of the folder of `pattern` whose names match its last
  // component ("*" and "?" wildcards, "*.*" matching every name), ordinary
  // files, folders, devices and (where the platform has them) read-only,
  // hidden and system entries. "." and ".." are never listed.
  virtual std::vector<DirectoryEntry> Find(std::string_view pattern) = 0;

  virtual bool CreateFolder(std::string_view path) = 0;
  virtual bool RemoveFolder(std::string_view path) = 0;
  virtual bool RemoveFile(std::string_view path) = 0;
  // Renames `from` to `to`; fails when `to` exists.
  virtual bool Rename(std::string_view from, std::string_view to) = 0;
  // Renames `from` to `to`, replacing `to` when it exists. Platforms that can
  // replace in one step override this, so that another user finds either the
  // old file or the new one and never neither; the default removes `to`
  // first.
  virtual bool ReplaceFile(std::string_view from, std::string_view to) {
    RemoveFile(to);
    return Rename(from, to);
  }
  virtual bool ChangeDirectory(std::string_view path) = 0;
  virtual PathKind KindOf(std::string_view path) = 0;
  // How many names the file at `path` has (a link at the name is not
  // followed): 1 for a file of its own, more for a hard-linked one, whose
  // bytes another name outside the caller's control may change or see. 0
  // when it cannot be told. Platforms without hard links keep the default.
  virtual int LinkCount(std::string_view path) {
    return KindOf(path) == PathKind::kMissing ? 0 : 1;
  }
  // Has the system put the folder's entries (names made, renamed or removed
  // in it) on the disk, so that they outlive a power cut. Platforms whose
  // renames are already durable keep the default.
  virtual bool SyncFolder(std::string_view path) {
    (void)path;
    return true;
  }

  // Has the system put the bytes of the files and the entries of the
  // folders named in `paths` on the disk, so that they outlive a power cut;
  // false when any of them could not be. One call for many costs less than
  // one each: a platform may start every write before it waits for the
  // first. Only what is named is synced: other files written before stay
  // where the system keeps them.
  virtual bool SyncAll(const std::vector<std::string>& paths);

  // The process-wide implementation for this platform.
  static FileSystem& Default();
};

// The suite's path as this system spells it ("/" for "\\" on POSIX, as is on
// Windows), so that a message names a path the operator can paste. For
// messages only: files are opened by the suite's path.
std::string DisplayPath(std::string_view path);

// The whole-file reads and writes of the program's inputs and outputs, and
// the folders they go into. Every read and write of a whole file goes
// through these, so that each rule (never through a link, whole or nothing,
// bounded reads) is written once.

// Why a whole file could not be read.
enum class ReadFailure {
  kNone,
  kMissing,       // nothing stands at the name
  kNotPlainFile,  // a folder, a device, a named pipe, a socket
  kTooLarge,      // larger than the caller's bound
  kUnreadable,    // it cannot be opened (locked, denied) or its bytes cannot be read
};

// The bytes of the ordinary file at `path`, of at most `largest` bytes;
// nullopt with *failure (when given) telling why otherwise. Opened with
// `sharing` (kShareAll: never waits for or blocks another user); a link is
// followed. A file that is no ordinary file is never read, so a named pipe
// or a device cannot hold the run, and one larger than `largest` is refused
// before its bytes are read, so a damaged (sparse, say) file cannot take the
// memory of the run.
std::optional<std::string> ReadWholeFile(FileSystem& fs, std::string_view path, int64_t largest,
                                         ReadFailure* failure = nullptr,
                                         FileSharing sharing = FileSharing::kShareAll);

// Creates the file anew (kCreateNew: never through a link, the other names
// of a hard-linked file keep their bytes) and writes `bytes` to it in one
// write. A file that could not be written completely is removed; false
// then. Not synced: for outputs that a rerun makes again.
bool WriteNewFile(FileSystem& fs, std::string_view path, std::string_view bytes);

// Puts `bytes` under `path` whole or not at all: they are written to
// `temporary` (a name in the same folder, made anew as WriteNewFile does,
// held exclusively), put on the disk and only then renamed over `path`, so
// that the name holds the old file or the whole new one, never a part, even
// after a power cut. A link at `path` is refused and nothing is written
// through one; a hard-linked file at `path` is replaced, its other names
// keep the old bytes. On failure `path` is as it was and `temporary` is
// removed. The caller syncs the folder (SyncFolder) once its new names must
// outlive a power cut: one sync serves several files.
// `synced` false leaves the new file's bytes to the caller's sync
// (SyncAll), for callers that make many files and sync once; until
// then a power cut may leave the name with a part of the bytes.
bool ReplaceWholeFile(FileSystem& fs, std::string_view temporary, std::string_view path,
                      std::string_view bytes, bool synced = true);

// How FolderReady judges what stands at a folder's name.
struct FolderRules {
  // A link counts as the folder (the installation may place it elsewhere);
  // otherwise only a plain folder does.
  bool link_allowed = false;
  // A folder made is put on the disk with its name (the parent folder is
  // synced), for folders whose files must outlive a power cut.
  bool sync_parent = false;
};

// Makes the folder `path` (no separator at its end) when it is missing, the
// folder above it being there, and tells whether files may go into it: a
// folder made just now, or a plain folder (or, when allowed, a link) found
// there. A folder that is there costs two calls: the make that fails and a
// look at the name.
bool FolderReady(FileSystem& fs, std::string_view path, FolderRules rules = {});

}  // namespace torvane

#endif  // TORVANE_PLATFORM_FILE_SYSTEM_H_
