// Table files: staging, moving into place, reading back.
#include "tools/table_files.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/suite_path.h"
#include "tools/record_file.h"

namespace torvane::kavdata {
namespace {

constexpr std::string_view kStagingFolder = "KAVDATA.NEW";
constexpr std::string_view kSetAsideFolder = "OLD";
constexpr std::string_view kTablesFolder = "DADES";
constexpr std::string_view kDefinitionsFolder = "ddf";
// In the staging folder once every new file is complete: from then on the
// new tables are the installation's, and an interrupted swap is finished,
// never undone. Without it a staging folder is only thrown away.
constexpr std::string_view kSwapMark = "SWAP";
constexpr std::string_view kSwapMarkBeingWritten = "SWAP.TMP";

// The attributes of the entry at `path`; false when there is none.
bool EntryAt(FileSystem& fs, std::string_view path, uint32_t* attributes) {
  const std::vector<DirectoryEntry> entries = fs.Find(path);
  if (entries.empty()) return false;
  *attributes = entries.front().attributes;
  return true;
}

bool FileExistsAt(FileSystem& fs, std::string_view path) {
  uint32_t attributes = 0;
  return EntryAt(fs, path, &attributes) && (attributes & kAttributeFolder) == 0;
}

// Removes the files of a folder and then the folder; only one level deep,
// which is all the staging folder ever holds besides its set-aside folder.
void RemoveFolderWithFiles(FileSystem& fs, std::string_view folder) {
  for (const DirectoryEntry& entry : fs.Find(JoinPath(folder, "*"))) {
    if ((entry.attributes & kAttributeFolder) == 0)
      (void)fs.RemoveFile(JoinPath(folder, entry.name));
  }
  (void)fs.RemoveFolder(folder);
}

void RemoveStaging(FileSystem& fs, const std::string& staging) {
  RemoveFolderWithFiles(fs, JoinPath(staging, kSetAsideFolder));
  RemoveFolderWithFiles(fs, staging);
}

// Makes one table file complete: Create, Open, Set Owner, the inserts, Close.
bool MakeTableFile(Services& services, const std::string& path, std::string_view owner,
                   const TableSchema& schema, const std::vector<std::string>& records,
                   std::string* error) {
  RecordFile file(services.records);
  auto fail = [&](const std::string& what, RecordStatus status) {
    *error = "table " + std::string(schema.name) + ": " + what + " " + path + " failed with " +
             DescribeStatus(status);
    return false;
  };
  RecordStatus status = file.Create(path, CreateDefinition(schema));
  if (status != RecordStatus::kOk) return fail("creating", status);
  status = file.Open(path, owner, kOpenNormal);
  if (status != RecordStatus::kOk) return fail("opening", status);
  status = file.SetOwner(owner);
  if (status != RecordStatus::kOk) return fail("setting the owner name of", status);
  // Inserted in key order, so that each one lands at the end of the index;
  // equal keys keep the description's order.
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return schema.KeyOf(records[a]) < schema.KeyOf(records[b]);
  });
  for (size_t i : order) {
    status = file.Insert(records[i]);
    if (status != RecordStatus::kOk) {
      *error = "table " + std::string(schema.name) + ", record " + std::to_string(i + 1) +
               ": the record manager refused the insert with " + DescribeStatus(status);
      return false;
    }
  }
  status = file.Close();
  if (status != RecordStatus::kOk) return fail("closing", status);
  return true;
}

// One file to move from the staging folder into the installation.
struct Move {
  std::string staged;
  std::string target;
  std::string set_aside;  // where the file it replaces waits
};

// The moves of a build, the same for every build of the root: each table's
// definition file and table file.
std::vector<Move> MovesOf(std::string_view root) {
  const std::string staging = JoinPath(root, kStagingFolder);
  const std::string set_aside = JoinPath(staging, kSetAsideFolder);
  std::vector<Move> moves;
  for (const TableSchema& schema : AllTables()) {
    const std::string name(schema.name);
    moves.push_back({JoinPath(staging, name + ".xdf"),
                     JoinPath(JoinPath(root, kDefinitionsFolder), name + ".xdf"),
                     JoinPath(set_aside, name + ".xdf")});
    moves.push_back({JoinPath(staging, name + ".dat"), TableFilePath(root, schema),
                     JoinPath(set_aside, name + ".dat")});
  }
  return moves;
}

// Puts every staged file in place, the file it replaces set aside first.
// Each step can be taken again after an interruption at any point: a move
// whose staged file is gone is done; one whose target is gone was set aside.
bool CompleteMoves(FileSystem& fs, const std::vector<Move>& moves, std::string* error) {
  for (const Move& move : moves) {
    if (!FileExistsAt(fs, move.staged)) continue;
    if (FileExistsAt(fs, move.target) && !fs.Rename(move.target, move.set_aside)) {
      *error = "cannot replace " + move.target;
      return false;
    }
    if (!fs.Rename(move.staged, move.target)) {
      *error = "cannot move the new table file into " + move.target;
      return false;
    }
  }
  return true;
}

// Marks the staged tables as the installation's: the mark is written under
// another name and renamed, so it either stands whole or not at all.
bool MarkSwap(FileSystem& fs, const std::string& staging) {
  const std::string being_written = JoinPath(staging, kSwapMarkBeingWritten);
  return ReplaceWholeFile(fs, being_written, JoinPath(staging, kSwapMark),
                          "tables staged here replace the installation's\r\n") &&
         fs.SyncFolder(staging);
}

}  // namespace

bool IsFolder(FileSystem& fs, std::string_view path) {
  uint32_t attributes = 0;
  return EntryAt(fs, path, &attributes) && (attributes & kAttributeFolder) != 0;
}

bool PathExists(FileSystem& fs, std::string_view path) {
  uint32_t attributes = 0;
  return EntryAt(fs, path, &attributes);
}

std::string TableFilePath(std::string_view root, const TableSchema& schema) {
  return JoinPath(JoinPath(root, kTablesFolder), std::string(schema.name) + ".dat");
}

bool EnsureFolder(FileSystem& fs, std::string_view path) {
  return FolderReady(fs, path) || (fs.KindOf(path) == PathKind::kLink && IsFolder(fs, path));
}

bool FinishInterruptedBuild(FileSystem& fs, std::string_view root, std::string* error) {
  const std::string staging = JoinPath(root, kStagingFolder);
  if (!IsFolder(fs, staging)) return true;
  if (FileExistsAt(fs, JoinPath(staging, kSwapMark))) {
    if (!CompleteMoves(fs, MovesOf(root), error)) {
      *error = "an interrupted build could not be finished: " + *error;
      return false;
    }
    (void)fs.SyncFolder(JoinPath(root, kTablesFolder));
    (void)fs.SyncFolder(JoinPath(root, kDefinitionsFolder));
  }
  RemoveStaging(fs, staging);
  return true;
}

bool WriteTables(Services& services, std::string_view root, std::string_view owner,
                 const TableSet& tables, std::string* error) {
  FileSystem& fs = services.files;
  const std::string tables_folder = JoinPath(root, kTablesFolder);
  const std::string definitions_folder = JoinPath(root, kDefinitionsFolder);
  for (const std::string& folder : {std::string(root), tables_folder, definitions_folder}) {
    if (!EnsureFolder(fs, folder)) {
      *error = "cannot make the folder " + folder;
      return false;
    }
  }
  if (!FinishInterruptedBuild(fs, root, error)) return false;
  const std::string staging = JoinPath(root, kStagingFolder);
  const std::string set_aside = JoinPath(staging, kSetAsideFolder);
  if (!fs.CreateFolder(staging) || !fs.CreateFolder(set_aside)) {
    RemoveStaging(fs, staging);
    *error = "cannot write in " + std::string(root);
    return false;
  }

  const std::vector<Move> moves = MovesOf(root);
  for (const TableSchema& schema : AllTables()) {
    const std::string name(schema.name);
    const std::string definition = JoinPath(staging, name + ".xdf");
    const std::string table = JoinPath(staging, name + ".dat");
    // The staging folder is new: nothing stands at the name.
    if (!WriteNewFile(fs, definition, DefinitionFileBytes(schema))) {
      *error = "cannot write " + definition;
      RemoveStaging(fs, staging);
      return false;
    }
    const auto& records = tables.records[static_cast<size_t>(TableIndex(schema))];
    if (!MakeTableFile(services, table, owner, schema, records, error)) {
      RemoveStaging(fs, staging);
      return false;
    }
  }
  if (!MarkSwap(fs, staging)) {
    RemoveStaging(fs, staging);
    *error = "cannot write in " + staging;
    return false;
  }
  if (!CompleteMoves(fs, moves, error)) {
    // Put back what was moved, newest first; what cannot be put back is
    // finished by the next kavdata, as after an interruption.
    bool restored = true;
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
      if (!FileExistsAt(fs, it->staged) && FileExistsAt(fs, it->target)) {
        restored = fs.Rename(it->target, it->staged) && restored;
      }
      if (FileExistsAt(fs, it->set_aside) && !FileExistsAt(fs, it->target)) {
        restored = fs.Rename(it->set_aside, it->target) && restored;
      }
    }
    // The mark goes first: staged files are thrown away only once they
    // can no longer be taken for the installation's.
    if (restored && fs.RemoveFile(JoinPath(staging, kSwapMark))) RemoveStaging(fs, staging);
    return false;
  }
  RemoveStaging(fs, staging);
  return true;
}

bool ReadTable(Services& services, std::string_view path, std::string_view owner,
               const TableSchema& schema, const std::function<void(std::string_view)>& on_record,
               std::string* error) {
  RecordFile file(services.records);
  RecordStatus status = file.Open(path, owner, kOpenReadOnly);
  if (status != RecordStatus::kOk) {
    *error = "cannot open " + std::string(path) + ": " + DescribeStatus(status);
    return false;
  }
  int record_length = 0;
  uint32_t record_count = 0;
  status = file.Stat(&record_length, &record_count);
  if (status != RecordStatus::kOk) {
    *error = "cannot read the statistics of " + std::string(path) + ": " + DescribeStatus(status);
    return false;
  }
  if (record_length != schema.record_length) {
    *error = std::string(path) + " holds records of " + std::to_string(record_length) +
             " bytes; a " + std::string(schema.name) + " record has " +
             std::to_string(schema.record_length);
    return false;
  }
  std::string record;
  size_t number = 0;
  for (status = file.GetFirst(&record); status == RecordStatus::kOk;
       status = file.GetNext(&record)) {
    ++number;
    if (record.size() != static_cast<size_t>(schema.record_length)) {
      *error = std::string(path) + ": record " + std::to_string(number) + " has " +
               std::to_string(record.size()) + " bytes instead of " +
               std::to_string(schema.record_length);
      return false;
    }
    on_record(record);
  }
  if (status != RecordStatus::kEndOfFile) {
    *error = "reading " + std::string(path) + " after record " + std::to_string(number) +
             " failed with " + DescribeStatus(status);
    return false;
  }
  return true;
}

const TableSchema* TableOfFileName(std::string_view path) {
  return FindTableIgnoringCase(SplitPath(path).name);
}

}  // namespace torvane::kavdata
