// Writes the Facturae file of one receipt in one pass: the declaration, the
// stylesheet instruction (unsigned invoices only), the file header with the firm as third party and
// the batch, the parties, the invoice with its taxes, lines and payment,
// and the signature when the run signs 3.2.2 invoices.
#include "facturae/facturae_invoice.h"

#include <cassert>
#include <cmath>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "base/number_format.h"
#include "base/text_lines.h"
#include "facturae/invoice_signature.h"
#include "facturae/tax_names.h"

namespace torvane {
namespace {

constexpr std::string_view kStylesheetPath = "/XSL/FACTURA.XSL";
constexpr std::string_view kFacturae30Namespace =
    "http://www.facturae.es/Facturae/2007/v3.0/Facturae";
constexpr std::string_view kNotSubject = "02";
constexpr std::string_view kResidentPrefix = "ES";
constexpr size_t kShortestTaxNumber = 3;
constexpr double kPercent = 100.0;
constexpr double kCentsTimesPercent = 10000.0;
constexpr std::string_view kAmountMask = "z.2";
constexpr std::string_view kUnitPriceMask = "z.6";
constexpr std::string_view kRecordsMark = "VERI*FACTU";

// What differs between the versions as data.
struct VersionData {
  XmlDialect dialect;
  std::string_view encoding;
  std::string_view schema_version;
  std::string_view facturae_namespace;
};

VersionData DataOf(FacturaeVersion version) {
  if (version == FacturaeVersion::k322) {
    return {XmlDialect::kCanonical, "UTF-8", "3.2.2", kFacturae322Namespace};
  }
  return {XmlDialect::kFacturae30, "ibm850", "3.0", kFacturae30Namespace};
}

// The tax number without the "ES" of residents.
std::string_view ResidentTaxNumber(std::string_view tax_number) {
  if (tax_number.size() >= kResidentPrefix.size() + kShortestTaxNumber &&
      tax_number.substr(0, kResidentPrefix.size()) == kResidentPrefix) {
    return tax_number.substr(kResidentPrefix.size());
  }
  return tax_number;
}

// The host as it may stand in an instruction: nothing that could end it.
std::string InstructionSafe(std::string_view text) {
  std::string safe;
  for (const char c : text) {
    if (c != '?' && c != '>' && static_cast<unsigned char>(c) >= 0x20) safe.push_back(c);
  }
  return safe;
}

// What follows the invoices in a signed document: the signature element on
// a line of its own, and the end of the document element.
std::string SignedEnding(std::string_view signature) {
  XmlWriter xml(XmlDialect::kCanonical);
  xml.StartElement("fe:Facturae");
  const size_t start = xml.text().size();
  xml.WriteFragment(signature);
  xml.Finish();
  return std::string(xml.text().substr(start));
}

}  // namespace

// One Tax element's texts.
struct FacturaeInvoiceWriter::TaxTexts {
  std::string_view type_code;
  std::string rate;
  std::string base;
  std::string amount;
};

std::string_view Facturae322LanguageCode(std::string_view session_language) {
  if (session_language == "SPA") return "es";
  if (session_language == "GLG") return "gl";
  return "ca";  // Catalan, Aranese Occitan and any other code
}

FacturaeInvoiceWriter::FacturaeInvoiceWriter(FacturaeVersion version, const FirmIdentity& firm,
                                             std::string_view language,
                                             std::string_view stylesheet_host,
                                             SigningKey* signing_key, Clock* clock)
    : version_(version == FacturaeVersion::k322 ? version : FacturaeVersion::k30),
      firm_(firm),
      language_(consistent() ? Facturae322LanguageCode(language) : language),
      stylesheet_href_("http://" + InstructionSafe(stylesheet_host) + std::string(kStylesheetPath)),
      signing_key_(consistent() ? signing_key : nullptr),
      clock_(clock),
      xml_(DataOf(version_).dialect) {
  assert(signing_key_ == nullptr || clock_ != nullptr);
}

std::string FacturaeInvoiceWriter::AmountText(double cents) const {
  // 3.2.2 rounds to whole cents (halves away from zero); 3.0's amounts are
  // whole cents already.
  return EuroText(consistent() ? std::round(cents) : cents);
}

std::string FacturaeInvoiceWriter::RateText(float rate) const {
  if (consistent()) return EuroText(std::round(static_cast<double>(rate) * kPercent));
  return FormatNumber(static_cast<double>(rate), kAmountMask);
}

void FacturaeInvoiceWriter::WriteTotalAmount(std::string_view element, const std::string& amount) {
  xml_.StartElement(element);
  xml_.WriteUtf8Element("TotalAmount", amount);
  xml_.EndElement();
}

void FacturaeInvoiceWriter::WriteTaxes(std::string_view element, const TaxTexts* taxes, int count) {
  xml_.StartElement(element);
  for (int i = 0; i < count; ++i) {
    xml_.StartElement("Tax");
    xml_.WriteUtf8Element("TaxTypeCode", taxes[i].type_code);
    xml_.WriteUtf8Element("TaxRate", taxes[i].rate);
    WriteTotalAmount("TaxableBase", taxes[i].base);
    WriteTotalAmount("TaxAmount", taxes[i].amount);
    xml_.EndElement();
  }
  xml_.EndElement();
}

void FacturaeInvoiceWriter::WriteParty(const PartyBlock& party) {
  const std::string_view person_type = PersonTypeCodeOf(party.tax_number);
  std::string_view tax_identification = party.tax_identification_number;
  if (consistent()) tax_identification = ResidentTaxNumber(tax_identification);
  xml_.StartElement(party.element);
  xml_.StartElement("TaxIdentification");
  xml_.WriteUtf8Element("PersonTypeCode", person_type);
  xml_.WriteUtf8Element("ResidenceTypeCode", "R");
  xml_.WriteElement("TaxIdentificationNumber", tax_identification);
  xml_.EndElement();

  if (person_type == "J") {
    xml_.StartElement("LegalEntity");
    xml_.WriteElement("CorporateName", party.corporate_name);
    if (party.has_trade_name) xml_.WriteElement("TradeName", party.trade_name);
  } else {
    const PersonName name = SplitPersonName(party.individual_name);
    xml_.StartElement("Individual");
    xml_.WriteElement("Name", name.given_name);
    xml_.WriteElement("FirstSurname", name.first_surname);
    xml_.WriteElement("SecondSurname", name.second_surname);
  }
  const PostCodeAndTown place = SplitPostCodeAndTown(party.post_code_town);
  xml_.StartElement("AddressInSpain");
  xml_.WriteElement("Address", party.address);
  xml_.WriteElement("PostCode", place.post_code);
  xml_.WriteElement("Town", place.town);
  xml_.WriteElement("Province", party.province);
  xml_.WriteUtf8Element("CountryCode", "ESP");
  xml_.EndElement();
  if (party.contact_details) {
    // Empty either way; 3.0 has always written it as a start and an end line.
    if (consistent()) {
      xml_.WriteUtf8Element("ContactDetails", "");
    } else {
      xml_.StartElement("ContactDetails");
      xml_.EndElement();
    }
  }
  xml_.EndElement();  // LegalEntity or Individual
  xml_.EndElement();  // the party
}

void FacturaeInvoiceWriter::WriteFileHeader(const Receipt& receipt, const std::string& total) {
  xml_.StartElement("FileHeader");
  xml_.WriteUtf8Element("SchemaVersion", DataOf(version_).schema_version);
  xml_.WriteUtf8Element("Modality", "I");
  xml_.WriteUtf8Element("InvoiceIssuerType", "TE");
  WriteParty(FirmPartyBlock(firm_));
  xml_.StartElement("Batch");
  xml_.WriteElement("BatchIdentifier", std::string(TrimTrailingBlanks(receipt.owner_tax_number)) +
                                           receipt.figures.InvoiceNumber);
  xml_.WriteUtf8Element("InvoicesCount", "1");
  WriteTotalAmount("TotalInvoicesAmount", total);
  WriteTotalAmount("TotalOutstandingAmount", total);
  WriteTotalAmount("TotalExecutableAmount", total);
  xml_.WriteUtf8Element("InvoiceCurrencyCode", "EUR");
  xml_.EndElement();  // Batch
  xml_.EndElement();  // FileHeader
}

void FacturaeInvoiceWriter::WriteLine(const Receipt& receipt, const ReceiptTaxes& taxes, size_t i) {
  const InvoiceFigures& figures = receipt.figures;
  const double cents = figures.ConceptAmounts[i];
  const std::string amount = AmountText(cents);
  const std::string_view description = TrimTrailingBlanks(figures.ConceptNames[i]);
  const bool bears_vat = figures.ConceptBearsVat[i];
  xml_.StartElement("InvoiceLine");
  xml_.WriteElement("ItemDescription", description);
  xml_.WriteUtf8Element("Quantity", "1.0");
  xml_.WriteUtf8Element(
      "UnitPriceWithoutTax",
      consistent() ? amount : FormatNumber(cents / kCentsPerEuro, kUnitPriceMask));
  xml_.WriteUtf8Element("TotalCost", amount);
  xml_.WriteUtf8Element("GrossAmount", amount);
  if (consistent()) {
    if (taxes.withholding && figures.ConceptBearsWithholding[i]) {
      const TaxTexts withheld{kWithholdingTaxCode, RateText(taxes.withholding_rate), amount,
                              AmountText(taxes.withholding_shares[i])};
      WriteTaxes("TaxesWithheld", &withheld, 1);
    }
    const TaxTexts output{taxes.output_type, RateText(bears_vat ? taxes.vat_rate : 0.0f), amount,
                          AmountText(bears_vat ? taxes.vat_shares[i] : 0.0)};
    WriteTaxes("TaxesOutputs", &output, 1);
  } else {
    // Both taxes at the receipt's rates, rounded only as they are written.
    const TaxTexts withheld{kWithholdingTaxCode, RateText(figures.AppliedWithholdingRate), amount,
                            FormatNumber(cents / kCentsTimesPercent *
                                             static_cast<double>(figures.AppliedWithholdingRate),
                                         kAmountMask)};
    WriteTaxes("TaxesWithheld", &withheld, 1);
    const TaxTexts output{
        kVatTaxCode, RateText(figures.VatRate), amount,
        FormatNumber(cents / kCentsTimesPercent * static_cast<double>(figures.VatRate),
                     kAmountMask)};
    WriteTaxes("TaxesOutputs", &output, 1);
  }
  xml_.WriteElement("AdditionalLineItemInformation", description);
  if (consistent() && !bears_vat) {
    xml_.StartElement("SpecialTaxableEvent");
    xml_.WriteUtf8Element("SpecialTaxableEventCode", kNotSubject);
    xml_.WriteUtf8Element(
        "SpecialTaxableEventReason",
        "No sujeto a " + std::string(taxes.output_type == kIgicTaxCode ? "IGIC" : "IVA"));
    xml_.EndElement();
  }
  xml_.EndElement();  // InvoiceLine
}

void FacturaeInvoiceWriter::WriteInvoice(const Receipt& receipt, const ReceiptTaxes& taxes,
                                         const std::string& total) {
  const InvoiceFigures& figures = receipt.figures;
  const std::string concept_total = AmountText(figures.ConceptTotal);
  const std::string receipt_date = IsoDateText(receipt.issue_date);

  xml_.StartElement("Invoices");
  xml_.StartElement("Invoice");
  xml_.StartElement("InvoiceHeader");
  xml_.WriteElement("InvoiceNumber", figures.InvoiceNumber);
  xml_.WriteUtf8Element("InvoiceDocumentType", "FC");
  xml_.WriteUtf8Element("InvoiceClass", "OO");
  xml_.EndElement();

  xml_.StartElement("InvoiceIssueData");
  xml_.WriteUtf8Element("IssueDate", receipt_date);
  xml_.WriteUtf8Element("InvoiceCurrencyCode", "EUR");
  xml_.WriteUtf8Element("TaxCurrencyCode", "EUR");
  xml_.WriteElement("LanguageName", language_);
  xml_.EndElement();

  double withheld_cents = figures.WithholdingAmount;
  if (consistent()) {
    TaxTexts outputs[2];
    for (int i = 0; i < taxes.output_count; ++i) {
      const TaxEntry& tax = taxes.outputs[static_cast<size_t>(i)];
      outputs[i] = {tax.type_code, RateText(tax.rate), AmountText(tax.base_cents),
                    AmountText(tax.amount_cents)};
    }
    WriteTaxes("TaxesOutputs", outputs, taxes.output_count);
    withheld_cents = taxes.withheld_cents;
    if (taxes.withholding) {
      const TaxTexts withheld{kWithholdingTaxCode, RateText(taxes.withholding_rate),
                              AmountText(figures.WithholdingBase), AmountText(withheld_cents)};
      WriteTaxes("TaxesWithheld", &withheld, 1);
    }
  } else {
    const TaxTexts output{OutputTaxCode(figures), RateText(figures.VatRate), concept_total,
                          AmountText(figures.VatAmount)};
    WriteTaxes("TaxesOutputs", &output, 1);
    const TaxTexts withheld{kWithholdingTaxCode, RateText(figures.AppliedWithholdingRate),
                            concept_total, AmountText(figures.WithholdingAmount)};
    WriteTaxes("TaxesWithheld", &withheld, 1);
  }

  xml_.StartElement("InvoiceTotals");
  xml_.WriteUtf8Element("TotalGrossAmount", concept_total);
  xml_.WriteUtf8Element("TotalGrossAmountBeforeTaxes", concept_total);
  xml_.WriteUtf8Element("TotalTaxOutputs", AmountText(figures.VatAmount));
  xml_.WriteUtf8Element("TotalTaxesWithheld", AmountText(withheld_cents));
  xml_.WriteUtf8Element("InvoiceTotal", total);
  xml_.WriteUtf8Element("TotalOutstandingAmount", total);
  xml_.WriteUtf8Element("TotalExecutableAmount", total);
  xml_.EndElement();

  xml_.StartElement("Items");
  for (size_t i = 0; i < figures.ConceptAmounts.size(); ++i) {
    if (figures.ConceptAmounts[i] != 0) WriteLine(receipt, taxes, i);
  }
  xml_.EndElement();  // Items

  xml_.StartElement("PaymentDetails");
  xml_.StartElement("Installment");
  xml_.WriteUtf8Element("InstallmentDueDate", receipt_date);
  xml_.WriteUtf8Element("InstallmentAmount", total);
  xml_.WriteUtf8Element("PaymentMeans", receipt.direct_debit ? "02" : "01");
  xml_.WriteElement("PaymentReconciliationReference", figures.PaymentReference);
  if (receipt.direct_debit) {
    xml_.StartElement("AccountToBeDebited");
    xml_.WriteElement("IBAN", TrimTrailingBlanks(receipt.tenant_iban));
    xml_.EndElement();
  }
  xml_.WriteElement("CollectionAdditionalInformation", receipt.period_text);
  xml_.EndElement();  // Installment
  xml_.EndElement();  // PaymentDetails
  if (consistent() && !receipt.check_address.empty()) {
    // The billing record's check address and the words the rules want beside
    // its QR code, as legal texts: the format keeps that element open for
    // texts the law adds.
    xml_.StartElement("LegalLiterals");
    xml_.WriteUtf8Element("LegalReference", receipt.check_address);
    xml_.WriteUtf8Element("LegalReference", kRecordsMark);
    xml_.EndElement();
  }
  xml_.EndElement();  // Invoice
  xml_.EndElement();  // Invoices
}

bool FacturaeInvoiceWriter::RenderInvoice(const Receipt& receipt, InvoiceDocument* document) {
  return Render(receipt, document, false);
}

bool FacturaeInvoiceWriter::RenderInvoiceDeferring(const Receipt& receipt,
                                                   InvoiceDocument* document) {
  return Render(receipt, document, true);
}

bool FacturaeInvoiceWriter::Render(const Receipt& receipt, InvoiceDocument* document,
                                   bool may_defer) {
  document->finish = nullptr;
  const VersionData data = DataOf(version_);
  XmlWriter& xml = xml_;
  xml.Clear();
  xml.AddAttribute("version", "1.0");
  xml.AddAttribute("encoding", data.encoding);
  xml.WriteInstruction("xml");
  // What a canonicalizer keeps of the document starts after the
  // declaration's line.
  const size_t canonical_start = xml.text().size() + 1;
  // A signed invoice has no stylesheet instruction: its canonical form is
  // then its root element alone, so that verifiers that digest the root and
  // those that digest the whole document agree. Its page comes from kavview.
  if (signing_key_ == nullptr) {
    xml.AddAttribute("type", "text/xsl");
    xml.AddAttribute("href", stylesheet_href_);
    xml.WriteInstruction("xml-stylesheet");
  }
  xml.AddAttribute("xmlns:ds", kSignatureNamespace);
  xml.AddAttribute("xmlns:fe", data.facturae_namespace);
  xml.StartElement("fe:Facturae");

  const std::string total = AmountText(receipt.payable_cents);
  WriteFileHeader(receipt, total);
  xml.StartElement("Parties");
  WriteParty(OwnerPartyBlock(receipt));
  WriteParty(TenantPartyBlock(receipt));
  xml.EndElement();  // Parties
  WriteInvoice(receipt, ComputeReceiptTaxes(receipt.figures), total);

  if (signing_key_ == nullptr) {
    xml.Finish();
    xml.TakeText(&document->bytes);
    return true;
  }
  // The enveloped reference digests the document without the signature
  // element: the text before it, the line it stands on, and the end tag
  // after it (the canonical form ends with the document element).
  std::string unsigned_document(xml.text().substr(canonical_start));
  std::string ending = SignedEnding("");
  ending.pop_back();
  unsigned_document.append(ending);
  xml.TakeText(&document->bytes);
  // The signature, the costly part, is made here or by whoever files the
  // document; the signing time is the moment the invoice was made.
  auto finish = [key = signing_key_, unsigned_document = std::move(unsigned_document),
                 id = receipt.figures.InvoiceNumber,
                 signing_time = UtcTimestampText(clock_->UtcSeconds())](std::string* bytes) {
    std::string signature;
    if (!BuildInvoiceSignature(*key, SignatureInput{unsigned_document, id, signing_time},
                               &signature)) {
      return false;
    }
    bytes->append(SignedEnding(signature));
    return true;
  };
  if (!may_defer) return finish(&document->bytes);
  document->finish = std::move(finish);
  return true;
}

}  // namespace torvane
