// Fuzzes the chain store reader with arbitrary store contents, and a run's
// billing records on top of them: whatever the store held, reading never
// fails badly, and a store that was not broken is, after one more record, a
// whole chain that ends with that record.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/memory_file_system.h"
#include "verifactu/billing_records.h"
#include "verifactu/chain_store.h"

namespace {

class Silent : public torvane::RecordEvents {
 public:
  void RequestWritten(std::string_view, std::string_view, long long) override {}
  void RecordConflict(std::string_view, std::string_view, std::string_view,
                      std::string_view) override {
    not_recorded = true;
  }
  void NotRecorded(std::string_view, std::string_view, std::string_view,
                   std::string_view) override {
    not_recorded = true;
  }
  void NumberRecorded(std::string_view, std::string_view, std::string_view, std::string_view,
                      std::string_view) override {
    not_recorded = true;
  }
  void NotIssued(std::string_view, std::string_view, std::string_view, std::string_view) override {
    not_recorded = true;
  }
  void RequestNotWritten(std::string_view, std::string_view) override {}
  void StoreTorn(std::string_view, long long) override {}
  void StoreBroken(std::string_view, long long, std::string_view) override {}
  bool not_recorded = false;
};

class LateClock : public torvane::Clock {
 public:
  torvane::LocalDate Today() override { return {9999, 12, 31}; }
  int32_t HundredthsOfDay() override { return 0; }
  void SleepMilliseconds(int) override {}
  torvane::LocalTimestamp Now() override { return {{9999, 12, 31}, 23, 59, 59, 0}; }
  long long UtcSeconds() override { return 253402300799LL; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const torvane::ChainReading reading = torvane::ReadChain(bytes, true);
  if (reading.whole_bytes > bytes.size()) std::abort();
  if (reading.whole_bytes > 0 && bytes[reading.whole_bytes - 1] != '\n') std::abort();
  for (size_t i = 0; i < reading.records.size(); ++i) {
    if (reading.records[i].position != static_cast<long long>(i) + 1) std::abort();
  }

  // The store stands in the folder of its first record's issuer.
  const std::string issuer =
      reading.records.empty() ? std::string("B12345674") : reading.records[0].issuer_tax_number;
  torvane::VerifactuSettings settings;
  settings.individuals.insert(issuer);
  torvane::MemoryFileSystem fs;
  (void)fs.CreateFolder("R");
  (void)fs.CreateFolder("R\\VERIFACTU");
  const std::string folder = "R\\VERIFACTU\\" + issuer;
  (void)fs.CreateFolder(folder);
  const std::string store = folder + "\\CADENA.TXT";
  fs.SetFile(store, bytes);
  LateClock clock;
  torvane::FirmIdentity firm;
  firm.fields[7] = "ESB64717838";
  Silent events;
  torvane::Receipt receipt;
  receipt.owner_tax_number = issuer;
  receipt.issue_date = {2027, 1, 1};
  receipt.figures.InvoiceNumber = "99999999";
  receipt.figures.ConceptAmounts[0] = 100;
  receipt.figures.ConceptTotal = 100;
  {
    torvane::BillingRecords records(fs, clock, "R\\", settings, firm, events);
    torvane::BillingRecord record;
    std::string address;
    if (records.Prepare(receipt, &record, &address) == torvane::BillingRecords::Verdict::kNotKept) {
      return 0;  // not a tax number
    }
    records.Record(record, "invoice");
    records.Finish();
  }
  if (reading.broken_line == 0 && !events.not_recorded) {
    const torvane::ChainReading after = torvane::ReadChain(fs.GetFile(store).value_or(""), false);
    if (after.broken_line != 0 || after.torn || after.records.empty()) std::abort();
    if (after.records.back().invoice_number != "99999999") std::abort();
  }
  return 0;
}
