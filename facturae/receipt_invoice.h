// The Facturae 3.0 invoice of one receipt: issued by the administering firm
// (third party) on behalf of the owner (seller) to the tenant (buyer). The
// writer serializes the receipt value into one file; where the file goes,
// what it is called and whether it is listed are its caller's decisions.
#ifndef TORVANE_FACTURAE_RECEIPT_INVOICE_H_
#define TORVANE_FACTURAE_RECEIPT_INVOICE_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "facturae/invoice_sections.h"
#include "facturae/xml_writer.h"
#include "receipts/receipt.h"
#include "session/tax_settings.h"

namespace torvane {

class FacturaeInvoiceWriter final : public ReceiptSerializer {
 public:
  // The same for every invoice of a run: the firm that issues them, the
  // session language ("LanguageName") and the host of the stylesheet address.
  FacturaeInvoiceWriter(const FirmIdentity& firm, std::string language,
                        std::string stylesheet_host);

  // Makes the whole document in one pass; always true.
  bool RenderInvoice(const Receipt& receipt, InvoiceDocument* document) override;

 private:
  // A block of lines as an earlier invoice wrote it, with the texts it was
  // made from.
  struct KeptBlock {
    bool kept = false;
    std::vector<std::string> sources;
    std::string lines;
  };
  // Writes the block that `write` writes, or, when `kept` holds one made from
  // the same `sources`, its lines as they are; keeps what it wrote.
  template <typename Write>
  void WriteKept(KeptBlock& kept, std::initializer_list<std::string_view> sources, Write write);

  XmlWriter xml_;  // one for the run, so its buffer is made once; no file
  const FirmIdentity& firm_;
  std::string language_;
  std::string stylesheet_href_;
  // Blocks that repeat from invoice to invoice: the prologue, and the file
  // header's codes with the firm's party block, are the same on every invoice
  // of the run; the owner's party block on all of one owner's invoices,
  // which come one after the other.
  KeptBlock prologue_;
  KeptBlock file_header_;
  KeptBlock owner_party_;
  // The blocks that change from invoice to invoice but keep their shape.
  InvoiceStencils stencils_;
  std::string batch_identifier_;  // room kept from invoice to invoice
};

}  // namespace torvane

#endif  // TORVANE_FACTURAE_RECEIPT_INVOICE_H_
