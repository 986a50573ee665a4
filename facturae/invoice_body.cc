// The invoice of a Facturae file: its header and issue data, the output tax
// and the withholding of the whole receipt, the totals, one line per billed
// concept and the payment instalment with the receipt's period in words.
// Amounts are cents divided by 100; the line taxes are computed per line and
// rounded only when formatted, so they need not add up to the receipt's.
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "base/number_format.h"
#include "base/text_lines.h"
#include "facturae/invoice_sections.h"

namespace torvane {
namespace {

constexpr std::string_view kAmountMask = "z.2";
constexpr std::string_view kUnitPriceMask = "z.6";
constexpr double kCentsTimesPercent = 10000.0;

std::string Amount(double value) { return FormatNumber(value, kAmountMask); }

// "Tax" with its type, rate, base and amount, all already formatted.
template <typename Sink>
void DescribeTax(Sink& sink, std::string_view type_code, std::string_view rate,
                 std::string_view base, std::string_view amount) {
  sink.Start("Tax");
  sink.Text("TaxTypeCode", type_code);
  sink.Text("TaxRate", rate);
  sink.Start("TaxableBase");
  sink.Text("TotalAmount", base);
  sink.End();
  sink.Start("TaxAmount");
  sink.Text("TotalAmount", amount);
  sink.End();
  sink.End();
}

// The receipt's two rates, as numbers and as written.
struct InvoiceRates {
  explicit InvoiceRates(const InvoiceFigures& figures)
      : vat(static_cast<double>(figures.VatRate)),
        withholding(static_cast<double>(figures.AppliedWithholdingRate)),
        vat_text(Amount(vat)),
        withholding_text(Amount(withholding)) {}
  double vat;
  double withholding;
  std::string vat_text;
  std::string withholding_text;
};

// The texts of the invoice's header, issue data, taxes and totals.
struct InvoiceHeadTexts {
  InvoiceHeadTexts(const Receipt& receipt, std::string_view session_language)
      : figures(receipt.figures),
        language(session_language),
        rates(figures),
        total(EuroText(receipt.payable_cents)),
        concept_total(EuroText(figures.ConceptTotal)),
        vat_amount(EuroText(figures.VatAmount)),
        withholding_amount(EuroText(figures.WithholdingAmount)),
        receipt_date(IsoDateText(receipt.issue_date)) {}
  const InvoiceFigures& figures;
  std::string_view language;
  InvoiceRates rates;
  std::string total;
  std::string concept_total;
  std::string vat_amount;
  std::string withholding_amount;
  std::string receipt_date;
};

template <typename Sink>
void DescribeInvoiceHead(Sink& sink, const InvoiceHeadTexts& texts) {
  sink.Start("InvoiceHeader");
  sink.Text("InvoiceNumber", texts.figures.InvoiceNumber);
  sink.Fixed("InvoiceDocumentType", "FC");
  sink.Fixed("InvoiceClass", "OO");
  sink.End();

  sink.Start("InvoiceIssueData");
  sink.Text("IssueDate", texts.receipt_date);
  sink.Fixed("InvoiceCurrencyCode", "EUR");
  sink.Fixed("TaxCurrencyCode", "EUR");
  sink.Text("LanguageName", texts.language);
  sink.End();

  sink.Start("TaxesOutputs");
  DescribeTax(sink, OutputTaxCode(texts.figures), texts.rates.vat_text, texts.concept_total,
              texts.vat_amount);
  sink.End();
  sink.Start("TaxesWithheld");
  DescribeTax(sink, kWithholdingTaxCode, texts.rates.withholding_text, texts.concept_total,
              texts.withholding_amount);
  sink.End();

  sink.Start("InvoiceTotals");
  sink.Text("TotalGrossAmount", texts.concept_total);
  sink.Text("TotalGrossAmountBeforeTaxes", texts.concept_total);
  sink.Text("TotalTaxOutputs", texts.vat_amount);
  sink.Text("TotalTaxesWithheld", texts.withholding_amount);
  sink.Text("InvoiceTotal", texts.total);
  sink.Text("TotalOutstandingAmount", texts.total);
  sink.Text("TotalExecutableAmount", texts.total);
  sink.End();
}

// The texts of one invoice line.
struct InvoiceLineTexts {
  InvoiceLineTexts(std::string_view name, double cents, const InvoiceRates& receipt_rates)
      : description(TrimTrailingBlanks(name)),
        euros(EuroText(cents)),
        unit_price(FormatNumber(cents / kCentsPerEuro, kUnitPriceMask)),
        withholding_amount(Amount(cents / kCentsTimesPercent * receipt_rates.withholding)),
        vat_amount(Amount(cents / kCentsTimesPercent * receipt_rates.vat)),
        rates(receipt_rates) {}
  std::string_view description;
  std::string euros;
  std::string unit_price;
  std::string withholding_amount;
  std::string vat_amount;
  const InvoiceRates& rates;
};

template <typename Sink>
void DescribeInvoiceLine(Sink& sink, const InvoiceLineTexts& texts) {
  sink.Start("InvoiceLine");
  sink.Text("ItemDescription", texts.description);
  sink.Fixed("Quantity", "1.0");
  sink.Text("UnitPriceWithoutTax", texts.unit_price);
  sink.Text("TotalCost", texts.euros);
  sink.Text("GrossAmount", texts.euros);
  sink.Start("TaxesWithheld");
  DescribeTax(sink, kWithholdingTaxCode, texts.rates.withholding_text, texts.euros,
              texts.withholding_amount);
  sink.End();
  sink.Start("TaxesOutputs");
  DescribeTax(sink, kVatTaxCode, texts.rates.vat_text, texts.euros, texts.vat_amount);
  sink.End();
  sink.Text("AdditionalLineItemInformation", texts.description);
  sink.End();
}

// The instalment's elements; its shape is whether it is paid by direct debit.
template <typename Sink>
void DescribeInstallment(Sink& sink, const Receipt& receipt, const InvoiceHeadTexts& texts,
                         std::string_view iban) {
  sink.Text("InstallmentDueDate", texts.receipt_date);
  sink.Text("InstallmentAmount", texts.total);
  sink.Fixed("PaymentMeans", receipt.direct_debit ? "02" : "01");
  sink.Text("PaymentReconciliationReference", texts.figures.PaymentReference);
  if (receipt.direct_debit) {
    sink.Start("AccountToBeDebited");
    sink.Text("IBAN", iban);
    sink.End();
  }
  sink.Text("CollectionAdditionalInformation", receipt.period_text);
}

}  // namespace

void WriteInvoices(XmlWriter& xml, const Receipt& receipt, std::string_view language,
                   InvoiceStencils& stencils) {
  const InvoiceFigures& figures = receipt.figures;
  const InvoiceHeadTexts head(receipt, language);

  xml.StartElement("Invoices");
  xml.StartElement("Invoice");
  WriteThroughStencil(xml, stencils.head, [&](auto& sink) { DescribeInvoiceHead(sink, head); });

  xml.StartElement("Items");
  for (int i = 0; i < kConceptCount; ++i) {
    const double cents = figures.ConceptAmounts[static_cast<size_t>(i)];
    if (cents != 0) {
      const InvoiceLineTexts line(figures.ConceptNames[static_cast<size_t>(i)], cents, head.rates);
      WriteThroughStencil(xml, stencils.line, [&](auto& sink) { DescribeInvoiceLine(sink, line); });
    }
  }
  xml.EndElement();

  xml.StartElement("PaymentDetails");
  xml.StartElement("Installment");
  const std::string_view iban = TrimTrailingBlanks(receipt.tenant_iban);
  WriteThroughStencil(xml, stencils.payment[receipt.direct_debit ? 1 : 0],
                      [&](auto& sink) { DescribeInstallment(sink, receipt, head, iban); });
  // Installment; the rest closes with the document
}

}  // namespace torvane
