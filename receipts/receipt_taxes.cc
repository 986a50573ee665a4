// The taxes of a receipt; the rules are in the header.
#include "receipts/receipt_taxes.h"

#include <cmath>

#include "base/number_format.h"

namespace torvane {
namespace {

// Each line's share of a receipt tax: its amount times the rate, rounded,
// with the remainder on the line of the largest amount.
std::array<double, kConceptCount> LineShares(const InvoiceFigures& figures,
                                             const std::array<bool, kConceptCount>& bears,
                                             float rate, double receipt_amount) {
  std::array<double, kConceptCount> shares{};
  double sum = 0;
  // -1 means no billed line bears this tax yet; if it stays -1, every share stays 0 and no
  // remainder is placed.
  int largest = -1;
  for (size_t i = 0; i < shares.size(); ++i) {
    const double cents = figures.ConceptAmounts[i];
    if (cents == 0 || !bears[i]) continue;
    shares[i] = TaxCents(cents, rate, TaxRounding::kHalfUp);
    sum += shares[i];
    // Comparing absolute amounts lets a negative line be the largest, and the strict > keeps the
    // first of equal ones, e.g. amounts 100, -300, 300 pick index 1.
    if (largest < 0 ||
        std::fabs(cents) > std::fabs(figures.ConceptAmounts[static_cast<size_t>(largest)])) {
      largest = static_cast<int>(i);
    }
  }
  if (largest >= 0) shares[static_cast<size_t>(largest)] += receipt_amount - sum;
  return shares;
}

}  // namespace

ReceiptTaxes ComputeReceiptTaxes(const InvoiceFigures& figures) {
  ReceiptTaxes taxes;
  taxes.output_type = OutputTaxCode(figures);
  // Comparing with 0 also matches -0.0f, so the stored rate becomes a plain zero.
  taxes.vat_rate = figures.VatRate == 0 ? 0.0f : figures.VatRate;
  taxes.withholding_rate =
      figures.AppliedWithholdingRate == 0 ? 0.0f : figures.AppliedWithholdingRate;

  bool any_withheld = false;
  for (size_t i = 0; i < figures.ConceptAmounts.size(); ++i) {
    const double cents = figures.ConceptAmounts[i];
    // A zero line is not billed: it sets neither flag and adds nothing to the untaxed base.
    if (cents == 0) continue;
    if (figures.ConceptBearsVat[i]) {
      taxes.any_taxed = true;
    } else {
      taxes.any_untaxed = true;
      taxes.untaxed_base += cents;
    }
    // Withholding is counted over every billed line, whether or not it bears VAT.
    any_withheld = any_withheld || figures.ConceptBearsWithholding[i];
  }
  taxes.withholding = taxes.withholding_rate != 0 && any_withheld;
  taxes.withheld_cents = taxes.withholding ? figures.WithholdingAmount : 0.0;

  // At rate 0 the taxed and untaxed lines share one rate, so a single output carries both bases.
  if (taxes.any_taxed && taxes.any_untaxed && taxes.vat_rate == 0) {
    taxes.outputs[taxes.output_count++] = {taxes.output_type, 0.0f,
                                           figures.VatBase + taxes.untaxed_base, figures.VatAmount};
  } else {
    if (taxes.any_taxed) {
      taxes.outputs[taxes.output_count++] = {taxes.output_type, taxes.vat_rate, figures.VatBase,
                                             figures.VatAmount};
    }
    if (taxes.any_untaxed) {
      taxes.outputs[taxes.output_count++] = {taxes.output_type, 0.0f, taxes.untaxed_base, 0};
    }
  }
  taxes.vat_shares =
      LineShares(figures, figures.ConceptBearsVat, taxes.vat_rate, figures.VatAmount);
  taxes.withholding_shares = LineShares(figures, figures.ConceptBearsWithholding,
                                        taxes.withholding_rate, figures.WithholdingAmount);
  return taxes;
}

}  // namespace torvane
