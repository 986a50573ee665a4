/*
 * Turns receipts into the XML of the billing records sent to the tax agency, and builds the pieces
 * needed to find and check those records later. BillingSystemOf derives, per firm, the names and
 * numbers of the issuing system. MakeBillingRecord keeps a receipt's summary fields and the
 * record's inner XML, which RegistroAltaXml later wraps with the chaining to the previous record,
 * the system block and the fingerprint it computes; RegistroAnulacionXml does the same for
 * annulments. ElementOf and ElementText read stored XML back, the Ending and Link functions give
 * the exact closing bytes those writers produce, and CheckAddress builds the validation address.
 */
#include "verifactu/billing_record.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "base/number_format.h"
#include "base/stored_name.h"
#include "base/text_lines.h"
#include "base/xml_writer.h"
#include "platform/cp850.h"
#include "platform/signing.h"
#include "receipts/receipt_taxes.h"
#include "verifactu/record_fingerprint.h"

namespace torvane {
namespace {

constexpr std::string_view kRecordVersion = "1.0";
constexpr std::string_view kSystemName = "TORVANE1";
constexpr std::string_view kSystemId = "T1";
constexpr std::string_view kSystemVersion = "1.0";
constexpr std::string_view kGeneralRegime = "01";
constexpr std::string_view kSha256 = "01";
// Issuers whose tax number starts with one of these letters are in scope without being listed; see
// IssuerInScope.
constexpr std::string_view kEntityFirstCharacters = "ABCDEFGHJNPQRSUVW";
constexpr size_t kNifLength = 9;
constexpr size_t kLongestName = 120;
constexpr size_t kLongestOtherId = 20;
constexpr double kPercent = 100.0;

constexpr std::string_view kTestAddress = "https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR";
constexpr std::string_view kProductionAddress =
    "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR";

bool IsAlphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Only length and characters are checked: nine ASCII letters or digits, with no check-character
// test.
bool IsNif(std::string_view number) {
  if (number.size() != kNifLength) return false;
  for (const char c : number) {
    if (!IsAlphanumeric(c)) return false;
  }
  return true;
}

// Code page 850 text in UTF-8, control bytes left out, cut to `limit`
// characters; the writer escapes it.
std::string Utf8Text(std::string_view cp850, size_t limit) {
  // The cut is made on code page 850 bytes, one per character, before conversion, so limit counts
  // characters, not UTF-8 bytes. Example: "A", TAB, "ñB" with limit 2 drops the TAB and gives
  // "Añ".
  std::string cut;
  for (const char c : cp850) {
    if (cut.size() == limit) break;
    if (static_cast<unsigned char>(c) >= 0x20) cut.push_back(c);
  }
  return Cp850ToUtf8(cut);
}

void WriteParty(XmlWriter& xml, std::string_view element, std::string_view name_utf8,
                std::string_view tax_number) {
  xml.StartElement(element);
  xml.WriteUtf8Element("sf:NombreRazon", name_utf8);
  xml.WriteUtf8Element("sf:NIF", tax_number);
  xml.EndElement();
}

// The rate is scaled by 100 and formatted by EuroText in the same way as the amounts written
// below.
std::string RateText(float rate) { return EuroText(static_cast<double>(rate) * kPercent); }

std::string DateText(const CalendarDate& date) {
  char text[16];
  // Each field is reduced modulo its width, so the text never outgrows the buffer. Day 5 and month
  // 3 give "05-03-" followed by four year digits.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.day % 100, date.month % 100,
                date.year % 10000);
  return text;
}

void WriteTenant(XmlWriter& xml, const Receipt& receipt, std::string_view tax_number) {
  // The tenant's number as kept, trimmed; it is used only when tax_number is not a Spanish one.
  const std::string stored(TrimBlanks(receipt.tenant_tax_number));
  xml.StartElement("sf:Destinatarios");
  xml.StartElement("sf:IDDestinatario");
  xml.WriteUtf8Element("sf:NombreRazon",
                       Utf8Text(ReadingOrderName(receipt.tenant_name), kLongestName));
  if (IsNif(tax_number)) {
    xml.WriteUtf8Element("sf:NIF", tax_number);
  } else {
    // Not a Spanish tax number: another document, as stored.
    xml.StartElement("sf:IDOtro");
    xml.WriteUtf8Element("sf:IDType", "06");
    xml.WriteUtf8Element("sf:ID", Utf8Text(stored, kLongestOtherId));
    xml.EndElement();
  }
  xml.EndElement();
  xml.EndElement();
}

struct Detail {
  std::string_view qualification;  // S1 or N1, or empty when exempt
  std::string_view exemption;      // E1, or empty
  bool with_rate = false;
  double base_cents = 0;
  double tax_cents = 0;
};

void WriteDetail(XmlWriter& xml, std::string_view tax, float rate, const Detail& detail) {
  xml.StartElement("sf:DetalleDesglose");
  xml.WriteUtf8Element("sf:Impuesto", tax);
  xml.WriteUtf8Element("sf:ClaveRegimen", kGeneralRegime);
  // An exemption replaces the qualification; only one of the two is ever written.
  if (!detail.exemption.empty()) {
    xml.WriteUtf8Element("sf:OperacionExenta", detail.exemption);
  } else {
    xml.WriteUtf8Element("sf:CalificacionOperacion", detail.qualification);
  }
  // Rate and tax amount are written only for a detail with_rate; exempt and N1 details carry just
  // the base.
  if (detail.with_rate) xml.WriteUtf8Element("sf:TipoImpositivo", RateText(rate));
  xml.WriteUtf8Element("sf:BaseImponibleOimporteNoSujeto", EuroText(detail.base_cents));
  if (detail.with_rate) xml.WriteUtf8Element("sf:CuotaRepercutida", EuroText(detail.tax_cents));
  xml.EndElement();
}

void WriteBreakdown(XmlWriter& xml, const InvoiceFigures& figures) {
  const ReceiptTaxes taxes = ComputeReceiptTaxes(figures);
  const std::string_view tax = taxes.output_type;
  xml.StartElement("sf:Desglose");
  // There are three cases. A taxed part with a non-zero rate gives one S1 detail with rate and
  // tax, and a taxed part at rate zero gives one E1 detail. An untaxed part, or no taxed part at
  // all, adds an N1 detail with the untaxed base. Desglose therefore always holds one or two
  // details.
  if (taxes.any_taxed && figures.VatRate != 0) {
    WriteDetail(xml, tax, figures.VatRate,
                Detail{"S1", "", true, figures.VatBase, figures.VatAmount});
  } else if (taxes.any_taxed) {
    WriteDetail(xml, tax, 0, Detail{"", "E1", false, figures.VatBase, 0});
  }
  if (taxes.any_untaxed || !taxes.any_taxed) {
    WriteDetail(xml, tax, 0, Detail{"N1", "", false, taxes.untaxed_base, 0});
  }
  xml.EndElement();
}

}  // namespace

BillingSystem BillingSystemOf(const VerifactuSettings& settings, const FirmIdentity& firm) {
  // The registered name is preferred; the trade name is used only when the registered one is
  // blank.
  const std::string_view registered = TrimBlanks(firm.Field(kFirmRegisteredName));
  const std::string firm_name(registered.empty() ? TrimBlanks(firm.Field(kFirmTradeName))
                                                 : registered);
  const std::string firm_tax_number = SpanishTaxNumber(firm.Field(kFirmTaxNumber));
  BillingSystem system;
  system.firm_name = Utf8Text(firm_name, kLongestName);
  system.firm_tax_number = firm_tax_number;
  // Producer name, producer number and installation number each fall back to the firm's own when
  // the setting is empty. The names and the installation number are cut to length; the producer
  // number is used as given.
  system.producer_name =
      Utf8Text(settings.producer_name.empty() ? firm_name : settings.producer_name, kLongestName);
  system.producer_tax_number =
      settings.producer_tax_number.empty() ? firm_tax_number : settings.producer_tax_number;
  system.installation_number = Utf8Text(
      settings.installation_number.empty() ? firm_tax_number : settings.installation_number, 100);
  return system;
}

std::string BillingSystemProblem(const VerifactuSettings& settings, const FirmIdentity& firm) {
  // Returns an empty string when both checks pass; otherwise the first problem found.
  if (!IsNif(SpanishTaxNumber(firm.Field(kFirmTaxNumber)))) {
    return "the firm's tax number (Empresa 7) is not a Spanish one";
  }
  if (!settings.producer_tax_number.empty() && !IsNif(settings.producer_tax_number)) {
    return "ProductorNIF is not a Spanish tax number";
  }
  return {};
}

bool IssuerInScope(std::string_view issuer_tax_number, const VerifactuSettings& settings) {
  if (!IsNif(issuer_tax_number)) return false;
  // A listed issuer is matched by its exact text in settings.individuals.
  if (kEntityFirstCharacters.find(issuer_tax_number[0]) != std::string_view::npos) return true;
  return settings.individuals.count(std::string(issuer_tax_number)) > 0;
}

BillingRecord MakeBillingRecord(const Receipt& receipt, const BillingSystem& system) {
  const InvoiceFigures& figures = receipt.figures;
  BillingRecord record;
  // invoice_number keeps its trimmed code page 850 text. The XML gets it converted and cut to 60
  // characters, and CheckAddress converts it itself.
  record.issuer_tax_number = SpanishTaxNumber(receipt.owner_tax_number);
  record.issuer_name = Utf8Text(ReadingOrderName(receipt.owner_name), kLongestName);
  record.invoice_number = std::string(TrimBlanks(figures.InvoiceNumber));
  record.issue_date = DateText(receipt.issue_date);
  const std::string tenant_tax_number = SpanishTaxNumber(receipt.tenant_tax_number);
  // When SpanishTaxNumber gives nothing for the tenant, the invoice is F2, with the no-recipient
  // mark and no Destinatarios; otherwise it is F1, with the tenant block.
  record.invoice_type = tenant_tax_number.empty() ? "F2" : "F1";
  record.tax_total = EuroText(figures.VatAmount);
  // The grand total is ConceptTotal plus VatAmount, formatted like the tax total.
  record.grand_total = EuroText(figures.ConceptTotal + figures.VatAmount);

  // content_xml holds no RegistroAlta wrapper, chaining or fingerprint, so it can be built before
  // the record's place in the chain is known.
  XmlWriter xml(XmlDialect::kCompact);
  xml.WriteUtf8Element("sf:IDVersion", kRecordVersion);
  xml.StartElement("sf:IDFactura");
  xml.WriteUtf8Element("sf:IDEmisorFactura", record.issuer_tax_number);
  xml.WriteUtf8Element("sf:NumSerieFactura", Utf8Text(record.invoice_number, 60));
  xml.WriteUtf8Element("sf:FechaExpedicionFactura", record.issue_date);
  xml.EndElement();
  xml.WriteUtf8Element("sf:NombreRazonEmisor", record.issuer_name);
  xml.WriteUtf8Element("sf:TipoFactura", record.invoice_type);
  const std::string_view period = TrimBlanks(receipt.period_text);
  // The description is the fixed word, followed by the receipt's period when there is one, cut to
  // 500 characters.
  xml.WriteUtf8Element("sf:DescripcionOperacion",
                       Utf8Text(period.empty() ? std::string("Arrendamiento")
                                               : "Arrendamiento. " + std::string(period),
                                500));
  if (tenant_tax_number.empty())
    xml.WriteUtf8Element("sf:FacturaSinIdentifDestinatarioArt61d", "S");
  xml.WriteUtf8Element("sf:EmitidaPorTerceroODestinatario", "T");
  WriteParty(xml, "sf:Tercero", system.firm_name, system.firm_tax_number);
  if (!tenant_tax_number.empty()) WriteTenant(xml, receipt, tenant_tax_number);
  WriteBreakdown(xml, figures);
  xml.WriteUtf8Element("sf:CuotaTotal", record.tax_total);
  xml.WriteUtf8Element("sf:ImporteTotal", record.grand_total);
  xml.TakeText(&record.content_xml);
  return record;
}

// The fingerprint is computed first, from the record's own fields, the previous fingerprint (empty
// for the first record) and generated_at. It is both returned through *fingerprint and written as
// the last Huella.
std::string RegistroAltaXml(const BillingRecord& record, const ChainLink& link,
                            const BillingSystem& system, std::string_view generated_at,
                            std::string* fingerprint) {
  *fingerprint = AltaFingerprint(
      {record.issuer_tax_number, record.invoice_number, record.issue_date, record.invoice_type,
       record.tax_total, record.grand_total, link.first ? "" : link.fingerprint, generated_at});
  XmlWriter xml(XmlDialect::kCompact);
  xml.StartElement("sf:RegistroAlta");
  xml.WriteFragment(record.content_xml);
  xml.StartElement("sf:Encadenamiento");
  // A first record carries PrimerRegistro instead of a RegistroAnterior block.
  if (link.first) {
    xml.WriteUtf8Element("sf:PrimerRegistro", "S");
  } else {
    xml.StartElement("sf:RegistroAnterior");
    xml.WriteUtf8Element("sf:IDEmisorFactura", link.issuer_tax_number);
    xml.WriteUtf8Element("sf:NumSerieFactura", Utf8Text(link.invoice_number, 60));
    xml.WriteUtf8Element("sf:FechaExpedicionFactura", link.issue_date);
    xml.WriteUtf8Element("sf:Huella", link.fingerprint);
    xml.EndElement();
  }
  xml.EndElement();
  xml.StartElement("sf:SistemaInformatico");
  xml.WriteUtf8Element("sf:NombreRazon", system.producer_name);
  xml.WriteUtf8Element("sf:NIF", system.producer_tax_number);
  xml.WriteUtf8Element("sf:NombreSistemaInformatico", kSystemName);
  xml.WriteUtf8Element("sf:IdSistemaInformatico", kSystemId);
  xml.WriteUtf8Element("sf:Version", kSystemVersion);
  xml.WriteUtf8Element("sf:NumeroInstalacion", system.installation_number);
  // Records are only ever sent, never kept locally instead; one installation
  // issues for many owners.
  xml.WriteUtf8Element("sf:TipoUsoPosibleSoloVerifactu", "S");
  xml.WriteUtf8Element("sf:TipoUsoPosibleMultiOT", "S");
  xml.WriteUtf8Element("sf:IndicadorMultiplesOT", "S");
  xml.EndElement();
  // The same generated_at text went into the fingerprint above, so the written time and the
  // fingerprint agree.
  xml.WriteUtf8Element("sf:FechaHoraHusoGenRegistro", generated_at);
  xml.WriteUtf8Element("sf:TipoHuella", kSha256);
  xml.WriteUtf8Element("sf:Huella", *fingerprint);
  xml.EndElement();
  std::string element;
  xml.TakeText(&element);
  return element;
}

namespace {

// The bytes of `element` (with `text`) and of the end tag of the element
// `parent` it closes.
std::string ClosingElement(std::string_view parent, std::string_view element,
                           std::string_view text) {
  // The parent is opened only so that the writer closes it. Text before start, which is the
  // parent's start tag, is cut off, leaving the element followed by the parent's end tag.
  XmlWriter xml(XmlDialect::kCompact);
  xml.StartElement(parent);
  const size_t start = xml.text().size();
  xml.WriteUtf8Element(element, text);
  xml.EndElement();
  return std::string(xml.text().substr(start));
}

}  // namespace

// Makes the same writer calls that end RegistroAnulacionXml, so the result is the exact byte
// ending of such an element with that fingerprint.
std::string AnnulmentXmlEnding(std::string_view fingerprint) {
  return ClosingElement("sf:RegistroAnulacion", "sf:Huella", fingerprint);
}

std::string RegistroAnulacionXml(const Annulment& annulment, const ChainLink& link,
                                 std::string_view generated_at, std::string* fingerprint) {
  *fingerprint = AnulacionFingerprint({annulment.issuer_tax_number, annulment.invoice_number,
                                       annulment.issue_date, link.fingerprint, generated_at});
  XmlWriter xml(XmlDialect::kCompact);
  xml.StartElement("sf:RegistroAnulacion");
  xml.WriteUtf8Element("sf:IDVersion", kRecordVersion);
  xml.StartElement("sf:IDFactura");
  xml.WriteUtf8Element("sf:IDEmisorFacturaAnulada", annulment.issuer_tax_number);
  xml.WriteUtf8Element("sf:NumSerieFacturaAnulada", Utf8Text(annulment.invoice_number, 60));
  xml.WriteUtf8Element("sf:FechaExpedicionFacturaAnulada", annulment.issue_date);
  xml.EndElement();
  // An annulment always links to a previous record; there is no first-record form here.
  xml.StartElement("sf:Encadenamiento");
  xml.StartElement("sf:RegistroAnterior");
  xml.WriteUtf8Element("sf:IDEmisorFactura", link.issuer_tax_number);
  xml.WriteUtf8Element("sf:NumSerieFactura", Utf8Text(link.invoice_number, 60));
  xml.WriteUtf8Element("sf:FechaExpedicionFactura", link.issue_date);
  xml.WriteUtf8Element("sf:Huella", link.fingerprint);
  xml.EndElement();
  xml.EndElement();
  // system_xml goes in as stored bytes, unchanged.
  xml.WriteFragment(annulment.system_xml);
  xml.WriteUtf8Element("sf:FechaHoraHusoGenRegistro", generated_at);
  xml.WriteUtf8Element("sf:TipoHuella", kSha256);
  xml.WriteUtf8Element("sf:Huella", *fingerprint);
  xml.EndElement();
  std::string element;
  xml.TakeText(&element);
  return element;
}

// The start tag must have no attributes, and the end tag is the first one found after it. If
// either tag is missing, the result is an empty view.
std::string_view ElementOf(std::string_view xml, std::string_view name) {
  const std::string start = "<" + std::string(name) + ">";
  const std::string end = "</" + std::string(name) + ">";
  const size_t first = xml.find(start);
  if (first == std::string_view::npos) return {};
  const size_t last = xml.find(end, first);
  if (last == std::string_view::npos) return {};
  return xml.substr(first, last + end.size() - first);
}

std::string ElementText(std::string_view xml, std::string_view name) {
  std::string_view element = ElementOf(xml, name);
  if (element.empty()) return {};
  // Strips "<name>" (the name plus 2 bytes) and "</name>" (the name plus 3).
  element.remove_prefix(name.size() + 2);
  element.remove_suffix(name.size() + 3);
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string text;
  // Only the five named entities are decoded, left to right. A decoded character is not scanned
  // again, so "&amp;lt;" gives "&lt;". Anything else, numeric references included, is copied as it
  // stands.
  for (size_t i = 0; i < element.size(); ++i) {
    bool replaced = false;
    for (const auto& [entity, c] : kEntities) {
      if (element.substr(i, entity.size()) == entity) {
        text.push_back(c);
        i += entity.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) text.push_back(element[i]);
  }
  return text;
}

// Makes the same writer calls as the end of RegistroAltaXml, so these bytes end every such element
// with that fingerprint.
std::string RecordXmlEnding(std::string_view fingerprint) {
  return ClosingElement("sf:RegistroAlta", "sf:Huella", fingerprint);
}

// Gives the bytes that close the Encadenamiento content of RegistroAltaXml. An empty previous
// fingerprint gives PrimerRegistro; otherwise the result is the Huella and the RegistroAnterior
// end tag.
std::string RecordXmlLink(std::string_view previous_fingerprint) {
  if (previous_fingerprint.empty()) {
    XmlWriter xml(XmlDialect::kCompact);
    xml.WriteUtf8Element("sf:PrimerRegistro", "S");
    return std::string(xml.text());
  }
  return ClosingElement("sf:RegistroAnterior", "sf:Huella", previous_fingerprint);
}

std::string UrlEncoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Unreserved characters pass unchanged. Every other byte, including each byte of a multi-byte
    // UTF-8 character, becomes % followed by its hexadecimal digits; for example, '/' gives %2F.
    if (IsAlphanumeric(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.append(UpperHex(text.substr(i, 1)));
    }
  }
  return out;
}

std::string CheckAddress(const BillingRecord& record, VerifactuEnvironment environment) {
  // Any environment other than production gives the test address.
  std::string address(environment == VerifactuEnvironment::kProduction ? kProductionAddress
                                                                       : kTestAddress);
  address.append("?nif=").append(UrlEncoded(record.issuer_tax_number));
  address.append("&numserie=").append(UrlEncoded(Cp850ToUtf8(record.invoice_number)));
  // The date is added unencoded; in dd-mm-yyyy form it holds only digits and '-', which encoding
  // would keep anyway.
  address.append("&fecha=").append(record.issue_date);
  address.append("&importe=").append(UrlEncoded(record.grand_total));
  return address;
}

}  // namespace torvane
