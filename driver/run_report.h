// The run report: a small text file, temporary directory + "TORVANE1.LOG",
// made anew when the run starts, that tells the operator what this run did
// without a word on the console. It is written line by line while the walk
// runs, so a run of any size keeps nothing of it in memory.
//
// Lines end with CR LF. Fields are separated by one TAB (0x09); texts from
// the tables (file names, tax numbers) pass through unconverted (code page
// 850) with their trailing blanks removed; a control byte inside a field
// (CR, LF, TAB and the others below 0x20) is written as a blank, so no field
// can make a line of its own. Every line starts with a keyword:
//
//   RUN <TAB> receipt date <TAB> batch reference
//       Once, first. The date as YYYY-MM-DD, the reference as its digits.
//   INVOICE <TAB> file <TAB> owner tax number <TAB> unit <TAB> number <TAB> total
//       One per invoice file written completely. unit is the eight digits
//       of the unit key (estate code, unit number); number is the invoice
//       number; total is the invoice's payable total in euros (concepts +
//       VAT - withholding) with two decimals, as printed on the invoice.
//   NOT-WRITTEN <TAB> file <TAB> owner tax number <TAB> unit <TAB> number <TAB> total
//       An invoice that was numbered but whose file could not be created or
//       written completely. It does not count as written.
//   NOT-LISTED <TAB> file <TAB> owner tax number <TAB> unit <TAB> number <TAB> total
//       A direct-debit (series "B") invoice missing from the file list,
//       whether or not its file was written.
//   VATCLASS-SKIPPED <TAB> owner code <TAB> owner tax number <TAB> entry <TAB> estate <TAB> class
//       An estate list entry whose VAT class is neither 0 nor 1: the estate
//       exists but its units were not walked for that owner. owner code and
//       estate are digits, entry is 1 to 20, class the stored number.
//   NO-PARAMETERS <TAB> file
//       The run parameter file could not be read; the run went on with
//       empty parameters.
//   FATAL <TAB> table <TAB> status
//       A table could not be opened; the run ended there. No END follows.
//   NOT-STARTED <TAB> subject <TAB> reason
//       The Facturae settings of Pexa.ini cannot be followed: subject is
//       "Facturae Versio" (an unknown version), "Verifactu Mode" or
//       "Verifactu Entorn" or "Verifactu Enviament" (reason naming the
//       values accepted), or the
//       certificate file (missing, unreadable, KAVCERTPASS unset, wrong
//       password, a legacy encryption not supported here, expired, no private
//       key, an RSA key shorter than 2048 bits), or, for Facturae 3.2.2,
//       the run parameter file with "the run date ... is not a date". The
//       run ended before opening the tables; nothing else was written and
//       no END follows.
//   NOT-COMPLETE <TAB> file
//       The file list or a profile could not be written completely; the
//       archiver was not started.
//   NOT-CHAINED <TAB> program <TAB> reason
//       The next program of the chain (the archiver or TORVANE2, the suite
//       path it is started by) cannot be started: reason is "no such
//       program", "not a program file" or "not allowed to run". Written
//       before END; the chain ends with this run.
//   VERIFACTU <TAB> request file <TAB> issuer tax number <TAB> records
//       A request file of billing records for the tax agency was written;
//       these lines come after the walk's, before END.
//   VERIFACTU-CONFLICT <TAB> invoice file <TAB> issuer <TAB> number <TAB> issue date <TAB> advice
//       The invoice was recorded before with other content; no new record
//       was made, and its file was neither written again nor listed: it
//       stays as issued. advice is kConflictAdvice (a rectifying invoice is
//       the way to change an issued one).
//   VERIFACTU-NUMBER-USED <TAB> invoice file <TAB> issuer <TAB> number <TAB> issue date <TAB>
//   recorded date
//       The issuer's chain holds the invoice number under another issue
//       date (the owner's counter was not advanced): the invoice was neither
//       written nor recorded. Both dates dd-mm-yyyy.
//   VERIFACTU-NOT-ISSUED <TAB> invoice file <TAB> issuer <TAB> number <TAB> reason
//       The invoice could have no valid record, so it was neither written
//       nor recorded: "issue date is not a date" (the run date) or "clock
//       outside the years 1 to 9999".
//   VERIFACTU-NOT-RECORDED <TAB> invoice file <TAB> issuer <TAB> number <TAB> reason
//       The invoice was written but got no billing record: its owner's
//       chain store cannot be used, or the clock is behind the chain.
//   VERIFACTU-NOT-WRITTEN <TAB> request file <TAB> issuer
//       Records in the chain store could not be written to their request
//       file; the next run writes them.
//   VERIFACTU-TORN <TAB> chain store <TAB> bytes
//       The chain store ended in a line cut while it was written (a run
//       that died) that no request file can hold; those bytes were removed
//       and the chain goes on from the last whole record.
//   VERIFACTU-BROKEN <TAB> chain store or folder <TAB> line <TAB> reason
//       The owner's chain store is not a chain that records may be added to
//       (line is the first faulty one, 0 when it is the file or folder, a
//       request file that disagrees with the store, or a tail that may hold
//       a record a request file holds); its bytes are kept and its invoices
//       get no record until it is mended.
//   VERIFACTU-NOT-SENT <TAB> program <TAB> reason
//       With Enviament=AUTOMATIC, the sender kavsend that should send this
//       run's request files cannot be started ("no such program", ...):
//       they wait for the operator or a schedule to run it. Before END.
//   END <TAB> units visited <TAB> invoices written <TAB> sum of totals
//       Once, last. The sum adds the totals of the INVOICE lines.
//
// A report that cannot be opened or written never changes what the run
// writes; the run counts it as a failure (complete() is false).
#ifndef TORVANE_DRIVER_RUN_REPORT_H_
#define TORVANE_DRIVER_RUN_REPORT_H_

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "platform/file_system.h"
#include "verifactu/billing_records.h"

namespace torvane {

// What the VERIFACTU-CONFLICT line tells the operator to do.
inline constexpr std::string_view kConflictAdvice =
    "kept as issued; a rectifying invoice changes it";

inline constexpr std::string_view kRunReportFileName = "TORVANE1.LOG";

// One numbered invoice as the report names it.
struct ReportedInvoice {
  std::string file_name;
  std::string owner_tax_number;  // as stored; trailing blanks are removed here
  std::string unit_key;          // packed unit key (4 bytes)
  std::string invoice_number;
  double total_cents = 0;  // payable total
  bool direct_debit = false;

  bool operator==(const ReportedInvoice&) const = default;
};

class RunReport final : public RecordEvents {
 public:
  // `out` receives the lines; null discards them (the counters still count).
  explicit RunReport(File* out) : out_(out) {}

  // Creates or empties temp_directory + "TORVANE1.LOG"; null when it cannot.
  static std::unique_ptr<File> OpenReportFile(FileSystem& fs, const std::string& temp_directory);

  // `batch_reference` is packed.
  void Begin(const CalendarDate& receipt_date, std::string_view batch_reference);
  void ParametersMissing(std::string_view file_name);
  void Fatal(std::string_view table_path, int status);
  void NotComplete(std::string_view file_name);
  void NotStarted(std::string_view subject, std::string_view reason);
  void NotChained(std::string_view program, std::string_view reason);
  void SenderNotStarted(std::string_view program, std::string_view reason);
  void UnitVisited() { ++units_visited_; }
  // Reports the invoice as written (INVOICE) or not (NOT-WRITTEN), and a
  // direct-debit invoice that is not listed (NOT-LISTED).
  void InvoiceDone(const ReportedInvoice& invoice, bool written, bool listed);
  // `owner_code` and `estate_code` are packed; `entry` counts from 1.
  void VatClassSkipped(std::string_view owner_code, std::string_view owner_tax_number, int entry,
                       std::string_view estate_code, int vat_class);
  void RequestWritten(std::string_view file_name, std::string_view issuer,
                      long long records) override;
  void RecordConflict(std::string_view invoice_file, std::string_view issuer,
                      std::string_view number, std::string_view issue_date) override;
  void NumberRecorded(std::string_view invoice_file, std::string_view issuer,
                      std::string_view number, std::string_view issue_date,
                      std::string_view recorded_date) override;
  void NotIssued(std::string_view invoice_file, std::string_view issuer, std::string_view number,
                 std::string_view reason) override;
  void NotRecorded(std::string_view invoice_file, std::string_view issuer, std::string_view number,
                   std::string_view reason) override;
  void RequestNotWritten(std::string_view file_name, std::string_view issuer) override;
  void StoreTorn(std::string_view store_file, long long cut_bytes) override;
  void StoreBroken(std::string_view store_file, long long line, std::string_view reason) override;
  // Writes the closing line and flushes.
  void End();

  long long units_visited() const { return units_visited_; }
  long long invoices_written() const { return invoices_written_; }
  long long requests_written() const { return requests_written_; }
  double total_cents() const { return total_cents_; }
  // Lines that tell of something not written or not read.
  long long problems() const { return problems_; }
  // Every line so far reached the file (false without a file).
  bool complete() const { return out_ != nullptr && !write_failed_; }

 private:
  // The keyword followed by the fields, each after one TAB; control bytes
  // inside a field become blanks.
  void WriteLine(std::string_view keyword, std::initializer_list<std::string_view> fields);
  void WriteInvoiceLine(std::string_view keyword, const ReportedInvoice& invoice);

  File* out_;
  long long units_visited_ = 0;
  long long invoices_written_ = 0;
  long long requests_written_ = 0;
  double total_cents_ = 0;
  long long problems_ = 0;
  bool write_failed_ = false;
  std::string line_;  // the line being written, its room kept from line to line
};

}  // namespace torvane

#endif  // TORVANE_DRIVER_RUN_REPORT_H_
