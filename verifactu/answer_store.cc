/*
 * Writes the agency's answers to the answer store as checked, tab-separated lines, reads them
 * back, and turns them into each record's final state. AnswerLines formats one answer or fault,
 * and AppendAnswers puts those lines durably at the store's end. ReadAnswers parses the store's
 * bytes line by line and stops at the first faulty line. MendAnswerStore repairs a torn tail using
 * that same reading. SummarizeAnswers folds the kept answers, in store order, into outcomes per
 * record position, which SpanAnswered then tests a request against. Each line's check is LineCheck
 * of everything before its last TAB, both when written and when read.
 */
#include "verifactu/answer_store.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/calendar.h"
#include "platform/signing.h"
#include "verifactu/record_fingerprint.h"

namespace torvane {
namespace {

// Counts include the kind letter and the check, so they equal the number of fields SplitLineFields
// yields for a whole line of that kind.
constexpr size_t kAnswerFields = 11;  // S, nine values, check
constexpr size_t kLineFields = 10;    // L, eight values, check
constexpr size_t kFaultFields = 9;    // F, seven values, check
constexpr std::string_view kRepairName = "RESPOSTES.TMP";

// A text from the agency as one field: control bytes become blanks.
void AppendField(std::string& line, std::string_view text) {
  line.push_back('\t');
  // Bytes below 0x20, TAB, CR and LF among them, become blanks, so an agency text can never split
  // a field or end a line early.
  for (const char c : text) line.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
}

void EndLine(std::string& out, std::string& line) {
  // Fields never hold a TAB, so the TAB added here is the line's last one, and the reader finds
  // the check right after it.
  out.append(line).append("\t").append(LineCheck(line)).append("\n");
  line.clear();
}

// The leading fields shared by S and F lines: kind, first and last position, and the request file.
std::string SpanFields(char kind, const RequestSpan& span) {
  return std::string(1, kind) + "\t" + std::to_string(span.first) + "\t" +
         std::to_string(span.last) + "\t" + span.file_name;
}

// Seconds since 1970 of "YYYY-MM-DDThh:mm:ssZ"; -1 for any other text.
long long UtcSecondsOfText(std::string_view text) {
  // Only the fixed 20-byte form is taken. The day count from DaysSinceEpoch is multiplied by 86400
  // and the time added; for example, 01:02:03 adds 3723 seconds.
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return -1;
  }
  const long long year = DigitsValue(text.substr(0, 4)), month = DigitsValue(text.substr(5, 2)),
                  day = DigitsValue(text.substr(8, 2)), hour = DigitsValue(text.substr(11, 2)),
                  minute = DigitsValue(text.substr(14, 2)),
                  second = DigitsValue(text.substr(17, 2));
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 60) {
    return -1;
  }
  return DaysSinceEpoch(year, static_cast<int>(month), static_cast<int>(day)) * 86400 +
         hour * 3600 + minute * 60 + second;
}

constexpr std::string_view kAnnulment = "Anulacion";

// How a record and its answer line are matched.
std::string MatchKey(std::string_view number, std::string_view issue_date, bool annulment) {
  // The operation is part of the key, so an invoice's record and its annulment in the same
  // request, with the same number and date, match different answer lines.
  return std::string(number) + '\n' + std::string(issue_date) + (annulment ? "\nN" : "\nA");
}

RecordOutcome OutcomeOfState(std::string_view state) {
  // The feminine forms are what EstadoRegistroDuplicado carries. Any unknown state gives kNone,
  // which leaves the record without a final state.
  if (state == "Correcto" || state == "Correcta") return RecordOutcome::kAccepted;
  if (state == "AceptadoConErrores" || state == "AceptadaConErrores") {
    return RecordOutcome::kAcceptedWithErrors;
  }
  if (state == "Incorrecto") return RecordOutcome::kRejected;
  return RecordOutcome::kNone;
}

}  // namespace

RecordOutcome OutcomeOf(const AnswerLine& line) {
  constexpr std::string_view kDuplicate = "3000";
  constexpr std::string_view kAnnulledAlready = "3001";
  // Checked before the duplicate rule. A 3001 on a record that is not an annulment is not turned
  // into an acceptance and falls to its state below.
  if (line.state == "Incorrecto" && line.operation == kAnnulment && line.code == kAnnulledAlready) {
    return RecordOutcome::kAccepted;
  }
  // A 3000 whose held record is rejected or unknown falls through and counts by its own state,
  // Incorrecto.
  if (line.state == "Incorrecto" && line.code == kDuplicate) {
    const RecordOutcome held = OutcomeOfState(line.duplicate_state);
    if (held == RecordOutcome::kAccepted || held == RecordOutcome::kAcceptedWithErrors) {
      return held;
    }
  }
  return OutcomeOfState(line.state);
}

std::string AnswerLines(const RequestSpan& span, std::span<const StoredRecord> records,
                        const AgencyAnswer& answer, std::string_view received) {
  std::string out;
  std::string line;
  if (answer.kind == AnswerKind::kFault) {
    line = SpanFields('F', span);
    AppendField(line, received);
    AppendField(line, answer.client_fault ? "Client" : "Server");
    AppendField(line, answer.fault_code);
    AppendField(line, answer.fault_text);
    EndLine(out, line);
    return out;
  }
  // The request's records by invoice number and issue date.
  std::unordered_map<std::string, long long> positions;
  positions.reserve(records.size());
  // Only records inside the span are indexed; if two share a key, emplace keeps the first
  // position.
  for (const StoredRecord& record : records) {
    if (record.position >= span.first && record.position <= span.last) {
      positions.emplace(MatchKey(record.invoice_number, record.issue_date, record.annulment),
                        record.position);
    }
  }
  std::vector<std::pair<long long, const AnswerLine*>> matched;
  // Answer lines naming no record of the request are dropped. The S line announces matched.size(),
  // so its count always equals the L lines written after it.
  for (const AnswerLine& answer_line : answer.lines) {
    const auto found = positions.find(MatchKey(answer_line.invoice_number, answer_line.issue_date,
                                               answer_line.operation == kAnnulment));
    if (found != positions.end()) matched.emplace_back(found->second, &answer_line);
  }
  line = SpanFields('S', span);
  AppendField(line, received);
  AppendField(line, answer.submission_state);
  AppendField(line, answer.csv);
  // -1 (absent) is written as an empty field, and ReadAnswers turns an empty field back into -1.
  AppendField(line, answer.wait_seconds < 0 ? "" : std::to_string(answer.wait_seconds));
  AppendField(line, answer.presented_at);
  AppendField(line, std::to_string(matched.size()));
  EndLine(out, line);
  // L lines follow in the agency's order, each under the position of the record it matched.
  for (const auto& [position, answer_line] : matched) {
    line = "L\t" + std::to_string(position);
    for (const std::string* field :
         {&answer_line->invoice_number, &answer_line->issue_date, &answer_line->operation,
          &answer_line->state, &answer_line->code, &answer_line->text,
          &answer_line->duplicate_state}) {
      AppendField(line, *field);
    }
    EndLine(out, line);
  }
  return out;
}

AnswerReading ReadAnswers(std::string_view bytes) {
  AnswerReading reading;
  long long line_number = 0;
  size_t start = 0;
  KeptAnswer* open = nullptr;  // the answer whose L lines come
  auto broken = [&](const char* reason) {
    reading.broken_line = line_number;
    reading.broken_reason = reason;
    return reading;
  };
  // Each whole line is checked first, then parsed. The first faulty line returns what was read
  // before it, with broken_line set.
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    // Bytes after the last LF form a torn tail. It is never parsed as an entry, only tested for
    // being a whole line lacking its LF (no CR, and its check agrees), so MendAnswerStore knows
    // whether to keep it.
    if (end == std::string_view::npos) {
      reading.torn = true;
      const std::string_view tail = bytes.substr(start);
      const size_t last_tab = tail.rfind('\t');
      reading.tail_whole_but_lf = tail.find('\r') == std::string_view::npos &&
                                  last_tab != std::string_view::npos &&
                                  LineCheck(tail.substr(0, last_tab)) == tail.substr(last_tab + 1);
      break;
    }
    ++line_number;
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    const size_t last_tab = line.rfind('\t');
    if (last_tab == std::string_view::npos ||
        LineCheck(line.substr(0, last_tab)) != line.substr(last_tab + 1)) {
      return broken("check does not agree");
    }
    const std::vector<std::string_view> fields = SplitLineFields(line);
    if (fields[0] == "L") {
      if (fields.size() != kLineFields) return broken("not an answer's record line");
      if (open == nullptr) return broken("record line outside an answer");
      KeptLine kept;
      kept.position = DigitsValue(fields[1]);
      if (kept.position < open->span.first || kept.position > open->span.last) {
        return broken("record line outside its request");
      }
      kept.line = AnswerLine{std::string(fields[2]), std::string(fields[3]), std::string(fields[4]),
                             std::string(fields[5]), std::string(fields[6]), std::string(fields[7]),
                             std::string(fields[8])};
      open->lines.push_back(std::move(kept));
      // Once the announced count is reached, the answer is complete and open is cleared, so a
      // further L line is refused as outside an answer.
      if (static_cast<long long>(open->lines.size()) == open->announced_lines) {
        open->complete = true;
        open = nullptr;
      }
    } else if (fields[0] == "S" || fields[0] == "F") {
      const bool fault = fields[0] == "F";
      if (fields.size() != (fault ? kFaultFields : kAnswerFields)) {
        return broken("not an answer line");
      }
      KeptAnswer kept;
      kept.span =
          RequestSpan{DigitsValue(fields[1]), DigitsValue(fields[2]), std::string(fields[3])};
      // Positions start at 1, and the span may not run backwards.
      if (kept.span.first < 1 || kept.span.last < kept.span.first) {
        return broken("request span out of order");
      }
      kept.received = fields[4];
      kept.fault = fault;
      if (fault) {
        kept.client_fault = fields[5] == "Client";
        kept.fault_code = fields[6];
        kept.fault_text = fields[7];
        kept.complete = true;
      } else {
        kept.submission_state = fields[5];
        kept.csv = fields[6];
        kept.wait_seconds = fields[7].empty() ? -1 : DigitsValue(fields[7]);
        kept.presented_at = fields[8];
        kept.announced_lines = DigitsValue(fields[9]);
        if (kept.announced_lines < 0) return broken("not an answer line");
        // An S line announcing no lines is complete at once; a fault always is, since it has no L
        // lines.
        kept.complete = kept.announced_lines == 0;
      }
      reading.answers.push_back(std::move(kept));
      // push_back may move the answers, so open is taken afresh from back(). A new S or F while an
      // answer is still open leaves that answer incomplete.
      open = reading.answers.back().complete ? nullptr : &reading.answers.back();
    } else {
      return broken("unknown line");
    }
    // Advanced only after a line is accepted, so it ends at the start of a torn tail or at the end
    // of the bytes.
    reading.whole_bytes = start;
  }
  return reading;
}

AnswerSummary SummarizeAnswers(const AnswerReading& reading) {
  AnswerSummary summary;
  for (const KeptAnswer& answer : reading.answers) AddToSummary(answer, &summary);
  return summary;
}

// Faults and answers cut short add nothing: neither outcomes nor a time.
void AddToSummary(const KeptAnswer& answer, AnswerSummary* summary_out) {
  AnswerSummary& summary = *summary_out;
  if (answer.fault || !answer.complete) return;
  for (const KeptLine& kept : answer.lines) {
    const RecordOutcome outcome = OutcomeOf(kept.line);
    if (outcome == RecordOutcome::kNone) continue;
    // An acceptance stands over a later answer's rejection of the same
    // record (a resend's 3000 whose record the agency holds otherwise).
    const auto known = summary.outcomes.find(kept.position);
    // Example: position 5 accepted by an earlier answer and rejected by a later one stays
    // accepted, while a later acceptance does replace an earlier rejection.
    if (known != summary.outcomes.end() && known->second != RecordOutcome::kRejected &&
        outcome == RecordOutcome::kRejected) {
      continue;
    }
    summary.outcomes[kept.position] = outcome;
  }
  // emplace leaves every position that already has an outcome untouched, so a Correcto submission
  // only fills the positions its lines did not name.
  if (answer.submission_state == "Correcto") {
    for (long long position = answer.span.first; position <= answer.span.last; ++position) {
      summary.outcomes.emplace(position, RecordOutcome::kAccepted);
    }
  }
  // An unparseable received time leaves the previous answer's time and wait in place; otherwise
  // the latest answer in store order overwrites them.
  const long long received = UtcSecondsOfText(answer.received);
  if (received >= 0) {
    summary.last_received_seconds = received;
    summary.last_wait_seconds = answer.wait_seconds;
  }
}

// An empty span, with last below first, counts as answered.
bool SpanAnswered(const AnswerSummary& summary, const RequestSpan& span) {
  for (long long position = span.first; position <= span.last; ++position) {
    if (!summary.outcomes.contains(position)) return false;
  }
  return true;
}

bool AppendAnswers(FileSystem& fs, const std::string& folder, std::string_view lines) {
  const std::string store = folder + std::string(kAnswerStoreFileName);
  const PathKind kind = fs.KindOf(store);
  // A path that exists but is not a regular file is refused before anything is opened.
  if (kind != PathKind::kFile && kind != PathKind::kMissing) return false;
  std::unique_ptr<File> file =
      fs.Open(store, FileAccess::kWrite, FileSharing::kExclusive, FileCreation::kOpenOrCreate);
  if (file == nullptr || !file->IsRegularFile()) return false;
  const int64_t size = file->Size();
  // The new lines go at the current end and are synced before Close. Close is tried even when an
  // earlier step failed.
  const bool ok = size >= 0 && file->Seek(size) && file->Write(lines) && file->Sync();
  if (!file->Close() || !ok) return false;
  // The folder is synced only when the store was missing before this call, since only then was a
  // directory entry made. folder ends in its separator, which substr drops.
  return kind == PathKind::kFile || fs.SyncFolder(folder.substr(0, folder.size() - 1));
}

bool MendAnswerStore(FileSystem& fs, const std::string& folder, std::string_view bytes,
                     const AnswerReading& reading) {
  // Without a torn tail nothing is rewritten; whole_bytes then covers all of the store.
  if (!reading.torn) return true;
  std::string mended(bytes.substr(0, reading.whole_bytes));
  // A whole tail is kept with an LF added; a line cut short is left out.
  if (reading.tail_whole_but_lf) mended.append(bytes.substr(reading.whole_bytes)).push_back('\n');
  // ReplaceWholeFile is given the repair file beside the store and the store's own path, and the
  // folder is synced afterwards.
  if (!ReplaceWholeFile(fs, folder + std::string(kRepairName),
                        folder + std::string(kAnswerStoreFileName), mended)) {
    return false;
  }
  return fs.SyncFolder(folder.substr(0, folder.size() - 1));
}

}  // namespace torvane
