// One unit's turn in the walk: the receipt evaluation's selection test,
// the concept lookups for a selected unit, the evaluation itself, the
// invoice number from the owner's counter, the period text in the session
// language, the billing record's check address when the owner's records are
// kept, the invoice through the run's output, and, once the output tells
// its outcome, the billing record of a whole file and the report line.
//
// The output may tell an outcome later than the invoice is issued; each
// outcome carries what the invoice's report line and billing record need,
// and both are written in the order the invoices were issued. During the
// walk every report line is written from here (the invoices' lines, the
// lines of their billing records, SkippedEstate), so that the lines follow
// the units' order: a line that is not an invoice's comes after the
// outcomes of every invoice issued before it. A new kind of line during
// the walk belongs here too.
//
// It reads the tables (the concept buffer is the one it writes, resetting
// it before every lookup); the owner, estate and unit are the records in
// their buffers, as the walk left them.
#ifndef TORVANE_DRIVER_UNIT_INVOICING_H_
#define TORVANE_DRIVER_UNIT_INVOICING_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "driver/invoice_filing.h"
#include "driver/run_report.h"
#include "receipts/receipt_evaluation.h"
#include "records/table_registry.h"
#include "session/language_file.h"
#include "session/run_parameters.h"
#include "session/tax_settings.h"
#include "verifactu/billing_records.h"

namespace torvane {

// The run's record buffers, owned by the driver and lent to the registry.
// Each holds at least its table's buffer room (records/*_layout.h).
struct RunRecordBuffers {
  uint8_t* concept_record = nullptr;  // TVRebut
  uint8_t* owner = nullptr;           // PropietV
  uint8_t* estate = nullptr;          // FinquesV
  uint8_t* unit = nullptr;            // DepartaV
};

// Invoice numbers are the owner's counter in eight digits.
inline constexpr int kInvoiceNumberDigits = 8;

class UnitInvoicing {
 public:
  UnitInvoicing(TableRegistry& tables, const RunRecordBuffers& buffers, const RunParameters& run,
                const TaxSettings& taxes, LanguageTexts& texts, InvoiceOutput& output,
                RunReport& report, BillingRecords* billing_records = nullptr);

  // Invoices the unit in the unit buffer for the owner and estate in their
  // buffers. `vat_class` is the estate's class in the owner's list (0 or 1);
  // `owner_invoice_counter` grows by 1 when, and only when, the result is
  // kInvoiced.
  ReceiptResult InvoiceUnit(int vat_class, long long& owner_invoice_counter);

  // Reports an estate list entry whose VAT class is neither 0 nor 1 (its
  // units are not walked), after the outcomes of every invoice so far.
  // `owner_code` and `estate_code` are packed; `entry` counts from 1.
  void SkippedEstate(std::string_view owner_code, std::string_view owner_tax_number, int entry,
                     std::string_view estate_code, int vat_class);

  // Waits for the outcomes of every invoice issued so far and reports them.
  void TellOutcomes();

 private:
  // The concepts of the unit's slots, in concepts_.
  const ReceiptConcepts& LookUpConcepts(const RecordView& unit);
  // Reports the outcomes the output can tell, waiting for them when `wait`,
  // and leaves the output room for the next invoice.
  void ReportOutcomes(bool wait);

  TableRegistry& tables_;
  RunRecordBuffers buffers_;
  const RunParameters& run_;
  const TaxSettings& taxes_;
  LanguageTexts& texts_;
  InvoiceOutput& output_;
  RunReport& report_;
  BillingRecords* billing_records_;  // null: the run keeps no billing records
  // Kept from unit to unit, so that their texts keep their room.
  ReceiptConcepts concepts_;
  // The concepts read so far, by key. The concept table is only read during
  // a run: each concept is read once, and a missing or locked one again at
  // every unit that names it.
  std::array<std::optional<ConceptEntry>, 256> known_concepts_;
  Receipt receipt_;
  BillingRecord record_;    // the record of the invoice being issued
  InvoiceOutcome outcome_;  // the outcome being reported
};

}  // namespace torvane

#endif  // TORVANE_DRIVER_UNIT_INVOICING_H_
