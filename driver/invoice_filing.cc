// Folders, names and the file list of a run's invoices; the rules are in
// the header.
#include "driver/invoice_filing.h"

#include <cassert>
#include <system_error>
#include <utility>
#include <vector>

#include "base/calendar.h"
#include "base/packed_digits.h"
#include "base/suite_path.h"
#include "driver/file_helpers.h"

namespace torvane {
namespace {

constexpr std::string_view kBase32Digits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr int kBase = 32;
constexpr std::string_view kInvoiceFolder = "DOCUMENT\\VER\\";
constexpr std::string_view kExtension = ".xml";
}  // namespace

std::string InvoiceFileName(std::string_view digits) {
  // Most significant digit first, leading zeros left out.
  std::vector<int> number;
  number.reserve(digits.size());
  for (const char c : digits) {
    if (c < '0' || c > '9') continue;
    if (number.empty() && c == '0') continue;
    number.push_back(c - '0');
  }
  if (number.empty()) return "0";
  std::string name;
  while (!number.empty()) {
    // One long division by 32; the quotient replaces the number.
    int remainder = 0;
    size_t kept = 0;
    for (const int digit : number) {
      const int value = remainder * 10 + digit;
      const int quotient_digit = value / kBase;
      remainder = value % kBase;
      if (kept > 0 || quotient_digit != 0) number[kept++] = quotient_digit;
    }
    number.resize(kept);
    name.push_back(kBase32Digits[static_cast<size_t>(remainder)]);
  }
  return name;
}

InvoiceFiling::InvoiceFiling(FileSystem& fs, const std::string& root_directory,
                             const RunParameters& run, ReceiptSerializer& serializer,
                             File* file_list, InvoiceWriting writing)
    : fs_(fs),
      invoice_root_(root_directory + std::string(kInvoiceFolder)),
      base_name_(InvoiceFileName(DateDigits(run.ReceiptDate) + UnpackDigits(run.BatchReference))),
      serializer_(serializer),
      file_list_(file_list),
      jobs_(kJobsInFlight) {
  if (writing != InvoiceWriting::kBehind) return;
  try {
    writer_ = std::thread(&InvoiceFiling::WriteBehind, this);
  } catch (const std::system_error&) {
    // No thread to be had: the files are written inline.
  }
}

InvoiceFiling::~InvoiceFiling() {
  if (!writer_.joinable()) return;
  // The issuer may have stopped taking outcomes: the writer stores what
  // was issued first.
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_issued_.notify_one();
  writer_.join();
}

int InvoiceFiling::NextInFolder(const std::string& estate_digits, const std::string& unit_digits) {
  folder_key_.assign(estate_digits);
  folder_key_ += kPathSeparator;
  folder_key_ += unit_digits;
  return ++invoices_in_folder_.try_emplace(folder_key_, 0).first->second;
}

void InvoiceFiling::Issue(const Receipt& receipt, const BillingRecord* record, bool withheld) {
  assert(issued_ - told_ < kJobsInFlight);  // NextOutcome made room
  Job& job = jobs_[issued_ % kJobsInFlight];
  InvoiceOutcome& outcome = job.outcome;
  std::string& name = outcome.invoice.file_name;
  name.assign(invoice_root_);
  name += receipt.estate_digits;
  job.estate_folder_end = name.size();
  name += kPathSeparator;
  name += receipt.unit_number_digits;
  job.unit_folder_end = name.size();
  name += kPathSeparator;
  name += base_name_;
  const int invoices_here = NextInFolder(receipt.estate_digits, receipt.unit_number_digits);
  if (invoices_here > 1) {
    name += '_';
    name += std::to_string(invoices_here);
  }
  name += kExtension;
  outcome.invoice.owner_tax_number.assign(receipt.owner_tax_number);
  outcome.invoice.unit_key.assign(receipt.unit_key);
  outcome.invoice.invoice_number.assign(receipt.figures.InvoiceNumber);
  outcome.invoice.total_cents = receipt.payable_cents;
  outcome.invoice.direct_debit = receipt.direct_debit;
  outcome.written = false;
  outcome.listed = false;
  outcome.recorded = record != nullptr;
  outcome.withheld = withheld;
  if (record != nullptr) outcome.record = *record;
  // With a second thread, an invoice's costly part (its signature) is left
  // to that thread while it has few invoices to store, so that both cores
  // sign: whichever falls behind signs fewer.
  const bool deferring = writer_.joinable() && issued_ - seen_stored_ < kDeferWhileFewWaiting;
  job.rendered =
      !withheld && (deferring ? serializer_.RenderInvoiceDeferring(receipt, &job.document)
                              : serializer_.RenderInvoice(receipt, &job.document));

  if (!writer_.joinable()) {
    Store(job);
    seen_stored_ = ++issued_;
    return;
  }
  bool wake_writer = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++issued_;
    seen_stored_ = stored_;
    wake_writer = writer_waits_;
  }
  if (wake_writer) work_issued_.notify_one();
}

bool InvoiceFiling::NextOutcome(bool wait, InvoiceOutcome* outcome) {
  if (told_ == issued_) return false;
  if (told_ == seen_stored_) {
    // Waiting, the caller wants every outcome; a full ring makes room for
    // half its jobs at once, so that the two threads do not take turns job
    // by job.
    if (wait) {
      WaitForStored(issued_);
    } else if (issued_ - told_ == kJobsInFlight) {
      WaitForStored(told_ + kJobsInFlight / 2);
    } else {
      return false;
    }
  }
  // The strings change hands, so that the job keeps room for its next
  // invoice.
  std::swap(*outcome, jobs_[told_ % kJobsInFlight].outcome);
  ++told_;
  return true;
}

void InvoiceFiling::WaitForStored(size_t stored) {
  assert(stored <= issued_);
  if (!writer_.joinable()) return;  // inline, every job is stored when issued
  std::unique_lock<std::mutex> lock(mutex_);
  if (stored_ < stored) {
    issuer_awaits_ = stored;
    work_stored_.wait(lock, [&] { return stored_ >= stored; });
    issuer_awaits_ = kNobody;
  }
  seen_stored_ = stored_;
}

void InvoiceFiling::WriteBehind() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (stored_ == issued_) {
      if (ending_) return;  // the end, and nothing left
      writer_waits_ = true;
      work_issued_.wait(lock, [&] { return stored_ != issued_ || ending_; });
      writer_waits_ = false;
      continue;
    }
    const size_t next = stored_;
    lock.unlock();
    Store(jobs_[next % kJobsInFlight]);
    lock.lock();
    stored_ = next + 1;
    if (stored_ >= issuer_awaits_) work_stored_.notify_one();
  }
}

bool InvoiceFiling::FolderReady(std::string_view path, CheckedFolder& last) {
  if (last.path == path) return last.ready;
  last.path.assign(path);
  // Made now, or found a plain folder: never a link, and no sync per folder.
  last.ready = torvane::FolderReady(fs_, path);
  return last.ready;
}

void InvoiceFiling::Store(Job& job) {
  InvoiceOutcome& outcome = job.outcome;
  const std::string_view name = outcome.invoice.file_name;
  if (outcome.withheld) return;
  if (!invoice_root_made_) {
    invoice_root_made_ = true;
    MakeFolderPath(fs_, invoice_root_);
  }
  if (job.rendered && job.document.finish) {
    job.rendered = job.document.finish(&job.document.bytes);
    job.document.finish = nullptr;
  }
  if (!job.rendered || !FolderReady(name.substr(0, job.estate_folder_end), last_estate_) ||
      !FolderReady(name.substr(0, job.unit_folder_end), last_unit_)) {
    return;
  }
  outcome.written = WriteNewFile(fs_, name, job.document.text());
  if (outcome.written && outcome.invoice.direct_debit && file_list_ != nullptr) {
    // Each line reaches the file before the invoice counts as listed.
    list_line_.assign(name);
    list_line_ += "\r\n";
    outcome.listed = file_list_->Write(list_line_) && file_list_->Flush();
  }
}

}  // namespace torvane
