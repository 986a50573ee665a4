// The receipt evaluation of one unit; the rules are listed in the header.
#include "receipts/receipt_evaluation.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "base/packed_digits.h"
#include "base/stored_name.h"
#include "base/text_lines.h"
#include "records/estate_layout.h"
#include "records/owner_layout.h"
#include "records/unit_layout.h"

namespace torvane {
namespace {

constexpr char kSeriesDirectDebit = 'B';
constexpr char kUnitAddressOwn = 'P';
constexpr char kTimingMidPeriod = 'M';
constexpr char kTimingInArrears = 'V';
constexpr uint8_t kPackedZero = 0x80;

// Index 0, 1, 2 of the run's series selection; -1 for any other series.
int SeriesIndex(char series) {
  for (int i = 0; i < kSeriesCount; ++i) {
    if (kSeriesLetters[i] == series) return i;
  }
  return -1;
}

// The concept table key of an extra or instalment concept's code.
uint8_t VariableConceptKey(int16_t code) {
  return static_cast<uint8_t>(PackDigits(ZeroPad(code, 2))[0]);
}

// The street line and the post code, town and province lines of the unit's
// address: the unit's own when the estate says so (and the unit has a post
// code and town), the estate's otherwise.
void BuildAddress(const RecordView& estate, const RecordView& unit, InvoiceFigures& figures) {
  const bool own_address = estate.Char(estate::kUnitAddressMode) == kUnitAddressOwn;
  figures.AddressLine.clear();
  AppendReadingOrderName(figures.AddressLine, own_address ? unit.Bytes(unit::kUnitStreet)
                                                          : estate.Bytes(estate::kEstateStreet));
  figures.AddressLine += ' ';
  figures.AddressLine += TrimTrailingBlanks(unit.Bytes(unit::kUnitDoor));
  if (own_address && !IsFilledWith(unit.Bytes(unit::kUnitPostCodeTown), ' ')) {
    figures.PostCodeTownLine.assign(TrimTrailingBlanks(unit.Bytes(unit::kUnitPostCodeTown)));
    figures.ProvinceLine.assign(TrimTrailingBlanks(unit.Bytes(unit::kUnitProvince)));
  } else {
    figures.PostCodeTownLine.assign(TrimTrailingBlanks(estate.Bytes(estate::kEstatePostCodeTown)));
    figures.ProvinceLine.assign(TrimTrailingBlanks(estate.Bytes(estate::kEstateProvince)));
  }
}

// What a receipt takes from the owner and unit records and the run, written
// over `receipt`: the unit key, the parties, the billing period, the issue
// date and whether it is a direct debit. The texts keep their room.
void Describe(const RecordView& owner, const RecordView& unit, const RunParameters& run,
              Receipt& receipt) {
  receipt.unit_key.assign(unit.Bytes(unit::kUnitKey));
  const std::string_view unit_key = receipt.unit_key;
  receipt.unit_digits = UnpackDigits(unit_key);
  receipt.estate_digits = UnpackDigits(unit_key.substr(0, unit::kEstateCodeLength));
  receipt.unit_number_digits = UnpackDigits(unit_key.substr(unit::kEstateCodeLength));
  receipt.owner_tax_number.assign(owner.Bytes(owner::kOwnerTaxNumber));
  receipt.owner_name.assign(owner.Bytes(owner::kOwnerName));
  receipt.owner_street.assign(owner.Bytes(owner::kOwnerAddress));
  receipt.owner_post_code_town.assign(owner.Bytes(owner::kOwnerPostCodeTown));
  receipt.owner_province.assign(owner.Bytes(owner::kOwnerProvince));
  receipt.tenant_tax_number.assign(unit.Bytes(unit::kTenantTaxNumber));
  receipt.tenant_name.assign(unit.Bytes(unit::kTenantName));
  receipt.tenant_iban.assign(unit.Bytes(unit::kTenantIban));
  receipt.billing_months = unit.Int16(unit::kBillingPeriodMonths);
  receipt.billing_timing = unit.Char(unit::kBillingTiming);
  receipt.period_text.clear();
  receipt.issue_date = run.ReceiptDate;
  receipt.direct_debit = unit.Char(unit::kReceiptSeries) == kSeriesDirectDebit;
}

std::string_view PeriodWord(int billing_months) {
  switch (billing_months) {
    case 2:
      return "BIMESTRAL";
    case 3:
      return "TRIMESTRAL";
    case 4:
      return "QUADRIMESTRAL";
    case 6:
      return "SEMESTRAL";
    case 12:
      return "ANYAL";
    default:
      return "MENSUAL";
  }
}

std::string_view TimingWord(char billing_timing) {
  switch (billing_timing) {
    case kTimingInArrears:
      return " VEN\x80UT";  // C cedilla in code page 850
    case kTimingMidPeriod:
      return " A MIG TERMINI";
    default:
      return " ANTICIPAT";
  }
}

}  // namespace

bool IsDueInMonth(int period_months, char billing_timing, int month) {
  if (period_months == 0) return false;
  int target = 0;
  if (billing_timing == kTimingMidPeriod) {
    target = period_months / 2;
  } else if (billing_timing == kTimingInArrears) {
    target = period_months - 1;
  }
  return (month - 1) % period_months == target;
}

bool IsReceiptSelected(const RecordView& unit, const RunParameters& run) {
  if (!IsDueInMonth(unit.Int16(unit::kBillingPeriodMonths), unit.Char(unit::kBillingTiming),
                    run.ReceiptDate.month)) {
    return false;
  }
  const std::string_view unit_key = unit.Bytes(unit::kUnitKey);
  if (CompareBytes(unit_key, run.UnitKeyFrom) < 0 || CompareBytes(unit_key, run.UnitKeyTo) > 0) {
    return false;
  }
  const char series = unit.Char(unit::kReceiptSeries);
  const int series_index = SeriesIndex(series);
  if (series_index < 0) return false;
  const SeriesEntry& entry = run.SeriesSelection[static_cast<size_t>(series_index)];
  if (!entry.Selected) return false;
  char high = unit.Char(unit::kRemittanceNumberHigh);
  if (static_cast<uint8_t>(high) < kPackedZero) high = static_cast<char>(kPackedZero);
  const std::string remittance_key{series, high, unit.Char(unit::kRemittanceNumberLow)};
  return CompareBytes(remittance_key, entry.RemittanceFrom) >= 0 &&
         CompareBytes(remittance_key, entry.RemittanceTo) <= 0;
}

std::array<ConceptSlot, kConceptCount> ConceptSlotsOf(const RecordView& unit) {
  std::array<ConceptSlot, kConceptCount> slots;
  size_t position = unit::kFixedConceptAmounts.offset();
  for (int i = 0; i < kConceptCount; ++i) {
    ConceptSlot& slot = slots[static_cast<size_t>(i)];
    if (i < unit::kFixedConcepts) {
      slot.key = static_cast<uint8_t>(i + 1);
      slot.amount = unit.Int32At(position);
      position += unit::kFixedAmountLength;
    } else if (i < unit::kFixedConcepts + unit::kExtraConceptCount) {
      const int16_t code = unit.Int16At(position);
      if (code > 0) {
        slot.key = VariableConceptKey(code);
        slot.amount = unit.Int32At(position + unit::kExtraCodeLength);
      }
      position += unit::kExtraConceptLength;
    } else {
      const int16_t code = unit.Int16At(position);
      const int16_t count = unit.Int16At(position + unit::kInstalmentCodeLength);
      if (code > 0 && count > 0) {
        slot.key = VariableConceptKey(code);
        slot.amount =
            unit.Int32At(position + unit::kInstalmentCodeLength + unit::kInstalmentCountLength);
      }
      position += unit::kInstalmentLength;
    }
  }
  return slots;
}

bool EvaluateReceipt(const ReceiptRecords& records, const ReceiptConcepts& concepts, int vat_class,
                     const RunParameters& run, const TaxSettings& taxes, Receipt* receipt) {
  const RecordView& unit = records.unit;
  InvoiceFigures& figures = receipt->figures;

  figures.ConceptTotal = 0;
  figures.VatBase = 0;
  figures.WithholdingBase = 0;
  const std::array<ConceptSlot, kConceptCount> slots = ConceptSlotsOf(unit);
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!run.ConceptSelected[i]) {
      figures.ConceptAmounts[i] = 0;
      figures.ConceptNames[i].clear();
      figures.ConceptBearsVat[i] = false;
      figures.ConceptBearsWithholding[i] = false;
      continue;
    }
    const double amount = slots[i].amount;
    figures.ConceptAmounts[i] = amount;
    if (amount != 0) {
      figures.ConceptNames[i].assign(concepts[i].name);
    } else {
      figures.ConceptNames[i].clear();
    }
    figures.ConceptTotal += amount;
    figures.ConceptBearsVat[i] = concepts[i].vat_applies;
    figures.ConceptBearsWithholding[i] = concepts[i].withholding_applies;
    if (concepts[i].vat_applies) figures.VatBase += amount;
    if (concepts[i].withholding_applies) figures.WithholdingBase += amount;
  }
  if (figures.ConceptTotal == 0) return false;

  const auto k = static_cast<size_t>(vat_class == 1 ? 1 : 0);
  figures.VatName.assign(TrimTrailingBlanks(taxes.VatClassName[k]));
  figures.VatRate =
      unit.Flag(unit::kPremisesFlag) ? taxes.PremisesVatRate[k] : taxes.DwellingVatRate[k];
  figures.AppliedWithholdingRate =
      unit.Flag(unit::kWithholdingFlag) ? taxes.WithholdingRate[k] : 0.0f;
  figures.VatAmount = TaxCents(figures.VatBase, figures.VatRate, taxes.rounding);
  figures.WithholdingAmount =
      TaxCents(figures.WithholdingBase, figures.AppliedWithholdingRate, taxes.rounding);
  figures.InvoiceNumber.clear();

  Describe(records.owner, unit, run, *receipt);
  const std::string_view unit_digits = receipt->unit_digits;
  figures.PaymentReference.assign(unit_digits.substr(1, 3));
  figures.PaymentReference += unit_digits.substr(5, 3);
  figures.PaymentReference += 'V';
  figures.PaymentReference += UnpackDigits(run.BatchReference);
  BuildAddress(records.estate, unit, figures);
  receipt->payable_cents = PayableCents(figures);
  receipt->check_address.clear();
  return true;
}

std::string PeriodText(int billing_months, char billing_timing, LanguageTexts& texts) {
  return texts.TranslateText(PeriodWord(billing_months)) +
         texts.TranslateText(TimingWord(billing_timing));
}

}  // namespace torvane
