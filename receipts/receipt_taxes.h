// The taxes of a receipt as the formats whose taxes must agree at every level
// state them (the Facturae 3.2.2 invoice and the billing record): computed
// once here from the figures, and read by each writer.
//
//  - The lines are split by whether they bear the output tax (VAT, or IGIC
//    for a class named "IGIC"): those that do make the tax base (VatBase),
//    the others the untaxed base.
//  - The invoice's outputs: one tax at the class's rate with the VAT base
//    and the receipt's VAT, when a line bears VAT; one at rate 0 with the
//    untaxed base, when there are such lines; a class at rate 0 gives a
//    single tax at 0 for both, as one rate is one tax. Their bases add up to
//    the total before taxes.
//  - Withholding only when the receipt's rate is not 0 and some line bears
//    it, with the withholding base and amount.
//  - The receipt's VAT and withholding are those of the figures, which a run
//    of these formats rounds half up (TaxRounding::kHalfUp).
//  - Each line's share of a receipt tax is its amount times the rate,
//    rounded to the cent, halves up (away from zero); the difference
//    between the lines' sum and the receipt's amount goes to the line with
//    the largest amount (the first of equal ones), so that they add up
//    exactly.
#ifndef TORVANE_RECEIPTS_RECEIPT_TAXES_H_
#define TORVANE_RECEIPTS_RECEIPT_TAXES_H_

#include <array>
#include <string_view>

#include "base/receipt_concepts.h"
#include "receipts/invoice_figures.h"

namespace torvane {

// One tax of a line or of the whole receipt, in cents.
struct TaxEntry {
  std::string_view type_code;  // kVatTaxCode, kIgicTaxCode or kWithholdingTaxCode
  float rate = 0;              // a percentage; never a negative zero
  double base_cents = 0;
  double amount_cents = 0;
};

struct ReceiptTaxes {
  std::string_view output_type;  // kVatTaxCode or kIgicTaxCode
  float vat_rate = 0;            // the figures' rates without a negative zero
  float withholding_rate = 0;
  bool any_taxed = false;    // a billed line bears the output tax
  bool any_untaxed = false;  // a billed line bears none
  double untaxed_base = 0;   // the sum of the lines that bear none
  std::array<TaxEntry, 2> outputs;
  int output_count = 0;
  bool withholding = false;   // withheld on this receipt
  double withheld_cents = 0;  // the withholding, or 0 when none is
  // Each billed line's share of the output tax and of the withholding.
  std::array<double, kConceptCount> vat_shares = {};
  std::array<double, kConceptCount> withholding_shares = {};
};

ReceiptTaxes ComputeReceiptTaxes(const InvoiceFigures& figures);

}  // namespace torvane

#endif  // TORVANE_RECEIPTS_RECEIPT_TAXES_H_
