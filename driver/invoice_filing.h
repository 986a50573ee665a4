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

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"
#include "receipts/receipt.h"
#include "session/run_parameters.h"

namespace torvane {

struct InvoiceOutcome {
  std::string file_name;  // the full name of the file written (or tried)
  bool written = false;   // created and written completely
  bool listed = false;    // its line was added to the file list

  bool operator==(const InvoiceOutcome&) const = default;
};

// Where a numbered receipt's invoice goes: the run's filing, or a recorder
// in tests. An invoice's outcome may be known only later (the filing may
// write on a second thread); outcomes are told in the order the invoices
// were issued.
class InvoiceOutput {
 public:
  virtual ~InvoiceOutput() = default;
  // Takes the invoice of `receipt`, which may change once this returns.
  virtual void Issue(const Receipt& receipt) = 0;
  // Puts in `outcome` the outcome of the oldest invoice issued and not yet
  // told. False when every issued invoice was told, or, unless `wait`, when
  // the oldest is still being written.
  virtual bool NextOutcome(bool wait, InvoiceOutcome* outcome) = 0;
};

// Whether the invoice files are written by the thread that issues them, or
// behind it by a second thread while the walk goes on (the files, the list
// and the outcomes are the same, in the same order). When no second thread
// can be started, they are written inline.
enum class InvoiceWriting { kInline, kBehind };

class InvoiceFiling final : public InvoiceOutput {
 public:
  // `file_list` is the open "TAR.LST" (null when it could not be created);
  // nothing else may write to it while the filing lives. One filing serves
  // one run: the names depend on the run alone.
  InvoiceFiling(FileSystem& fs, const std::string& root_directory, const RunParameters& run,
                ReceiptSerializer& serializer, File* file_list,
                InvoiceWriting writing = InvoiceWriting::kInline);
  // Waits for the invoices still being written.
  ~InvoiceFiling() override;
  InvoiceFiling(const InvoiceFiling&) = delete;
  InvoiceFiling& operator=(const InvoiceFiling&) = delete;

  // Names the invoice and makes its document here; its folders, its file
  // and its list line are made here too or by the second thread.
  void Issue(const Receipt& receipt) override;
  bool NextOutcome(bool wait, InvoiceOutcome* outcome) override;

 private:
  static constexpr size_t kNobodyWaits = static_cast<size_t>(-1);
  static constexpr size_t kCacheLine = 64;

  // An invoice on its way: named and made by the issuer, stored by the
  // writer. The folders are the beginnings of the file name.
  struct Job {
    size_t estate_folder_end = 0;  // file_name up to here: the estate's folder
    size_t unit_folder_end = 0;    // and the unit's
    bool rendered = false;         // the document was made
    bool direct_debit = false;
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
  // Waits until `stored` jobs are stored (or all issued ones are); returns
  // how many are.
  size_t WaitForStored(size_t stored);
  // Moves the outcome of the oldest untold job into `outcome`.
  void TellOldest(InvoiceOutcome* outcome);

  FileSystem& fs_;
  std::string invoice_root_;  // root + "DOCUMENT\VER\"
  std::string base_name_;
  ReceiptSerializer& serializer_;
  File* file_list_;

  // Folder numbers of an estate and a unit, side by side in one key.
  static constexpr int kFolderNumberBits = 32;
  // The issuer's: invoices written this run per unit folder, by the folder's
  // digits as one number in a flat table (open addressing, key 0 free), and,
  // should its digits not make one, by its name.
  struct FolderCount {
    uint64_t folder = 0;
    int invoices = 0;
  };
  std::vector<FolderCount> invoices_in_folder_;
  size_t folders_counted_ = 0;
  std::unordered_map<std::string, int> invoices_in_named_folder_;

  // The writer's: the invoice root made, the folders checked last. A folder
  // met again later is made and checked again.
  bool invoice_root_made_ = false;
  CheckedFolder last_estate_;
  CheckedFolder last_unit_;
  std::string list_line_;  // room for a line of the file list

  // The jobs, a ring: jobs [told_, stored_) are stored and await telling,
  // [stored_, issued_) await storing. The counters only grow; job n is
  // jobs_[n % size]. Outcomes freed from the ring before being told wait in
  // early_outcomes_, older than any in the ring.
  std::vector<Job> jobs_;
  // Each thread's counter on a cache line of its own, apart from what the
  // other thread writes.
  alignas(kCacheLine) std::atomic<size_t> issued_ = 0;  // grown by the issuer
  alignas(kCacheLine) std::atomic<size_t> stored_ = 0;  // grown by the writer
  size_t told_ = 0;
  std::deque<InvoiceOutcome> early_outcomes_;

  // Writing behind: the second thread, and how the two wait for each other.
  // Neither takes the lock while the other works: each says when it sleeps
  // (the writer for want of jobs, the issuer for a count of stored ones),
  // and only then is woken, under the lock.
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable work_issued_;
  std::condition_variable work_stored_;
  alignas(kCacheLine) std::atomic<bool> writer_sleeping_ = false;
  std::atomic<size_t> issuer_awaits_ = kNobodyWaits;
  bool ending_ = false;  // guarded by mutex_
};

// The base name of a run's invoice files: the decimal number `digits` (any
// length; other characters are passed over) in base 32 with the digits
// "0123456789ABCDEFGHIJKLMNOPQRSTUV", least significant digit first; "0" for
// zero. 2009123101 gives "T8I1SR1".
std::string InvoiceFileName(std::string_view digits);

}  // namespace torvane

#endif  // TORVANE_DRIVER_INVOICE_FILING_H_
