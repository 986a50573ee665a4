// The billing records of one run: for every invoice of an owner in scope,
// once its file is whole, one record chained onto the last of the owner's
// chain; the chain kept in the owner's chain store (synced to disk) before
// the records are written to request files for the tax agency, at most
// 1000 records a file, root + "VERIFACTU\" + tax number + "\R" + first
// position + "-" + last position + ".XML" (eight digits each).
//
// Rules:
//  1. The owner's chain is read when the owner's first invoice comes, and
//     every chain is written out when the run finishes: the stores' new
//     lines, put on the disk (one sync of them all), then the request
//     files, put on the disk the same way, then the stores' notes of them. The owner's folder is
//     judged as InspectIssuerFolder does: a torn tail that cannot be a record a request file holds
//     is cut off the store and said, request files the store does not note yet are noted (their
//     records are never written again), and a broken folder gets no record.
//  2. An invoice already recorded (same issuer, number and issue date) with
//     the same content gets no second record; with another content, it is a
//     conflict and gets none either (corrections are not made here), and its
//     file is not written again: the invoice stays as it was issued and
//     recorded. Nor is an invoice whose number the issuer's chain holds
//     under another issue date written or recorded, nor one whose issue
//     date is not a date or that would be recorded at a time whose year is
//     outside 1 to 9999 (Prepare tells, before the file is written).
//  3. A record's generation time is never before the chain's last one: a
//     clock that went back gets no record.
//  4. Records in the store that no request file holds yet (a run that
//     stopped between the two) go into the next request file of that owner.
//  5. An annulment (Annul, for kavdata verifactu annul) is chained, kept and
//     written by the same steps; it takes the issuer's name for the request
//     and the SistemaInformatico block from the annulled invoice's record.
//     The invoice's record stays what a rerun is judged against, so the
//     annulled number is never recorded again.
// Nothing here decides the exit code; the events say what happened.
#ifndef TORVANE_VERIFACTU_BILLING_RECORDS_H_
#define TORVANE_VERIFACTU_BILLING_RECORDS_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "receipts/receipt.h"
#include "session/tax_settings.h"
#include "session/verifactu_settings.h"
#include "verifactu/billing_record.h"
#include "verifactu/chain_store.h"

namespace torvane {

inline constexpr size_t kRecordsPerRequest = 1000;

// What the run is told of the records.
class RecordEvents {
 public:
  virtual ~RecordEvents() = default;
  virtual void RequestWritten(std::string_view file_name, std::string_view issuer,
                              long long records) = 0;
  virtual void RecordConflict(std::string_view invoice_file, std::string_view issuer,
                              std::string_view number, std::string_view issue_date) = 0;
  // The issuer's chain holds `number` under `recorded_date`; the invoice
  // dated `issue_date` was neither written nor recorded.
  virtual void NumberRecorded(std::string_view invoice_file, std::string_view issuer,
                              std::string_view number, std::string_view issue_date,
                              std::string_view recorded_date) = 0;
  // The invoice was neither written nor recorded, for `reason`.
  virtual void NotIssued(std::string_view invoice_file, std::string_view issuer,
                         std::string_view number, std::string_view reason) = 0;
  virtual void NotRecorded(std::string_view invoice_file, std::string_view issuer,
                           std::string_view number, std::string_view reason) = 0;
  virtual void RequestNotWritten(std::string_view file_name, std::string_view issuer) = 0;
  virtual void StoreTorn(std::string_view store_file, long long cut_bytes) = 0;
  virtual void StoreBroken(std::string_view store_file, long long line,
                           std::string_view reason) = 0;
};

class BillingRecords {
 public:
  BillingRecords(FileSystem& fs, Clock& clock, const std::string& root_directory,
                 const VerifactuSettings& settings, const FirmIdentity& firm, RecordEvents& events);

  // The record the invoice of `receipt` will have, when its owner is in
  // scope; its check address goes on the invoice. kWithhold: the invoice
  // must not be written (rule 2); Withheld tells why once its file is named.
  // A record judged new takes its number and date at once, so that the
  // invoices issued after it are judged against it even while its own file
  // is still being written; its outcomes are told (Record, Withheld) in the
  // order the invoices were prepared. A number taken by an invoice whose
  // file then fails stays taken for the run.
  enum class Verdict { kNotKept, kRecord, kWithhold };
  Verdict Prepare(const Receipt& receipt, BillingRecord* record, std::string* check_address);

  // Records the invoice written completely to `invoice_file`.
  void Record(const BillingRecord& record, std::string_view invoice_file);

  // Reports why the invoice prepared with `record`, to go to `invoice_file`,
  // was not written.
  void Withheld(const BillingRecord& record, std::string_view invoice_file);

  // Chains an annulment record of the invoice `number` of `issuer` dated
  // `issue_date` (dd-mm-yyyy) onto the issuer's chain, to be written out by
  // Finish as a record of a run is. The issuer's folder is judged as for a
  // run (a broken one is told through StoreBroken). Anything but kAnnulled
  // chains nothing; *why then tells why in a few words.
  enum class AnnulOutcome { kAnnulled, kNoChain, kNotRecorded, kAlreadyAnnulled, kNotChained };
  AnnulOutcome Annul(const std::string& issuer, std::string_view number,
                     std::string_view issue_date, std::string* why);

  // Writes out every chain the run met; call once, at the end of the walk.
  void Finish();

 private:
  struct Chain {
    std::string issuer;
    std::string folder;  // root + "VERIFACTU\" + issuer + "\"
    bool usable = false;
    ChainLink last;
    long long last_utc_seconds = 0;
    long long next_position = 1;
    long long written_through = 0;  // the last position in a request file
    std::string issuer_name;
    std::map<std::string, std::string> content_digests;  // number + "|" + date
    std::map<std::string, std::string>
        dates_by_number;                  // the first date a number was recorded under
    std::vector<StoredRecord> unwritten;  // in the store (or about to be), in no request file
    std::string new_lines;                // store lines not yet appended
  };

  using Refusal = RecordRefusal;

  // Makes the chain of the record's issuer the current one, reading it
  // when the run meets the issuer first.
  void OpenFor(const BillingRecord& record);
  // Why the record (its content_digest set) gets no record of its own.
  Refusal Judge(const BillingRecord& record) const;
  void Report(const Refusal& refusal, const BillingRecord& record, std::string_view invoice_file);
  void Open(const std::string& issuer, const std::string& issuer_name);
  // Appends whole lines to the chain's store; `sync`: on the disk before it
  // returns.
  bool AppendToStore(const Chain& chain, std::string_view lines, bool sync);
  std::string RequestDocument(const Chain& chain, const std::vector<StoredRecord>& records,
                              size_t first, size_t count) const;
  // Whether the current chain's request file of `span` holds its records
  // whole (`records`: the store's, positions from 1), after writing it again
  // when it did not.
  bool RequestFileWhole(const std::vector<StoredRecord>& records, const RequestSpan& span);
  // Writes the chain's unwritten records first to first + count - 1 to
  // their request file, whole under its name, not yet synced.
  bool WriteRequest(const Chain& chain, size_t first, size_t count, std::string* file_name);

  FileSystem& fs_;
  Clock& clock_;
  std::string root_;
  const VerifactuSettings& settings_;
  BillingSystem system_;
  RecordEvents& events_;
  std::map<std::string, Chain> chains_;  // by issuer: every chain the run met
  Chain* chain_ = nullptr;               // the current one
};

}  // namespace torvane

#endif  // TORVANE_VERIFACTU_BILLING_RECORDS_H_
