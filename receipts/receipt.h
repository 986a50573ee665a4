// One receipt as a value: everything an invoice of it says, taken from the
// records once and derived once, so that a writer only serializes it. The
// receipt evaluation makes it; the walk numbers it, adds the period text in
// the session language and hands it to the writer of the invoice format.
//
// Texts of the tables keep the padding of their fields and the stored form
// of names and streets ("main part*leading part"); writers trim and reorder.
#ifndef TORVANE_RECEIPTS_RECEIPT_H_
#define TORVANE_RECEIPTS_RECEIPT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "receipts/invoice_figures.h"

namespace torvane {

struct Receipt {
  std::string unit_key;     // packed: estate code (2 bytes) + unit number (2 bytes)
  std::string unit_digits;  // the unit key's eight digits
  std::string estate_digits;
  std::string unit_number_digits;

  // The owner, who sells (the invoice's seller).
  std::string owner_tax_number;
  std::string owner_name;
  std::string owner_street;
  std::string owner_post_code_town;
  std::string owner_province;

  // The tenant, who buys; the address is the figures' address lines.
  std::string tenant_tax_number;
  std::string tenant_name;
  std::string tenant_iban;

  int billing_months = 0;
  char billing_timing = ' ';
  std::string period_text;  // the period in words, in the session language

  CalendarDate issue_date;    // the run's receipt date
  bool direct_debit = false;  // series "B": collected from the tenant's account
  double payable_cents = 0;   // VAT + concepts - withholding

  InvoiceFigures figures;

  // The tax agency's address for checking the invoice's billing record,
  // which the invoice shows as a QR code; empty when it has no record.
  std::string check_address;

  bool operator==(const Receipt&) const = default;
};

// (VatAmount + ConceptTotal - WithholdingAmount), in that order.
inline double PayableCents(const InvoiceFigures& figures) {
  return figures.VatAmount + figures.ConceptTotal - figures.WithholdingAmount;
}

// An invoice document as a writer made it. The same document object may be
// given to the writer again and again, so that its room is reused.
struct InvoiceDocument {
  std::string bytes;
  // The costly rest of the document (its signature) when the writer was
  // allowed to leave it to whoever files the document, on another thread:
  // appends it to the bytes, false when it could not be made. Empty when
  // the bytes are the whole document.
  std::function<bool(std::string* bytes)> finish;
  std::string_view text() const { return bytes; }
};

// A writer of one invoice format: makes the whole invoice document of
// `receipt` in `document` (replacing what it held); false when it could not
// be made (a signature that failed). Where it goes is its caller's decision.
class ReceiptSerializer {
 public:
  virtual ~ReceiptSerializer() = default;
  virtual bool RenderInvoice(const Receipt& receipt, InvoiceDocument* document) = 0;
  // The same, but the writer may leave the costly rest of the document in
  // document->finish, which must then be called (on any one thread, while
  // the writer lives) before the document is used.
  virtual bool RenderInvoiceDeferring(const Receipt& receipt, InvoiceDocument* document) {
    return RenderInvoice(receipt, document);
  }
};

}  // namespace torvane

#endif  // TORVANE_RECEIPTS_RECEIPT_H_
