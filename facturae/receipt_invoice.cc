// Writes the Facturae 3.0 file of one receipt in one pass: the prologue, the
// file header with the firm as third party and the batch, the parties and
// the invoice. The blocks that repeat from invoice to invoice are written
// once and copied after that; those that only keep their shape are written
// through stencils, so that only their texts are written anew.
#include "facturae/receipt_invoice.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "base/number_format.h"
#include "base/text_lines.h"
#include "facturae/invoice_sections.h"
#include "facturae/xml_writer.h"

namespace torvane {
namespace {

constexpr std::string_view kStylesheetPath = "/XSL/FACTURA.XSL";
constexpr std::string_view kSignatureNamespace = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kFacturaeNamespace =
    "http://www.facturae.es/Facturae/2007/v3.0/Facturae";

template <typename Sink>
void DescribeTotalAmount(Sink& sink, std::string_view element, std::string_view amount) {
  sink.Start(element);
  sink.Text("TotalAmount", amount);
  sink.End();
}

// The batch of the file header: this one invoice and its totals.
template <typename Sink>
void DescribeBatch(Sink& sink, std::string_view batch_identifier, std::string_view total) {
  sink.Start("Batch");
  sink.Text("BatchIdentifier", batch_identifier);
  sink.Fixed("InvoicesCount", "1");
  DescribeTotalAmount(sink, "TotalInvoicesAmount", total);
  DescribeTotalAmount(sink, "TotalOutstandingAmount", total);
  DescribeTotalAmount(sink, "TotalExecutableAmount", total);
  sink.Fixed("InvoiceCurrencyCode", "EUR");
  sink.End();
}

}  // namespace

FacturaeInvoiceWriter::FacturaeInvoiceWriter(const FirmIdentity& firm, std::string language,
                                             std::string stylesheet_host)
    : firm_(firm),
      language_(std::move(language)),
      stylesheet_href_("http://" + stylesheet_host + std::string(kStylesheetPath)) {}

template <typename Write>
void FacturaeInvoiceWriter::WriteKept(KeptBlock& kept,
                                      std::initializer_list<std::string_view> sources,
                                      Write write) {
  if (kept.kept &&
      std::equal(kept.sources.begin(), kept.sources.end(), sources.begin(), sources.end())) {
    xml_.WriteLines(kept.lines);
    return;
  }
  const size_t mark = xml_.size();
  write();
  // A document that is not being written has no lines to keep.
  kept.kept = xml_.is_open();
  kept.sources.assign(sources.begin(), sources.end());
  kept.lines.assign(xml_.DocumentSince(mark));
}

bool FacturaeInvoiceWriter::RenderInvoice(const Receipt& receipt, InvoiceDocument* document) {
  XmlWriter& xml = xml_;
  xml.OpenXmlDocument();
  WriteKept(prologue_, {}, [&] {
    xml.AddAttribute("version", "1.0");
    xml.AddAttribute("encoding", "ibm850");
    xml.WriteInstruction("xml");
    xml.AddAttribute("type", "text/xsl");
    xml.AddAttribute("href", stylesheet_href_);
    xml.WriteInstruction("xml-stylesheet");
  });
  xml.AddAttribute("xmlns:ds", kSignatureNamespace);
  xml.AddAttribute("xmlns:fe", kFacturaeNamespace);
  xml.StartElement("fe:Facturae");

  xml.StartElement("FileHeader");
  WriteKept(file_header_, {}, [&] {
    xml.WriteElement("SchemaVersion", "3.0");
    xml.WriteElement("Modality", "I");
    xml.WriteElement("InvoiceIssuerType", "TE");
    WriteParty(xml, FirmPartyBlock(firm_));
  });
  const std::string total = EuroText(receipt.payable_cents);
  batch_identifier_.assign(TrimTrailingBlanks(receipt.owner_tax_number));
  batch_identifier_ += receipt.figures.InvoiceNumber;
  WriteThroughStencil(xml, stencils_.batch,
                      [&](auto& sink) { DescribeBatch(sink, batch_identifier_, total); });
  xml.EndElement();  // FileHeader

  xml.StartElement("Parties");
  WriteKept(owner_party_,
            {receipt.owner_tax_number, receipt.owner_name, receipt.owner_street,
             receipt.owner_post_code_town, receipt.owner_province},
            [&] { WriteParty(xml, OwnerPartyBlock(receipt)); });
  WriteParty(xml, TenantPartyBlock(receipt), stencils_.buyer);
  xml.EndElement();  // Parties
  WriteInvoices(xml, receipt, language_, stencils_);
  return xml.CloseXmlDocument(&document->bytes);
}

}  // namespace torvane
