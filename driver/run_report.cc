// Composes and writes the lines of the run report; the format is described
// in the header.
#include "driver/run_report.h"

#include <initializer_list>
#include <string>

#include "base/calendar.h"
#include "base/number_format.h"
#include "base/packed_digits.h"
#include "base/text_lines.h"

namespace torvane {
namespace {

// Fields are tab-separated and lines end in CR LF. WriteLine blanks control characters inside
// fields, so a field can never split a line or add a field.
constexpr char kSeparator = '\t';
constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

// When this open fails, RunProgram builds the report on a null file, and every WriteLine then
// writes nothing.
std::unique_ptr<File> RunReport::OpenReportFile(FileSystem& fs, const std::string& temp_directory) {
  return fs.Open(temp_directory + std::string(kRunReportFileName), FileAccess::kWrite,
                 FileSharing::kShareRead, FileCreation::kCreateNew);
}

void RunReport::Begin(const CalendarDate& receipt_date, std::string_view batch_reference) {
  WriteLine("RUN", {IsoDateText(receipt_date), UnpackDigits(batch_reference)});
}

// One invoice can count twice: an unwritten direct-debit invoice that was not listed gives a
// NOT-WRITTEN and a NOT-LISTED line and adds 2 to problems_. Only written invoices add to the
// total.
void RunReport::InvoiceDone(const ReportedInvoice& invoice, bool written, bool listed) {
  if (written) {
    ++invoices_written_;
    total_cents_ += invoice.total_cents;
    WriteInvoiceLine("INVOICE", invoice);
  } else {
    ++problems_;
    WriteInvoiceLine("NOT-WRITTEN", invoice);
  }
  if (invoice.direct_debit && !listed) {
    ++problems_;
    WriteInvoiceLine("NOT-LISTED", invoice);
  }
}

void RunReport::ParametersMissing(std::string_view file_name) {
  ++problems_;
  WriteLine("NO-PARAMETERS", {file_name});
}

// The line is flushed at once because the failed-open handler that calls this ends the program
// without returning.
void RunReport::Fatal(std::string_view table_path, int status) {
  ++problems_;
  WriteLine("FATAL", {table_path, std::to_string(status)});
  if (out_ != nullptr && !out_->Flush()) write_failed_ = true;
}

void RunReport::NotComplete(std::string_view file_name) {
  ++problems_;
  WriteLine("NOT-COMPLETE", {file_name});
}

void RunReport::NotStarted(std::string_view subject, std::string_view reason) {
  ++problems_;
  WriteLine("NOT-STARTED", {subject, reason});
}

void RunReport::NotChained(std::string_view program, std::string_view reason) {
  ++problems_;
  WriteLine("NOT-CHAINED", {program, reason});
}

void RunReport::SenderNotStarted(std::string_view program, std::string_view reason) {
  ++problems_;
  WriteLine("VERIFACTU-NOT-SENT", {program, reason});
}

// This line counts as no problem; it only records the skipped entry.
void RunReport::VatClassSkipped(std::string_view owner_code, std::string_view owner_tax_number,
                                int entry, std::string_view estate_code, int vat_class) {
  WriteLine("VATCLASS-SKIPPED",
            {UnpackDigits(owner_code), TrimTrailingBlanks(owner_tax_number), std::to_string(entry),
             UnpackDigits(estate_code), std::to_string(vat_class)});
}

// RunBatch starts the sender only when this count is above zero; a written request counts as no
// problem.
void RunReport::RequestWritten(std::string_view file_name, std::string_view issuer,
                               long long records) {
  ++requests_written_;
  WriteLine("VERIFACTU", {file_name, issuer, std::to_string(records)});
}

void RunReport::RecordConflict(std::string_view invoice_file, std::string_view issuer,
                               std::string_view number, std::string_view issue_date) {
  ++problems_;
  WriteLine("VERIFACTU-CONFLICT", {invoice_file, issuer, number, issue_date, kConflictAdvice});
}

void RunReport::NumberRecorded(std::string_view invoice_file, std::string_view issuer,
                               std::string_view number, std::string_view issue_date,
                               std::string_view recorded_date) {
  ++problems_;
  WriteLine("VERIFACTU-NUMBER-USED", {invoice_file, issuer, number, issue_date, recorded_date});
}

void RunReport::NotIssued(std::string_view invoice_file, std::string_view issuer,
                          std::string_view number, std::string_view reason) {
  ++problems_;
  WriteLine("VERIFACTU-NOT-ISSUED", {invoice_file, issuer, number, reason});
}

void RunReport::NotRecorded(std::string_view invoice_file, std::string_view issuer,
                            std::string_view number, std::string_view reason) {
  ++problems_;
  WriteLine("VERIFACTU-NOT-RECORDED", {invoice_file, issuer, number, reason});
}

void RunReport::RequestNotWritten(std::string_view file_name, std::string_view issuer) {
  ++problems_;
  WriteLine("VERIFACTU-NOT-WRITTEN", {file_name, issuer});
}

void RunReport::StoreTorn(std::string_view store_file, long long cut_bytes) {
  ++problems_;
  WriteLine("VERIFACTU-TORN", {store_file, std::to_string(cut_bytes)});
}

void RunReport::StoreBroken(std::string_view store_file, long long line, std::string_view reason) {
  ++problems_;
  WriteLine("VERIFACTU-BROKEN", {store_file, std::to_string(line), reason});
}

// A failed flush is remembered in write_failed_ just like a failed write.
void RunReport::End() {
  WriteLine("END", {std::to_string(units_visited_), std::to_string(invoices_written_),
                    EuroText(total_cents_)});
  if (out_ != nullptr && !out_->Flush()) write_failed_ = true;
}

void RunReport::WriteInvoiceLine(std::string_view keyword, const ReportedInvoice& invoice) {
  WriteLine(keyword, {invoice.file_name, TrimTrailingBlanks(invoice.owner_tax_number),
                      UnpackDigits(invoice.unit_key), invoice.invoice_number,
                      EuroText(invoice.total_cents)});
}

// line_ is reused as a buffer for each line. Only the fields are blanked, not the keyword. The
// unsigned cast is needed because a signed char makes bytes of 0x80 and above negative, and they
// would be blanked too. For example, a field "a\tb" is written as "a b".
void RunReport::WriteLine(std::string_view keyword,
                          std::initializer_list<std::string_view> fields) {
  if (out_ == nullptr) return;
  line_.assign(keyword);
  for (std::string_view field : fields) {
    line_ += kSeparator;
    const size_t start = line_.size();
    line_.append(field);
    for (size_t i = start; i < line_.size(); ++i) {
      if (static_cast<unsigned char>(line_[i]) < 0x20) line_[i] = ' ';
    }
  }
  line_ += kLineEnd;
  // A failed write is only remembered. Later lines are still attempted.
  if (!out_->Write(line_)) write_failed_ = true;
}

}  // namespace torvane
