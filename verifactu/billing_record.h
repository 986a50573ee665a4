// The billing record ("registro de facturación de alta") of one issued
// invoice, as the tax agency's VERI*FACTU rules describe it, made from the
// receipt value the invoice was written from.
//
// The issuer is the owner (the supplier); the administering firm issues on
// the owner's behalf as a third party ("EmitidaPorTerceroODestinatario" T,
// with its "Tercero" block); the tenant is the recipient. The tax breakdown
// has one detail per kind of line, all under the general regime (key 01),
// tax 01 (VAT) or 03 (IGIC, for a class named "IGIC"):
//  1. lines that bear the tax at a rate above 0: a taxed operation (S1) with
//     the rate, the receipt's tax base and its tax;
//  2. lines that bear the tax at rate 0: exempt (E1, the renting of
//     dwellings is exempt by the VAT law's article 20 and the IGIC law's
//     article 10), base only;
//  3. lines that bear no tax (deposits, amounts passed on): not subject
//     (N1), amount only.
// CuotaTotal is the tax; ImporteTotal is the bases plus the tax, without the
// withholding (which Facturae's InvoiceTotal subtracts). An invoice whose
// tenant has a tax number is an "F1" with the tenant in "Destinatarios"; one
// without is an "F2" marked as an invoice without the recipient's
// identification ("FacturaSinIdentifDestinatarioArt61d" S).
//
// The record's XML is one line of UTF-8 (no line break, no TAB: control
// bytes of the tables are left out), elements in the "sf:" namespace of the
// agency's SuministroInformacion schema; the request file declares it.
#ifndef TORVANE_VERIFACTU_BILLING_RECORD_H_
#define TORVANE_VERIFACTU_BILLING_RECORD_H_

#include <string>
#include <string_view>

#include "receipts/receipt.h"
#include "session/tax_settings.h"
#include "session/verifactu_settings.h"

namespace torvane {

// What the records say of the billing system that made them, and of the
// firm that issues every invoice for its owner.
struct BillingSystem {
  std::string producer_name;        // UTF-8, at most 120 characters
  std::string producer_tax_number;  // nine characters
  std::string installation_number;  // UTF-8, at most 100 characters
  std::string firm_name;            // UTF-8: the registered name, else the trade name
  std::string firm_tax_number;      // without "ES"
};

// The billing system of this installation: the settings' producer and
// installation, or else the firm's name and tax number; and the firm.
BillingSystem BillingSystemOf(const VerifactuSettings& settings, const FirmIdentity& firm);

// Why records of this installation could not be valid, or empty: the firm
// (the third party of every record) and the producer need nine-character
// Spanish tax numbers.
std::string BillingSystemProblem(const VerifactuSettings& settings, const FirmIdentity& firm);

// What a new record is chained to.
struct ChainLink {
  bool first = true;  // the first record of the issuer's chain
  std::string issuer_tax_number;
  std::string invoice_number;
  std::string issue_date;
  std::string fingerprint;
};

// Why an invoice gets no record of its own; kNone: it is chained.
struct RecordRefusal {
  enum class Kind {
    kNone,
    kSame,            // the chain holds it with the same content: nothing more
    kConflict,        // the chain holds it with other content
    kNumberRecorded,  // the chain holds its number under another date (detail)
    kNotIssued,       // its date or the clock makes no valid record (detail: why)
    kNotRecorded,     // the chain cannot take it (detail: why)
  };
  Kind kind = Kind::kNone;
  std::string detail;

  bool operator==(const RecordRefusal&) const = default;
};

struct BillingRecord {
  std::string issuer_tax_number;  // the owner's, without "ES"
  std::string issuer_name;        // UTF-8
  std::string invoice_number;     // NumSerieFactura
  std::string issue_date;         // dd-mm-yyyy
  std::string invoice_type;       // "F1" or "F2"
  std::string tax_total;          // CuotaTotal
  std::string grand_total;        // ImporteTotal
  // The record's elements from IDVersion to ImporteTotal: everything that
  // comes from the invoice, nothing of the chain.
  std::string content_xml;
  // What the run judged when it prepared the record, for when the invoice's
  // outcome is known (the files are written behind the walk): the digest of
  // content_xml and why it gets no record.
  std::string content_digest;
  RecordRefusal refusal;

  bool operator==(const BillingRecord&) const = default;
};

// Whether the owner's records are kept: a valid nine-character tax number
// of an entity (its first character a letter of the entities' list), or of
// an individual named in the settings.
bool IssuerInScope(std::string_view issuer_tax_number, const VerifactuSettings& settings);

// The record of the invoice of `receipt` (numbered, as it was written),
// issued by the system's firm.
BillingRecord MakeBillingRecord(const Receipt& receipt, const BillingSystem& system);

// The whole "sf:RegistroAlta" element of `record` chained to `link`,
// generated at `generated_at` ("2027-01-01T10:00:00+01:00"); *fingerprint
// receives its Huella.
std::string RegistroAltaXml(const BillingRecord& record, const ChainLink& link,
                            const BillingSystem& system, std::string_view generated_at,
                            std::string* fingerprint);

// What the XML of a record chained with `fingerprint` ends with (its Huella
// and the record's end tag), and what it holds of its link to the record
// before (PrimerRegistro, or the previous Huella and the end of its block):
// how a stored record's XML is told to agree with its fields.
std::string RecordXmlEnding(std::string_view fingerprint);
std::string RecordXmlLink(std::string_view previous_fingerprint);

// An annulment record ("registro de facturación de anulación") of an
// invoice the issuer's chain holds: it names the invoice as its record
// does and tells the billing system as that record tells it.
struct Annulment {
  std::string issuer_tax_number;  // as recorded
  std::string invoice_number;     // as recorded
  std::string issue_date;         // dd-mm-yyyy
  std::string system_xml;         // the "sf:SistemaInformatico" element of the invoice's record
};

// The whole "sf:RegistroAnulacion" element of `annulment` chained to `link`
// (never the first: the invoice's record comes before), generated at
// `generated_at`; *fingerprint receives its Huella.
std::string RegistroAnulacionXml(const Annulment& annulment, const ChainLink& link,
                                 std::string_view generated_at, std::string* fingerprint);

// What the XML of an annulment record chained with `fingerprint` ends with.
std::string AnnulmentXmlEnding(std::string_view fingerprint);

// The first element `name` of a record's XML, start and end tags included;
// empty when there is none.
std::string_view ElementOf(std::string_view xml, std::string_view name);
// The text of that element with its entities (&amp; &lt; &gt; &quot;
// &apos;) read back.
std::string ElementText(std::string_view xml, std::string_view name);

// The tax agency's check address of the invoice, shown as its QR code.
std::string CheckAddress(const BillingRecord& record, VerifactuEnvironment environment);

// The text with every byte other than A-Z a-z 0-9 - _ . ~ as %XX.
std::string UrlEncoded(std::string_view text);

}  // namespace torvane

#endif  // TORVANE_VERIFACTU_BILLING_RECORD_H_
