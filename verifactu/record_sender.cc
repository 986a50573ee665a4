#include "verifactu/record_sender.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/calendar.h"

namespace torvane {
namespace {

// A request file is at most 1000 records of a few kilobytes each.
constexpr int64_t kLargestRequestFile = int64_t{64} << 20;
// The answer store keeps a few hundred bytes a record.
constexpr int64_t kLargestAnswerStore = int64_t{1} << 30;

long long RecordsOf(const RequestSpan& span) { return span.last - span.first + 1; }

// One issuer's place in the loop.
struct Turn {
  IssuerState* state = nullptr;
  size_t next = 0;          // index into state->pending
  long long due = 0;        // UTC seconds
  int failed_attempts = 0;  // of the current request
  bool done = false;        // sends nothing more in this run
};

// The pause after the n-th failed attempt (1-based).
long long RetryPause(int attempts) {
  long long pause = kFirstRetrySeconds;
  for (int i = 1; i < attempts && pause < kLongestRetrySeconds; ++i) pause *= 2;
  return std::min(pause, kLongestRetrySeconds);
}

// The records of `span` as the chain store holds them.
std::span<const StoredRecord> RecordsOfSpan(const IssuerState& state, const RequestSpan& span) {
  const std::vector<StoredRecord>& records = state.chain.reading.records;
  if (span.first < 1 || span.last > static_cast<long long>(records.size())) return {};
  return std::span<const StoredRecord>(records).subspan(
      static_cast<size_t>(span.first - 1), static_cast<size_t>(span.last - span.first + 1));
}

}  // namespace

long long IssuerState::NextAllowed(long long now) const {
  if (pending.empty()) return now;
  if (RecordsOf(pending.front()) >= kFullRequest) return now;
  if (summary.last_received_seconds < 0) return now;
  const long long wait =
      summary.last_wait_seconds >= 0 ? summary.last_wait_seconds : kFirstWaitSeconds;
  return std::max(now, summary.last_received_seconds + wait);
}

std::vector<IssuerState> ReadIssuers(FileSystem& fs, const std::string& root, bool mend) {
  std::vector<IssuerState> issuers;
  const std::string top = root + std::string(kChainStoreFolder);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : fs.Find(top + "*")) {
    if ((entry.attributes & kAttributeFolder) != 0 && entry.name != "." && entry.name != "..") {
      names.push_back(entry.name);
    }
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    IssuerState state;
    state.issuer = name;
    state.folder = top + name + "\\";
    state.chain = InspectIssuerFolder(fs, state.folder, name, false);
    auto broken = [&](std::string path, long long line, std::string reason) {
      state.broken_path = std::move(path);
      state.broken_line = line;
      state.broken_reason = std::move(reason);
    };
    const std::string store = state.folder + std::string(kAnswerStoreFileName);
    if (state.chain.broken()) {
      broken(state.chain.broken_path, state.chain.broken_line, state.chain.broken_reason);
    } else if (const PathKind kind = fs.KindOf(store); kind == PathKind::kFile) {
      ReadFailure failure = ReadFailure::kNone;
      std::optional<std::string> bytes = ReadWholeFile(fs, store, kLargestAnswerStore, &failure);
      if (!bytes || fs.LinkCount(store) != 1) {
        broken(store, 0, !bytes ? "cannot be read" : "a file with more than one name");
      } else {
        state.answer_bytes = std::move(*bytes);
        state.answers = ReadAnswers(state.answer_bytes);
        if (state.answers.broken_line != 0) {
          broken(store, state.answers.broken_line, state.answers.broken_reason);
        } else if (mend && state.answers.torn &&
                   !MendAnswerStore(fs, state.folder, state.answer_bytes, state.answers)) {
          broken(store, 0, "torn tail could not be mended");
        }
      }
    } else if (kind != PathKind::kMissing) {
      broken(store, 0, "not a plain file");
    }
    if (!state.broken()) {
      // Every answer is to a request the chain store notes.
      const std::vector<RequestSpan>& noted = state.chain.reading.requests;
      for (const KeptAnswer& answer : state.answers.answers) {
        const bool known = std::any_of(noted.begin(), noted.end(), [&](const RequestSpan& span) {
          return span.first == answer.span.first && span.last == answer.span.last;
        });
        if (!known) {
          broken(store, 0, "answers a request the chain store does not note");
          break;
        }
      }
    }
    if (!state.broken()) {
      state.summary = SummarizeAnswers(state.answers);
      std::vector<RequestSpan> noted = state.chain.reading.requests;
      std::sort(noted.begin(), noted.end(),
                [](const RequestSpan& a, const RequestSpan& b) { return a.first < b.first; });
      for (const RequestSpan& span : noted) {
        if (!state.pending.empty() && state.pending.back().first == span.first) continue;
        if (!SpanAnswered(state.summary, span)) state.pending.push_back(span);
      }
    }
    issuers.push_back(std::move(state));
  }
  return issuers;
}

SendResult SendRequests(FileSystem& fs, Clock& clock, HttpsClient& client,
                        std::vector<IssuerState>& issuers, const SendOptions& options,
                        SendEvents& events) {
  SendResult result;
  std::vector<Turn> turns;
  long long requests_total = 0, records_total = 0, requests_done = 0, records_done = 0;
  const long long start = clock.UtcSeconds();
  for (IssuerState& state : issuers) {
    if (state.broken() || state.pending.empty()) continue;
    turns.push_back(Turn{&state, 0, state.NextAllowed(start), 0, false});
    for (const RequestSpan& span : state.pending) {
      ++requests_total;
      records_total += RecordsOf(span);
    }
  }
  events.Progress(0, requests_total, 0, records_total);
  auto leave = [&](Turn& turn) { turn.done = true; };
  while (result.stop == SendStop::kNone) {
    // The issuer whose next request may go first.
    Turn* turn = nullptr;
    for (Turn& candidate : turns) {
      if (candidate.done) continue;
      if (turn == nullptr || candidate.due < turn->due) turn = &candidate;
    }
    if (turn == nullptr) break;
    long long now = clock.UtcSeconds();
    if (turn->due > now) {
      if (options.no_wait) break;
      clock.SleepMilliseconds(static_cast<int>(std::min<long long>(turn->due - now, 3600) * 1000));
      continue;
    }
    IssuerState& state = *turn->state;
    const RequestSpan span = state.pending[turn->next];
    // The request, from its file.
    std::string why;
    const std::optional<std::string> file =
        ReadWholeFile(fs, state.folder + span.file_name, kLargestRequestFile);
    std::optional<std::string> request;
    if (file) request = SoapRequestOf(*file, &why);
    if (!file || !request) {
      events.IssuerStopped(state, span, "", file ? why : "request file cannot be read");
      leave(*turn);
      continue;
    }
    const HttpsAnswer http = client.Post(kSoapContentType, *request);
    now = clock.UtcSeconds();
    std::string transient;  // why the request goes again
    if (http.failure == HttpsFailure::kClientCertificateUnusable ||
        http.failure == HttpsFailure::kHandshakeRefused) {
      result.stop = SendStop::kCertificate;
      result.stop_detail = http.detail;
      break;
    }
    if (http.failure == HttpsFailure::kServerNotTrusted) {
      result.stop = SendStop::kServer;
      result.stop_detail = http.detail;
      break;
    }
    if (http.failure != HttpsFailure::kNone) {
      transient = http.failure == HttpsFailure::kTimedOut       ? "timed out"
                  : http.failure == HttpsFailure::kNoConnection ? "no connection"
                                                                : "answer cut";
      if (!http.detail.empty()) transient += ": " + http.detail;
    } else if (http.http_status == 401 || http.http_status == 403) {
      result.stop = SendStop::kCertificate;
      result.stop_detail = "HTTP " + std::to_string(http.http_status);
      break;
    } else {
      const AgencyAnswer answer = ReadAgencyAnswer(http.body);
      const bool success_status = http.http_status >= 200 && http.http_status < 300;
      if (answer.kind == AnswerKind::kAnswer && success_status) {
        const std::string lines =
            AnswerLines(span, RecordsOfSpan(state, span), answer, UtcTimestampText(now));
        if (!AppendAnswers(fs, state.folder, lines)) {
          // The answer cannot be kept: nothing more goes for the issuer, so
          // that no answer is lost behind another.
          events.IssuerStopped(state, span, "", "answer store could not be written");
          leave(*turn);
          continue;
        }
        // The records this answer gives a final state, counted once each.
        std::vector<long long> open_positions;
        for (long long position = span.first; position <= span.last; ++position) {
          if (!state.summary.outcomes.contains(position)) open_positions.push_back(position);
        }
        const AnswerReading kept = ReadAnswers(lines);
        for (const KeptAnswer& one : kept.answers) AddToSummary(one, &state.summary);
        const bool closed = SpanAnswered(state.summary, span);
        events.Answered(state, span, answer, closed);
        ++result.requests_answered;
        for (const long long position : open_positions) {
          const auto outcome = state.summary.outcomes.find(position);
          if (outcome == state.summary.outcomes.end()) continue;
          if (outcome->second == RecordOutcome::kAccepted) ++result.records_accepted;
          if (outcome->second == RecordOutcome::kAcceptedWithErrors) ++result.records_with_errors;
          if (outcome->second == RecordOutcome::kRejected) ++result.records_rejected;
        }
        const long long wait = answer.wait_seconds >= 0 ? answer.wait_seconds : kFirstWaitSeconds;
        if (closed) {
          ++requests_done;
          records_done += RecordsOf(span);
          events.Progress(requests_done, requests_total, records_done, records_total);
          ++turn->next;
          turn->failed_attempts = 0;
          if (turn->next == state.pending.size()) {
            leave(*turn);
            continue;
          }
          turn->due = RecordsOf(state.pending[turn->next]) >= kFullRequest ? now : now + wait;
          continue;
        }
        transient = "records of the request without a final state";
        // The agency's wait holds for the resend too.
        turn->due = now + wait;
      } else if (answer.kind == AnswerKind::kFault && answer.client_fault) {
        (void)AppendAnswers(fs, state.folder, AnswerLines(span, {}, answer, UtcTimestampText(now)));
        events.IssuerStopped(state, span, answer.fault_code, answer.fault_text);
        leave(*turn);
        continue;
      } else if (answer.kind == AnswerKind::kFault) {
        transient = "SOAP fault Server " + answer.fault_code + " " + answer.fault_text;
      } else {
        transient = "HTTP " + std::to_string(http.http_status) + ", " +
                    (answer.kind == AnswerKind::kAnswer ? std::string("an answer")
                                                        : "unreadable: " + answer.why);
      }
    }
    events.NotAnswered(state, span, transient);
    ++turn->failed_attempts;
    if (options.no_wait || turn->failed_attempts >= kAttempts) {
      leave(*turn);
      continue;
    }
    turn->due = std::max(turn->due, now + RetryPause(turn->failed_attempts));
  }
  for (const Turn& turn : turns) {
    result.requests_unsent += static_cast<long long>(turn.state->pending.size() - turn.next);
  }
  return result;
}

}  // namespace torvane
