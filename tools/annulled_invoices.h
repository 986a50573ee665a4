// Which invoices kavview marks annulled: those whose annulment record the
// issuer's chain store holds (verifactu/chain_store.h). An invoice names its
// record by its check address (LegalLiterals: "...ValidarQR?nif=..&numserie=
// ..&fecha=.."); the store is found from where the run puts the invoice,
// KAVROOT/DOCUMENT/VER/<estate>/<unit>/<name>.xml, as KAVROOT/VERIFACTU/
// <nif>/CADENA.TXT. An invoice elsewhere, without a check address, or whose
// store is missing or unreadable is not marked. A store is read once (the
// records before a fault, should it have one) however many invoices ask.
#ifndef TORVANE_TOOLS_ANNULLED_INVOICES_H_
#define TORVANE_TOOLS_ANNULLED_INVOICES_H_

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace torvane {

// The record an invoice's check address names.
struct CheckAddressRecord {
  std::string issuer_tax_number;
  std::string number;  // UTF-8, percent-decoded
  std::string issue_date;
};
std::optional<CheckAddressRecord> RecordOfCheckAddress(std::string_view address);

// The chain store of an invoice of `issuer` at the native `invoice_path`;
// nullopt when the path is not below DOCUMENT/VER/<estate>/<unit>/.
std::optional<std::string> ChainStoreOfInvoice(const std::string& invoice_path,
                                               std::string_view issuer);

class AnnulledInvoices {
 public:
  // Whether the invoice at `invoice_path` with the check address `address`
  // (empty: none) is annulled.
  bool IsAnnulled(const std::string& invoice_path, std::string_view address);

 private:
  std::map<std::string, std::set<std::string>> by_store_;  // number + LF + date
};

}  // namespace torvane

#endif  // TORVANE_TOOLS_ANNULLED_INVOICES_H_
