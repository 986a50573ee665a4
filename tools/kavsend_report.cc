/*
 * Turns SendEvents callbacks and the caller's own calls into report lines, each built and written
 * at once by WriteLine. Progress redraws one carriage-return line on the progress stream, which
 * End breaks before writing END. With a null file every line is dropped but progress still shows.
 * Close tells whether the file closed and every write succeeded.
 */
#include "tools/kavsend_report.h"

#include <string>
#include <utility>

namespace torvane::kavsend {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

SendReport::SendReport(std::unique_ptr<File> file, std::ostream* progress)
    : file_(std::move(file)), progress_(progress) {}

void SendReport::Begin(std::string_view started, std::string_view address) {
  WriteLine("KAVSEND", {started, address});
}

void SendReport::Broken(const IssuerState& issuer) {
  WriteLine("BROKEN", {issuer.issuer, DisplayPath(issuer.broken_path),
                       std::to_string(issuer.broken_line), issuer.broken_reason});
}

void SendReport::Stopped(std::string_view subject, std::string_view reason) {
  WriteLine("STOPPED", {subject, reason});
}

void SendReport::End(const SendResult& result) {
  // Progress leaves the cursor on its "\r" line, so one newline is written first, and only if a
  // progress line was drawn.
  if (progress_shown_) *progress_ << "\n" << std::flush;
  progress_shown_ = false;
  WriteLine("END",
            {std::to_string(result.requests_answered), std::to_string(result.records_accepted),
             std::to_string(result.records_with_errors), std::to_string(result.records_rejected),
             std::to_string(result.requests_unsent)});
}

bool SendReport::Close() {
  // With no file, or on a second call after file_ was released, the report counts as failed.
  if (file_ == nullptr) return false;
  const bool closed = file_->Close();
  file_.reset();
  // An earlier failed write makes Close fail even when the close itself succeeds.
  return closed && !write_failed_;
}

void SendReport::Answered(const IssuerState& issuer, const RequestSpan& span,
                          const AgencyAnswer& answer, bool) {
  WriteLine("REQUEST", {issuer.issuer, std::to_string(span.first), std::to_string(span.last),
                        answer.submission_state, answer.csv});
  // Accepted records give no line: only rejected and accepted-with-errors ones follow their
  // REQUEST line.
  for (const AnswerLine& line : answer.lines) {
    const RecordOutcome outcome = OutcomeOf(line);
    if (outcome == RecordOutcome::kRejected) {
      WriteLine("REJECTED",
                {issuer.issuer, line.invoice_number, line.issue_date, line.code, line.text});
    } else if (outcome == RecordOutcome::kAcceptedWithErrors) {
      WriteLine("TO-CORRECT",
                {issuer.issuer, line.invoice_number, line.issue_date, line.code, line.text});
    }
  }
}

void SendReport::NotAnswered(const IssuerState& issuer, const RequestSpan& span,
                             std::string_view reason) {
  WriteLine("NOT-ANSWERED",
            {issuer.issuer, std::to_string(span.first), std::to_string(span.last), reason});
}

void SendReport::IssuerStopped(const IssuerState& issuer, const RequestSpan& span,
                               std::string_view code, std::string_view reason) {
  ++issuers_stopped_;
  WriteLine("ISSUER-STOPPED",
            {issuer.issuer, std::to_string(span.first), std::to_string(span.last), code, reason});
}

void SendReport::Progress(long long requests_done, long long requests, long long records_done,
                          long long records) {
  // Drawing nothing leaves progress_shown_ false, so End adds no newline.
  if (progress_ == nullptr || requests == 0) return;
  *progress_ << "\rkavsend: " << requests_done << " of " << requests << " requests, "
             << records_done << " of " << records << " records" << std::flush;
  progress_shown_ = true;
}

void SendReport::WriteLine(std::string_view keyword,
                           std::initializer_list<std::string_view> fields) {
  if (file_ == nullptr) return;
  line_.assign(keyword);
  for (const std::string_view field : fields) {
    line_.push_back('\t');
    const size_t start = line_.size();
    line_.append(field);
    // Only the field just appended is scanned, so the separating TABs stay; a newline or TAB
    // inside a field becomes a blank, keeping one line per event.
    for (size_t i = start; i < line_.size(); ++i) {
      if (static_cast<unsigned char>(line_[i]) < 0x20) line_[i] = ' ';
    }
  }
  line_ += kLineEnd;
  // A failed write does not stop later lines; it is remembered for Close.
  if (!file_->Write(line_)) write_failed_ = true;
}

}  // namespace torvane::kavsend
