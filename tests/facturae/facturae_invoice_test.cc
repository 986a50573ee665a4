// The whole Facturae 3.0 invoice of one receipt, compared byte for byte, and
// a writer that serves a whole run.
#include "facturae/facturae_invoice.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/facturae/golden_invoice.h"
#include "tests/facturae/invoice_fixture.h"

namespace torvane::testing {
namespace {

using ReceiptInvoiceTest = InvoiceFixture;

TEST_F(ReceiptInvoiceTest, WritesTheWholeInvoiceByteForByte) {
  const InvoiceOutcome outcome = Write();
  EXPECT_EQ(outcome.invoice.file_name, kInvoicePath);
  EXPECT_TRUE(outcome.written);
  EXPECT_TRUE(outcome.listed);
  EXPECT_EQ(Invoice(), GoldenInvoice());
  EXPECT_EQ(FileList(), std::string(kInvoicePath) + "\r\n");
}

// One writer for a run of invoices whose owner changes one field at a time:
// every invoice, in either version, is the one a writer that never wrote
// another would write.
TEST_F(ReceiptInvoiceTest, InvoicesOfARunAreThoseOfAFreshWriter) {
  const struct {
    const char* change;
    const Field* field;  // nullptr: the owner stays
    const char* text;
  } steps[] = {
      {"first invoice", nullptr, ""},
      {"same owner", nullptr, ""},
      {"name", &owner::kOwnerName, "PUIG ROCA*MARIA"},
      {"street", &owner::kOwnerAddress, "NOU*PASSEIG"},
      {"post code and town", &owner::kOwnerPostCodeTown, "17001-GIRONA"},
      {"province", &owner::kOwnerProvince, "BARCELONA"},
      {"company tax number", &owner::kOwnerTaxNumber, "ESB11111111"},
      {"company name", &owner::kOwnerName, "RENDES DEL NORD SL"},
      {"no direct debit", &unit::kReceiptSeries, "A"},
      {"same owner again", nullptr, ""},
  };
  for (const FacturaeVersion version : {FacturaeVersion::k30, FacturaeVersion::k322}) {
    FacturaeInvoiceWriter shared(version, firm_, session_.Language, kHost);
    for (const auto& step : steps) {
      SCOPED_TRACE(step.change);
      if (step.field != nullptr) {
        if (step.field == &unit::kReceiptSeries) {
          PutUnit(*step.field, step.text);
        } else {
          PutOwner(*step.field, step.text);
        }
      }
      const Receipt receipt = MakeReceipt();
      InvoiceDocument kept;
      ASSERT_TRUE(shared.RenderInvoice(receipt, &kept));
      FacturaeInvoiceWriter fresh(version, firm_, session_.Language, kHost);
      InvoiceDocument made_anew;
      ASSERT_TRUE(fresh.RenderInvoice(receipt, &made_anew));
      EXPECT_EQ(kept.text(), made_anew.text());
    }
  }
}

}  // namespace
}  // namespace torvane::testing
