#include "tools/chain_check.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "session/session_environment.h"
#include "verifactu/chain_store.h"

namespace torvane::kavdata {

ChainCheck CheckChainStores(FileSystem& fs, const std::string& root, std::ostream& out) {
  std::string base = root;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base.push_back('\\');
  // Held as a run holds it, so that no run starts while the stores are read
  // (none has run when it is missing).
  const std::string lock_name = base + std::string(kRunLockFileName);
  if (fs.KindOf(lock_name) == PathKind::kLink) {
    out << lock_name << ": the run lock is a link\n";
    return ChainCheck::kNotWhole;
  }
  FileError error = FileError::kNone;
  const std::unique_ptr<File> lock = fs.Open(lock_name, FileAccess::kWrite, FileSharing::kExclusive,
                                             FileCreation::kOpenExisting, &error);
  if (lock == nullptr && error == FileError::kLocked) return ChainCheck::kRunHolds;
  const std::string top = base + std::string(kChainStoreFolder);
  const std::string top_path = top.substr(0, top.size() - 1);
  const PathKind top_kind = fs.KindOf(top_path);
  if (top_kind == PathKind::kMissing) {
    out << top << ": no chain store\n";
    return ChainCheck::kWhole;
  }
  // The top folder may be a link, as the run allows it.
  if (top_kind != PathKind::kFolder && top_kind != PathKind::kLink) {
    out << top << ": not a plain folder\n";
    return ChainCheck::kNotWhole;
  }
  std::vector<std::string> issuers;
  for (const DirectoryEntry& entry : fs.Find(top + "*")) {
    if (entry.attributes & kAttributeFolder) issuers.push_back(entry.name);
  }
  std::sort(issuers.begin(), issuers.end());
  if (issuers.empty()) {
    out << top << ": no chain store\n";
    return ChainCheck::kWhole;
  }
  bool all_whole = true;
  for (const std::string& issuer : issuers) {
    const IssuerFolder folder = InspectIssuerFolder(fs, top + issuer + "\\", issuer, false);
    if (folder.broken()) {
      out << issuer << "\t";
      if (folder.broken_line != 0) {
        out << "broken at line " << folder.broken_line << ": " << folder.broken_reason << "\n";
      } else {
        out << folder.broken_path << " " << folder.broken_reason << "\n";
      }
      all_whole = false;
      continue;
    }
    const ChainReading& reading = folder.reading;
    out << issuer << "\t" << reading.records.size() << " records\t"
        << (reading.records.empty() ? std::string("-") : reading.records.back().fingerprint);
    if (!folder.unnoted.empty()) {
      out << "\t" << folder.unnoted.size()
          << " request files not noted yet (the next run notes them)";
    }
    if (folder.cut_tail) {
      out << "\ttorn tail of " << folder.bytes.size() - reading.whole_bytes
          << " bytes (the next run cuts it off)";
      all_whole = false;
    }
    out << "\n";
  }
  return all_whole ? ChainCheck::kWhole : ChainCheck::kNotWhole;
}

}  // namespace torvane::kavdata
