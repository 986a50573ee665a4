/*
 * Reports, issuer by issuer, whether each chain store under an installation's VERIFACTU folder can
 * take the next run's records, writing one line per issuer to `out`. CheckChainStores first opens
 * the run lock exclusively and keeps it open until it returns, then lists the issuer folders in
 * sorted order. It judges each folder with InspectIssuerFolder and, for a folder that reads whole,
 * judges its answer store with CheckAnswerStore, which appends its findings to that issuer's line.
 * A broken folder, a torn tail or a faulty answer store makes the result kNotWhole, and the
 * remaining issuers are still reported.
 */
#include "tools/chain_check.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "session/session_environment.h"
#include "verifactu/answer_store.h"
#include "verifactu/chain_store.h"

namespace torvane::kavdata {
namespace {

// The answer store is read whole; kavsend keeps a few hundred bytes a record.
constexpr int64_t kLargestAnswerStore = int64_t{1} << 30;

// Judges the issuer's answer store beside its chain store: whole, checked
// lines, and answers only to requests the chain store notes. Appends to
// `line` what it found; false when the store is not whole.
bool CheckAnswerStore(FileSystem& fs, const std::string& folder, const IssuerFolder& chain,
                      std::string* line) {
  const std::string store = folder + std::string(kAnswerStoreFileName);
  const PathKind kind = fs.KindOf(store);
  // A missing answer store is whole: kavsend has not made one yet, so there is nothing to judge
  // and nothing is appended.
  if (kind == PathKind::kMissing) return true;
  // A path that is not a plain file, or a file that has a second name, is refused before it is
  // read, by the same rule the chain store is held to.
  if (kind != PathKind::kFile || fs.LinkCount(store) != 1) {
    *line += "\t" + store + " not a plain file of one name";
    return false;
  }
  // The read is capped at kLargestAnswerStore; an unreadable or larger file gives no bytes and is
  // reported as unreadable.
  const std::optional<std::string> bytes = ReadWholeFile(fs, store, kLargestAnswerStore);
  if (!bytes) {
    *line += "\t" + store + " cannot be read";
    return false;
  }
  const AnswerReading reading = ReadAnswers(*bytes);
  if (reading.broken_line != 0) {
    *line += "\tanswers broken at line " + std::to_string(reading.broken_line) + ": " +
             reading.broken_reason;
    return false;
  }
  // Every answer's span must equal a noted request on all three of first, last and file name. The
  // first answer that matches none ends the check with that file's name.
  for (const KeptAnswer& answer : reading.answers) {
    const bool noted = std::any_of(
        chain.reading.requests.begin(), chain.reading.requests.end(), [&](const RequestSpan& span) {
          return span.first == answer.span.first && span.last == answer.span.last &&
                 span.file_name == answer.span.file_name;
        });
    if (!noted) {
      *line += "\tanswers a request the chain store does not note: " + answer.span.file_name;
      return false;
    }
  }
  const AnswerSummary summary = SummarizeAnswers(reading);
  long long answered = 0;
  // The count runs over the chain store's noted requests, not over the answers, so it reports how
  // many of those requests the summary holds as answered.
  for (const RequestSpan& span : chain.reading.requests) answered += SpanAnswered(summary, span);
  *line += "\t" + std::to_string(answered) + " requests answered";
  // Checked after the count so the line still carries it. The torn length is the bytes past the
  // last whole line: 1000 bytes read with 960 whole gives "40 bytes".
  if (reading.torn) {
    *line += "\tanswers end in a torn line of " +
             std::to_string(bytes->size() - reading.whole_bytes) + " bytes (kavsend mends it)";
    return false;
  }
  return true;
}

}  // namespace

ChainCheck CheckChainStores(FileSystem& fs, const std::string& root, std::ostream& out) {
  std::string base = root;
  // A root without a trailing separator gets a backslash ("C:\inst" becomes "C:\inst\"). An empty
  // root stays empty, so every name below is relative.
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base.push_back('\\');
  // Held as a run holds it, so that no run starts while the stores are read
  // (none has run when it is missing).
  const std::string lock_name = base + std::string(kRunLockFileName);
  // A link at the lock's name is refused before it is opened, so the lock is never taken through
  // it.
  if (fs.KindOf(lock_name) == PathKind::kLink) {
    out << lock_name << ": the run lock is a link\n";
    return ChainCheck::kNotWhole;
  }
  FileError error = FileError::kNone;
  // FileCreation::kOpenExisting never makes the lock. When it is missing the open fails with
  // another error and the check goes on without a lock; when it opens, `lock` keeps it held until
  // the function returns.
  const std::unique_ptr<File> lock = fs.Open(lock_name, FileAccess::kWrite, FileSharing::kExclusive,
                                             FileCreation::kOpenExisting, &error);
  // Only kLocked means a run holds the lock; any other open failure lets the check go on.
  if (lock == nullptr && error == FileError::kLocked) return ChainCheck::kRunHolds;
  const std::string top = base + std::string(kChainStoreFolder);
  // Drops the folder name's last character, its separator, so that KindOf looks at the folder
  // itself.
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
  // Only folder entries count as issuers; files beside them are passed over.
  for (const DirectoryEntry& entry : fs.Find(top + "*")) {
    if (entry.attributes & kAttributeFolder) issuers.push_back(entry.name);
  }
  // Sorted so that the lines come in the same order whatever order the listing gives.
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
      // A nonzero broken_line names a line of the store that failed; otherwise the fault is about
      // a path, such as a link or a second name.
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
    // Unnoted request files are only reported: they leave the result whole.
    if (!folder.unnoted.empty()) {
      out << "\t" << folder.unnoted.size()
          << " request files not noted yet (the next run notes them)";
    }
    if (folder.cut_tail) {
      out << "\ttorn tail of " << folder.bytes.size() - reading.whole_bytes
          << " bytes (the next run cuts it off)";
      all_whole = false;
    }
    std::string answers;
    // Reached only for folders that are not broken, because a broken one continues the loop above.
    if (!CheckAnswerStore(fs, top + issuer + "\\", folder, &answers)) all_whole = false;
    out << answers << "\n";
  }
  return all_whole ? ChainCheck::kWhole : ChainCheck::kNotWhole;
}

}  // namespace torvane::kavdata
