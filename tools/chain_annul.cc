#include "tools/chain_annul.h"

#include <memory>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "platform/cp850.h"
#include "session/session_environment.h"
#include "session/tax_settings.h"
#include "session/verifactu_settings.h"
#include "verifactu/billing_records.h"

namespace torvane::kavdata {
namespace {

// What BillingRecords tells of the one chain an annulment touches.
class AnnulEvents : public RecordEvents {
 public:
  std::string request_file;  // the request file written, when one was
  std::string fault;         // the first fault, empty when none

  void RequestWritten(std::string_view file_name, std::string_view, long long) override {
    request_file = file_name;
  }
  void RecordConflict(std::string_view, std::string_view, std::string_view,
                      std::string_view) override {}
  void NumberRecorded(std::string_view, std::string_view, std::string_view, std::string_view,
                      std::string_view) override {}
  void NotIssued(std::string_view, std::string_view, std::string_view, std::string_view) override {}
  void NotRecorded(std::string_view, std::string_view, std::string_view,
                   std::string_view) override {}
  void RequestNotWritten(std::string_view file_name, std::string_view) override {
    Fault(std::string(file_name) + ": could not be written");
  }
  void StoreTorn(std::string_view, long long) override {}
  void StoreBroken(std::string_view store_file, long long line, std::string_view reason) override {
    Fault(std::string(store_file) + (line != 0 ? ":" + std::to_string(line) : "") + ": " +
          std::string(reason));
  }

 private:
  void Fault(std::string text) {
    if (fault.empty()) fault = std::move(text);
  }
};

}  // namespace

bool IsRecordDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  for (const size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const auto number = [&text](size_t position, size_t length) {
    int value = 0;
    for (size_t i = position; i < position + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int day = number(0, 2), month = number(3, 2), year = number(6, 4);
  return year >= 1 && IsRealDate(CalendarDate{year, month, day});
}

AnnulResult AnnulInvoice(FileSystem& fs, Clock& clock, const std::string& root,
                         const AnnulRequest& request, std::ostream& out, std::string* why) {
  std::string base = root;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base.push_back('\\');
  // The run lock, as a run takes it: no run writes the chain meanwhile.
  const std::string lock_name = base + std::string(kRunLockFileName);
  if (fs.KindOf(lock_name) == PathKind::kLink) {
    *why = lock_name + ": the run lock is a link";
    return AnnulResult::kRefused;
  }
  FileError error = FileError::kNone;
  const std::unique_ptr<File> lock = fs.Open(lock_name, FileAccess::kWrite, FileSharing::kExclusive,
                                             FileCreation::kOpenOrCreate, &error);
  if (lock == nullptr) {
    if (error == FileError::kLocked) return AnnulResult::kRunHolds;
    *why = lock_name + ": the run lock cannot be taken";
    return AnnulResult::kRefused;
  }
  // The record's system block comes from the invoice's record: no setting
  // or firm is read.
  const VerifactuSettings settings;
  const FirmIdentity firm;
  AnnulEvents events;
  BillingRecords records(fs, clock, base, settings, firm, events);
  std::string reason;
  const BillingRecords::AnnulOutcome outcome =
      records.Annul(request.issuer, request.number, request.issue_date, &reason);
  if (outcome != BillingRecords::AnnulOutcome::kAnnulled) {
    *why = Cp850ToUtf8(request.number) + " of " + request.issue_date + ": " + reason;
    if (!events.fault.empty()) *why += " (" + events.fault + ")";
    return AnnulResult::kRefused;
  }
  records.Finish();
  if (!events.fault.empty() || events.request_file.empty()) {
    *why = events.fault.empty() ? "no request file was written" : events.fault;
    return AnnulResult::kRefused;
  }
  out << "annulled " << Cp850ToUtf8(request.number) << " of " << request.issue_date << " (issuer "
      << request.issuer << "): " << events.request_file << "\n";
  return AnnulResult::kAnnulled;
}

}  // namespace torvane::kavdata
