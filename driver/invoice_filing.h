// Where a run's invoices go and which of them are listed: each receipt's
// invoice file is root + "DOCUMENT\VER\" + estate + "\" + unit + "\" + name +
// ".xml", its folder made on the way; the name comes from the run's receipt
// date and batch reference, with "_2", "_3"... for a second and third
// invoice of the same unit in one run. Only an invoice written completely
// and collected by direct debit gets its line in the file list "TAR.LST".
//
// Nothing is written through a link: root, "DOCUMENT" and "VER" may be links
// (installations move them to other disks), but an estate or unit folder
// below them that is not a plain folder leaves its invoices unwritten, and
// an invoice file replaces whatever file or link stood at its name. An
// invoice that could not be written completely is removed. Each folder is
// made and checked once as the walk passes it.
#ifndef TORVANE_DRIVER_INVOICE_FILING_H_
#define TORVANE_DRIVER_INVOICE_FILING_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "driver/run_report.h"
#include "platform/file_system.h"
#include "receipts/receipt.h"
#include "session/run_parameters.h"
#include "verifactu/billing_record.h"

namespace torvane {

// One issued invoice as its outcome is told: what the report says of it,
// its billing record when it has one, and what became of its file.
struct InvoiceOutcome {
  ReportedInvoice invoice;  // file_name: the full name of the file written (or tried)
  bool written = false;     // created and written completely
  bool listed = false;      // its line was added to the file list
  bool recorded = false;    // `record` is the invoice's billing record
  bool withheld = false;    // not to be written: its record was refused
  BillingRecord record;

  bool operator==(const InvoiceOutcome&) const = default;
};

// Where a numbered receipt's invoice goes: the run's filing, or a recorder
// in tests. An invoice's outcome may be known only later (the filing may
// write on a second thread); outcomes are told one by one, in the order the
// invoices were issued, each carrying what was issued with it.
//
// An output holds a bounded number of invoices issued and not yet told.
// Once NextOutcome has returned false there is room for the next invoice:
// a full output's NextOutcome waits for its oldest invoices, even when not
// asked to wait. The one who issues is the one who takes the outcomes.
class InvoiceOutput {
 public:
  virtual ~InvoiceOutput() = default;
  // Takes the invoice of `receipt`, with its billing record when `record`
  // is not null; either may change once this returns. A `withheld` invoice
  // is named but never written nor listed (its record was refused).
  // REQUIRES: room for it (see above).
  virtual void Issue(const Receipt& receipt, const BillingRecord* record, bool withheld) = 0;
  // Puts in `outcome` the outcome of the oldest invoice issued and not yet
  // told (the strings of `outcome` may be traded for others). False when
  // every issued invoice was told, or, unless `wait` or the output is full,
  // when the oldest is still being written.
  virtual bool NextOutcome(bool wait, InvoiceOutcome* outcome) = 0;
};

// Whether the invoice files are written by the thread that issues them, or
// behind it by a second thread while the walk goes on (the files, the list
// and the outcomes are the same, in the same order). Writing behind, the
// costly rest of a document (a signature, see ReceiptSerializer) issued
// while the second thread has few documents to store is made by that
// thread, so that both cores sign. When no second thread can be started,
// they are written inline.
enum class InvoiceWriting { kInline, kBehind };

// The run's invoice output. Writing behind, the two threads share one
// bounded queue of jobs under one mutex: the issuer takes the lock once per
// invoice to hand it over, the writer once per invoice to hand back its
// outcome; each sleeps on a condition variable only when it has nothing to
// do (the writer for want of invoices, the issuer for want of room or when
// it waits for outcomes).
class InvoiceFiling final : public InvoiceOutput {
 public:
  // Invoices that may be issued and untold at once; their documents are
  // the memory the second thread costs.
  static constexpr size_t kJobsInFlight = 64;
  // Writing behind, an invoice's signature is left to the second thread
  // while fewer invoices than this wait to be stored.
  static constexpr size_t kDeferWhileFewWaiting = 4;

  // `file_list` is the open "TAR.LST" (null when it could not be created);
  // nothing else may write to it while the filing lives. One filing serves
  // one run: the names depend on the run alone.
  InvoiceFiling(FileSystem& fs, const std::string& root_directory, const RunParameters& run,
                ReceiptSerializer& serializer, File* file_list,
                InvoiceWriting writing = InvoiceWriting::kInline);
  // Waits until every invoice issued is written (or failed).
  ~InvoiceFiling() override;
  InvoiceFiling(const InvoiceFiling&) = delete;
  InvoiceFiling& operator=(const InvoiceFiling&) = delete;

  // Names the invoice and makes its document here; its folders, its file
  // and its list line are made here too or by the second thread.
  void Issue(const Receipt& receipt, const BillingRecord* record, bool withheld) override;
  bool NextOutcome(bool wait, InvoiceOutcome* outcome) override;

 private:
  // An invoice on its way: named and made by the issuer, stored by the
  // writer. The folders are the beginnings of the file name.
  struct Job {
    size_t estate_folder_end = 0;  // file name up to here: the estate's folder
    size_t unit_folder_end = 0;    // and the unit's
    bool rendered = false;         // the document was made
    InvoiceDocument document;
    InvoiceOutcome outcome;
  };
  // A folder checked last, with its verdict.
  struct CheckedFolder {
    std::string path;
    bool ready = false;
  };

  // The invoice's number of this run in its unit folder, from 1.
  int NextInFolder(const std::string& estate_digits, const std::string& unit_digits);
  // Makes the job's folders, its file and its list line.
  void Store(Job& job);
  // Makes the folder (when it is not the one checked last) and tells
  // whether it is a plain folder that invoices may go into.
  bool FolderReady(std::string_view path, CheckedFolder& last);
  // The second thread: stores the jobs in the order issued until the end.
  void WriteBehind();
  // Waits until the first `stored` jobs issued are stored.
  void WaitForStored(size_t stored);

  FileSystem& fs_;
  std::string invoice_root_;  // root + "DOCUMENT\VER\"
  std::string base_name_;
  ReceiptSerializer& serializer_;
  File* file_list_;

  // The issuer's: invoices issued this run per unit folder, by estate
  // digits + separator + unit digits; the key being built.
  std::unordered_map<std::string, int> invoices_in_folder_;
  std::string folder_key_;

  // The writer's: the invoice root made, the folders checked last. A folder
  // met again later is made and checked again.
  bool invoice_root_made_ = false;
  CheckedFolder last_estate_;
  CheckedFolder last_unit_;
  std::string list_line_;  // room for a line of the file list

  // The jobs, a ring: job n is jobs_[n % kJobsInFlight]. Jobs [told_,
  // stored_) are stored and await telling, [stored_, issued_) await
  // storing. The counters only grow.
  std::vector<Job> jobs_;
  size_t told_ = 0;         // the issuer's
  size_t seen_stored_ = 0;  // the issuer's: stored_ when it last looked
  // Grown by the issuer alone (under mutex_ when writing behind), which
  // reads it without the lock; the writer reads it under the lock.
  size_t issued_ = 0;

  // Writing behind: the second thread and what it shares with the issuer.
  static constexpr size_t kNobody = static_cast<size_t>(-1);
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable work_issued_;  // the writer waits here
  std::condition_variable work_stored_;  // the issuer waits here
  // Under mutex_:
  size_t stored_ = 0;               // grown by the writer
  size_t issuer_awaits_ = kNobody;  // the count of stored jobs the issuer waits for
  bool writer_waits_ = false;       // the writer sleeps for want of jobs
  bool ending_ = false;             // the filing is being destroyed
};

// The base name of a run's invoice files: the decimal number `digits` (any
// length; other characters are passed over) in base 32 with the digits
// "0123456789ABCDEFGHIJKLMNOPQRSTUV", least significant digit first; "0" for
// zero. 2009123101 gives "T8I1SR1".
std::string InvoiceFileName(std::string_view digits);

}  // namespace torvane

#endif  // TORVANE_DRIVER_INVOICE_FILING_H_
