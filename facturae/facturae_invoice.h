// The Facturae invoice of one receipt, in either version the installation
// writes: issued by the administering firm (third party) on behalf of the
// owner (seller) to the tenant (buyer). One description serves both; the
// versions differ in data and in a few small branches:
//
//  - 3.0: code page 850 and CR LF (the XML writer's kFacturae30 dialect);
//    the session language as held in LanguageName; the receipt's taxes as
//    the suite always wrote them: one output tax and one withholding for
//    the whole receipt with the concepts' total as their base, and on every
//    line both taxes at the receipt's rates, each line's tax its amount
//    times the rate, rounded only when written (so the lines need not add
//    up to the receipt).
//  - 3.2.2: UTF-8, LF, already in canonical form (kCanonical), with taxes
//    that agree at every level (receipts/receipt_taxes.h), rounded half up
//    by the run (TaxRounding::kHalfUp, base/number_format.h): lines that bear
//    no output tax are marked "not subject" (special taxable event 02);
//    TotalGrossAmount is the sum of the lines; InvoiceTotal = before taxes
//    + outputs - withheld, the receipt's payable total; no amount is
//    "-0.00". Tax numbers of residents are written without the "ES"
//    prefix, as the government's validator expects. LanguageName is "es"
//    for Spanish, "gl" for Galician and "ca" for Catalan and for Aranese
//    Occitan (which has no code in the format's list; Catalan is the other
//    language of the region where it is official), and for any other
//    session language. A receipt with a check address (its billing
//    record's) gets it in LegalLiterals, followed by the text "VERI*FACTU".
//    When a signing key is given, the invoice carries an enveloped
//    XAdES-EPES signature (facturae/invoice_signature.h) and no stylesheet
//    instruction, so that the document's canonical form is its root alone.
//
// The writer serializes the receipt value into one document; where the file
// goes, what it is called and whether it is listed are its caller's
// decisions.
#ifndef TORVANE_FACTURAE_FACTURAE_INVOICE_H_
#define TORVANE_FACTURAE_FACTURAE_INVOICE_H_

#include <string>
#include <string_view>

#include "base/xml_writer.h"
#include "facturae/invoice_parties.h"
#include "platform/clock.h"
#include "platform/signing.h"
#include "receipts/receipt.h"
#include "receipts/receipt_taxes.h"
#include "session/facturae_settings.h"
#include "session/tax_settings.h"

namespace torvane {

class FacturaeInvoiceWriter final : public ReceiptSerializer {
 public:
  // The same for every invoice of a run: the version (k30 or k322), the
  // firm that issues them, the session language and the host of the
  // stylesheet address; `signing_key` signs 3.2.2 invoices (null:
  // unsigned) at the time `clock` tells (REQUIRES: a clock with a key).
  // The firm, the key and the clock outlive the writer.
  FacturaeInvoiceWriter(FacturaeVersion version, const FirmIdentity& firm,
                        std::string_view language, std::string_view stylesheet_host,
                        SigningKey* signing_key = nullptr, Clock* clock = nullptr);

  // Makes the whole document; false when its signature could not be made.
  bool RenderInvoice(const Receipt& receipt, InvoiceDocument* document) override;
  // The same, leaving a signature to document->finish: the key and the
  // signing time are taken now, the key must sign on any thread.
  bool RenderInvoiceDeferring(const Receipt& receipt, InvoiceDocument* document) override;

 private:
  struct TaxTexts;
  bool Render(const Receipt& receipt, InvoiceDocument* document, bool may_defer);
  void WriteParty(const PartyBlock& party);
  void WriteTaxes(std::string_view element, const TaxTexts* taxes, int count);
  void WriteTotalAmount(std::string_view element, const std::string& amount);
  void WriteFileHeader(const Receipt& receipt, const std::string& total);
  void WriteInvoice(const Receipt& receipt, const ReceiptTaxes& taxes, const std::string& total);
  void WriteLine(const Receipt& receipt, const ReceiptTaxes& taxes, size_t concept_index);
  // Amounts and rates as this version writes them.
  std::string AmountText(double cents) const;
  std::string RateText(float rate) const;
  bool consistent() const { return version_ == FacturaeVersion::k322; }

  FacturaeVersion version_;
  const FirmIdentity& firm_;
  std::string language_;  // as LanguageName says it
  std::string stylesheet_href_;
  SigningKey* signing_key_;
  Clock* clock_;
  XmlWriter xml_;  // one for the run, so that its room is made once
};

// The two-letter LanguageName of a session language ("SPA", "CAT", ...).
std::string_view Facturae322LanguageCode(std::string_view session_language);

}  // namespace torvane

#endif  // TORVANE_FACTURAE_FACTURAE_INVOICE_H_
