// One unit's turn in the walk; the steps are listed in the header.
#include "driver/unit_invoicing.h"

#include <array>
#include <cassert>
#include <cstring>
#include <string>

#include "base/packed_digits.h"
#include "records/concept_layout.h"
#include "records/estate_layout.h"
#include "records/owner_layout.h"
#include "records/tables.h"
#include "records/unit_layout.h"

namespace torvane {

UnitInvoicing::UnitInvoicing(TableRegistry& tables, const RunRecordBuffers& buffers,
                             const RunParameters& run, const TaxSettings& taxes,
                             LanguageTexts& texts, InvoiceOutput& output, RunReport& report,
                             BillingRecords* billing_records)
    : tables_(tables),
      buffers_(buffers),
      run_(run),
      taxes_(taxes),
      texts_(texts),
      output_(output),
      report_(report),
      billing_records_(billing_records) {}

const ReceiptConcepts& UnitInvoicing::LookUpConcepts(const RecordView& unit) {
  const RecordView concept_record(buffers_.concept_record, concept_record::kBufferRoom);
  ReceiptConcepts& concepts = concepts_;
  const std::array<ConceptSlot, kConceptCount> slots = ConceptSlotsOf(unit);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].key) {
      concepts[i] = ConceptEntry();
      continue;
    }
    std::optional<ConceptEntry>& known = known_concepts_[*slots[i].key];
    if (known) {
      concepts[i] = *known;
      continue;
    }
    PutBytes(buffers_.concept_record, concept_record::kConceptName, "");
    PutBytes(buffers_.concept_record, concept_record::kVatApplies, "S");
    PutBytes(buffers_.concept_record, concept_record::kWithholdingApplies, "S");
    // A concept that is missing or locked keeps the reset values.
    const RecordStatus status =
        tables_.ReadByKey(kConceptsTable, 0, std::string(1, static_cast<char>(*slots[i].key)), 0);
    concepts[i].name.assign(concept_record.Bytes(concept_record::kConceptName));
    concepts[i].vat_applies = concept_record.Flag(concept_record::kVatApplies);
    concepts[i].withholding_applies = concept_record.Flag(concept_record::kWithholdingApplies);
    if (status == RecordStatus::kOk) known = concepts[i];
  }
  return concepts;
}

ReceiptResult UnitInvoicing::InvoiceUnit(int vat_class, long long& owner_invoice_counter) {
  if (vat_class != 0 && vat_class != 1) return ReceiptResult::kUndefinedVatClass;
  // The unit as it stood when the walk arrived, so that nothing a concept
  // read does can move it.
  std::array<uint8_t, unit::kRecordLength> unit_copy;
  std::memcpy(unit_copy.data(), buffers_.unit, unit_copy.size());
  const RecordView unit(unit_copy.data(), unit_copy.size());
  if (!IsReceiptSelected(unit, run_)) return ReceiptResult::kNotDue;

  const ReceiptConcepts& concepts = LookUpConcepts(unit);
  const ReceiptRecords records{RecordView(buffers_.owner, owner::kBufferRoom),
                               RecordView(buffers_.estate, estate::kBufferRoom), unit};
  Receipt* const receipt = &receipt_;
  if (!EvaluateReceipt(records, concepts, vat_class, run_, taxes_, receipt)) {
    return ReceiptResult::kNothingToBill;
  }

  ++owner_invoice_counter;
  receipt->figures.InvoiceNumber = ZeroPad(owner_invoice_counter, kInvoiceNumberDigits);
  receipt->period_text = PeriodText(receipt->billing_months, receipt->billing_timing, texts_);
  const BillingRecords::Verdict verdict =
      billing_records_ == nullptr
          ? BillingRecords::Verdict::kNotKept
          : billing_records_->Prepare(*receipt, &record_, &receipt->check_address);
  output_.Issue(*receipt, verdict == BillingRecords::Verdict::kNotKept ? nullptr : &record_,
                verdict == BillingRecords::Verdict::kWithhold);
  ReportOutcomes(false);
  return ReceiptResult::kInvoiced;
}

void UnitInvoicing::SkippedEstate(std::string_view owner_code, std::string_view owner_tax_number,
                                  int entry, std::string_view estate_code, int vat_class) {
  TellOutcomes();
  report_.VatClassSkipped(owner_code, owner_tax_number, entry, estate_code, vat_class);
}

void UnitInvoicing::TellOutcomes() { ReportOutcomes(true); }

void UnitInvoicing::ReportOutcomes(bool wait) {
  while (output_.NextOutcome(wait, &outcome_)) {
    if (outcome_.withheld) {
      // Neither written nor listed: the record's line tells why.
      assert(billing_records_ != nullptr);
      billing_records_->Withheld(outcome_.record, outcome_.invoice.file_name);
      continue;
    }
    if (outcome_.recorded && outcome_.written) {
      assert(billing_records_ != nullptr);  // only a run that keeps records makes them
      billing_records_->Record(outcome_.record, outcome_.invoice.file_name);
    }
    report_.InvoiceDone(outcome_.invoice, outcome_.written, outcome_.listed);
  }
}

}  // namespace torvane
