// Folders, names and the file list of a run's invoices; the rules are in
// the header.
#include "driver/invoice_filing.h"

#include <algorithm>
#include <bit>
#include <system_error>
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
// Invoices that may be on their way at once; their documents are the
// memory the second thread costs.
constexpr size_t kJobsInFlight = 64;

// A folder's digits as a number: the count of digits above the value, so
// that "012" and "12" differ. At most 8 digits, which fit in 30 bits.
constexpr size_t kMaxFolderDigits = 8;
constexpr uint64_t kDigitCountUnit = 100000000;
bool FolderNumber(std::string_view digits, uint64_t* number) {
  if (digits.empty() || digits.size() > kMaxFolderDigits) return false;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  *number = digits.size() * kDigitCountUnit + value;
  return true;
}

// Room of the folder count table when the first folder comes (a power of
// two, as every room after it).
constexpr size_t kFirstFolderRoom = 1024;

// The slot of `folder` in a table of folder counts (a power of two long,
// with a free slot): its own, or the free one where it goes. The top bits
// of the folder times the golden ratio spread neighbouring folders apart
// (Fibonacci hashing).
template <typename Count>
Count* FindFolderCount(std::vector<Count>& counts, uint64_t folder) {
  const size_t mask = counts.size() - 1;
  const int bits = std::countr_zero(counts.size());
  size_t slot = static_cast<size_t>((folder * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
  while (counts[slot].folder != 0 && counts[slot].folder != folder) slot = (slot + 1) & mask;
  return &counts[slot];
}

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
  // The issuer may have stopped waiting for outcomes: the writer finishes
  // what was issued first.
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_issued_.notify_one();
  writer_.join();
}

int InvoiceFiling::NextInFolder(const std::string& estate_digits, const std::string& unit_digits) {
  uint64_t estate = 0;
  uint64_t unit = 0;
  if (!FolderNumber(estate_digits, &estate) || !FolderNumber(unit_digits, &unit)) {
    return ++invoices_in_named_folder_[estate_digits + kPathSeparator + unit_digits];
  }
  const uint64_t folder = estate << kFolderNumberBits | unit;  // never 0
  if (2 * (folders_counted_ + 1) > invoices_in_folder_.size()) {
    // Half full: twice the room, every folder in its new place.
    std::vector<FolderCount> counts(std::max(kFirstFolderRoom, 2 * invoices_in_folder_.size()));
    for (const FolderCount& count : invoices_in_folder_) {
      if (count.folder != 0) *FindFolderCount(counts, count.folder) = count;
    }
    invoices_in_folder_.swap(counts);
  }
  FolderCount* count = FindFolderCount(invoices_in_folder_, folder);
  if (count->folder == 0) {
    count->folder = folder;
    ++folders_counted_;
  }
  return ++count->invoices;
}

void InvoiceFiling::Issue(const Receipt& receipt) {
  const size_t issued = issued_.load(std::memory_order_relaxed);  // only this thread grows it
  if (issued - told_ == jobs_.size()) {
    // Every job is in use: the oldest half's outcomes leave the ring and
    // wait in order outside it.
    const size_t stored = WaitForStored(told_ + jobs_.size() / 2);
    while (told_ < stored) {
      early_outcomes_.emplace_back();
      TellOldest(&early_outcomes_.back());
    }
  }
  Job& job = jobs_[issued % jobs_.size()];
  std::string& name = job.outcome.file_name;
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
  job.outcome.written = false;
  job.outcome.listed = false;
  job.direct_debit = receipt.direct_debit;
  job.rendered = serializer_.RenderInvoice(receipt, &job.document);

  if (!writer_.joinable()) {
    Store(job);
    issued_.store(issued + 1);
    stored_.store(issued + 1);
    return;
  }
  issued_.store(issued + 1);
  if (writer_sleeping_.load()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    work_issued_.notify_one();
  }
}

bool InvoiceFiling::NextOutcome(bool wait, InvoiceOutcome* outcome) {
  if (!early_outcomes_.empty()) {
    *outcome = std::move(early_outcomes_.front());
    early_outcomes_.pop_front();
    return true;
  }
  if (told_ == issued_.load(std::memory_order_relaxed)) return false;
  const size_t stored = wait ? WaitForStored(told_ + 1) : stored_.load(std::memory_order_acquire);
  if (stored == told_) return false;
  TellOldest(outcome);
  return true;
}

void InvoiceFiling::TellOldest(InvoiceOutcome* outcome) {
  // The strings change hands, so that the job keeps room for its next name.
  InvoiceOutcome& told = jobs_[told_ % jobs_.size()].outcome;
  outcome->file_name.swap(told.file_name);
  outcome->written = told.written;
  outcome->listed = told.listed;
  ++told_;
}

size_t InvoiceFiling::WaitForStored(size_t stored) {
  const size_t target = std::min(stored, issued_.load(std::memory_order_relaxed));
  if (stored_.load() >= target) return stored_.load();
  std::unique_lock<std::mutex> lock(mutex_);
  issuer_awaits_.store(target);
  work_stored_.wait(lock, [&] { return stored_.load() >= target; });
  issuer_awaits_.store(kNobodyWaits);
  return stored_.load();
}

void InvoiceFiling::WriteBehind() {
  while (true) {
    const size_t next = stored_.load(std::memory_order_relaxed);
    if (next == issued_.load()) {
      std::unique_lock<std::mutex> lock(mutex_);
      writer_sleeping_.store(true);
      work_issued_.wait(lock, [&] { return issued_.load() != next || ending_; });
      writer_sleeping_.store(false);
      if (issued_.load() == next) return;  // the end, and nothing left
      continue;
    }
    Store(jobs_[next % jobs_.size()]);
    stored_.store(next + 1);
    if (issuer_awaits_.load() <= next + 1) {
      const std::lock_guard<std::mutex> lock(mutex_);
      work_stored_.notify_one();
    }
  }
}

bool InvoiceFiling::FolderReady(std::string_view path, CheckedFolder& last) {
  if (last.path == path) return last.ready;
  last.path.assign(path);
  // A folder made just now is a plain folder; whatever stood at the name
  // already may be a link or a file.
  last.ready = fs_.CreateFolder(path) || fs_.KindOf(path) == PathKind::kFolder;
  return last.ready;
}

void InvoiceFiling::Store(Job& job) {
  InvoiceOutcome& outcome = job.outcome;
  const std::string_view name = outcome.file_name;
  if (!invoice_root_made_) {
    invoice_root_made_ = true;
    MakeFolderPath(fs_, invoice_root_);
  }
  if (!job.rendered || !FolderReady(name.substr(0, job.estate_folder_end), last_estate_) ||
      !FolderReady(name.substr(0, job.unit_folder_end), last_unit_)) {
    return;
  }
  outcome.written = WriteNewFile(fs_, name, job.document.text());
  if (outcome.written && job.direct_debit && file_list_ != nullptr) {
    // Each line reaches the file before the invoice counts as listed.
    list_line_.assign(name);
    list_line_ += "\r\n";
    outcome.listed = file_list_->Write(list_line_) && file_list_->Flush();
  }
}

}  // namespace torvane
