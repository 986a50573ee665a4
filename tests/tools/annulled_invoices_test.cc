// Which invoices kavview marks annulled: the record a check address names,
// the chain store an invoice's path leads to, and the store's annulments.
#include "tools/annulled_invoices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/test_support.h"
#include "verifactu/chain_store.h"
#include "verifactu/record_fingerprint.h"

namespace torvane {
namespace {

// The numserie value is percent-encoded: %2F is "/", so the record reads as 0012/0001. The second
// test also uses this as the check address of the invoice it builds.
constexpr char kAddress[] =
    "https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=B12345674&numserie=0012%2F0001"
    "&fecha=01-01-2027&importe=1210.00";

// RecordOfCheckAddress takes issuer, number and date from the query. ChainStoreOfInvoice maps a
// path below DOCUMENT/VER to VERIFACTU/<issuer>/CADENA.TXT under the same root.
TEST(AnnulledInvoicesTest, CheckAddressesAndPaths) {
  const std::optional<CheckAddressRecord> record = RecordOfCheckAddress(kAddress);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->issuer_tax_number, "B12345674");
  EXPECT_EQ(record->number, "0012/0001");
  EXPECT_EQ(record->issue_date, "01-01-2027");
  // These are refused: no query at all, no numserie, and a percent escape cut short ("%2"). Each
  // gives no record.
  for (const char* bad : {"https://x/ValidarQR", "https://x/ValidarQR?nif=B1&fecha=01-01-2027",
                          "https://x/ValidarQR?nif=B1&numserie=%2&fecha=01-01-2027"}) {
    EXPECT_FALSE(RecordOfCheckAddress(bad).has_value()) << bad;
  }
  // Compared as paths: the platform may spell the separators its own way.
  EXPECT_EQ(
      std::filesystem::path(
          ChainStoreOfInvoice("/srv/k/DOCUMENT/VER/0012/0001/A.xml", "B12345674").value_or("")),
      std::filesystem::path("/srv/k/VERIFACTU/B12345674/CADENA.TXT"));
  // A path with no DOCUMENT/VER part leads to no store.
  EXPECT_FALSE(ChainStoreOfInvoice("/tmp/copies/0012/0001/A.xml", "B12345674").has_value());
  // An issuer that climbs with ".." gets no store, even when the path itself is good.
  EXPECT_FALSE(ChainStoreOfInvoice("/srv/k/DOCUMENT/VER/0012/0001/A.xml", "../B1").has_value());
}

// AnnulledInvoices is given only native paths here, so the tree is made on the real disk under a
// scratch folder.
TEST(AnnulledInvoicesTest, MarksWhatTheStoreAnnuls) {
  testing::ScopedTempDir temp;
  const std::string root = temp.path();
  std::filesystem::create_directories(root + "DOCUMENT/VER/0012/0001");
  std::filesystem::create_directories(root + "VERIFACTU/B12345674");
  StoredRecord alta;
  alta.position = 1;
  alta.issuer_tax_number = "B12345674";
  alta.invoice_number = "0012/0001";
  alta.issue_date = "01-01-2027";
  alta.invoice_type = "F1";
  alta.tax_total = "210.00";
  alta.grand_total = "1210.00";
  alta.generated_at = "2027-01-01T10:00:00+01:00";
  // The fingerprint is computed from the record's own fields, so the line agrees with its check
  // when read back.
  alta.fingerprint = AltaFingerprint({alta.issuer_tax_number, alta.invoice_number, alta.issue_date,
                                      "F1", "210.00", "1210.00", "", alta.generated_at});
  alta.xml = "<sf:PrimerRegistro>S</sf:PrimerRegistro><sf:Huella>" + alta.fingerprint +
             "</sf:Huella></sf:RegistroAlta>";
  // The annulment keeps the invoice's issuer, number and date, takes the next position, and chains
  // to the alta through previous_fingerprint.
  StoredRecord annulment = alta;
  annulment.annulment = true;
  annulment.position = 2;
  annulment.previous_fingerprint = alta.fingerprint;
  annulment.fingerprint =
      AnulacionFingerprint({alta.issuer_tax_number, alta.invoice_number, alta.issue_date,
                            alta.fingerprint, alta.generated_at});
  annulment.xml = "<sf:Huella>" + alta.fingerprint +
                  "</sf:Huella></sf:RegistroAnterior><sf:Huella>" + annulment.fingerprint +
                  "</sf:Huella></sf:RegistroAnulacion>";
  const std::string invoice = root + "DOCUMENT/VER/0012/0001/A.xml";
  {
    std::ofstream store(root + "VERIFACTU/B12345674/CADENA.TXT", std::ios::binary);
    store << RecordLine(alta);
  }
  // With only the alta stored, the invoice is not annulled. A fresh AnnulledInvoices is built
  // after the annulment is appended.
  AnnulledInvoices before;
  EXPECT_FALSE(before.IsAnnulled(invoice, kAddress));
  {
    std::ofstream store(root + "VERIFACTU/B12345674/CADENA.TXT", std::ios::binary | std::ios::app);
    store << RecordLine(annulment);
  }
  AnnulledInvoices after;
  EXPECT_TRUE(after.IsAnnulled(invoice, kAddress));
  // Each of these gives false: an empty address, an invoice outside DOCUMENT/VER, and an address
  // naming another number.
  EXPECT_FALSE(after.IsAnnulled(invoice, ""));
  EXPECT_FALSE(after.IsAnnulled(root + "A.xml", kAddress));
  // The first "0001" in kAddress sits inside numserie, so this address names invoice 0012/0002
  // with everything else the same.
  const std::string other =
      std::string(kAddress).replace(std::string(kAddress).find("0001"), 4, "0002");
  EXPECT_FALSE(after.IsAnnulled(invoice, other));
}

}  // namespace
}  // namespace torvane
