// The choices inside an invoice: company or person for each party, the
// substitute identifier of a tenant without tax number, the tax type codes,
// a receipt without withholding, empty texts, and the period in words.
#include "facturae/facturae_invoice.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/facturae/invoice_fixture.h"

namespace torvane::testing {
namespace {

// Adds a way to compare one section of the written invoice as a single string, so a test checks
// the order and nesting of its elements without depending on indentation.
class InvoiceSectionsTest : public InvoiceFixture {
 protected:
  // The lines of the written invoice from the one that starts with `first`
  // (after the indentation) up to the first that starts with `last`, with
  // their indentation removed and joined by "|".
  std::string Block(const std::string& first, const std::string& last) {
    // The invoice is cut at "\r\n", the line break the writer puts after every line; text after
    // the last break counts as one more line.
    const std::string invoice = Invoice();
    std::string joined;
    bool inside = false;
    size_t begin = 0;
    while (begin < invoice.size()) {
      size_t end = invoice.find("\r\n", begin);
      if (end == std::string::npos) end = invoice.size();
      std::string line = invoice.substr(begin, end - begin);
      // For a line of blanks only, find_first_not_of gives npos and erase(0, npos) empties it, so
      // such a line joins the block as an empty piece.
      line.erase(0, line.find_first_not_of(' '));
      // rfind(first, 0) == 0 is a starts-with test; only the first matching line opens the block,
      // and later matches are simply joined.
      if (!inside && line.rfind(first, 0) == 0) inside = true;
      if (inside) {
        if (!joined.empty()) joined += "|";
        joined += line;
        // The size check keeps the opening line from ending the block by itself: when `first` and
        // `last` share a prefix, the block runs on to the next line that starts with `last`.
        if (joined.size() > line.size() && line.rfind(last, 0) == 0) break;
      }
      // Steps over the two bytes of "\r\n"; after the last line `begin` passes the end and the
      // loop stops, so a block whose `last` never appears runs to the end of the invoice.
      begin = end + 2;
    }
    // Empty when no line starts with `first`.
    return joined;
  }
};

// Field 6 holding only blanks counts as empty, so the LegalEntity carries its CorporateName and
// nothing else before the address.
TEST_F(InvoiceSectionsTest, FirmWithoutRegisteredNameHasOnlyCorporateName) {
  firm_.fields[6] = "      ";
  ASSERT_TRUE(Write().written);
  EXPECT_EQ(Block("<LegalEntity>", "<AddressInSpain>"),
            "<LegalEntity>|<CorporateName>ADMINISTRACIONS EXEMPLE</CorporateName>|"
            "<AddressInSpain>");
}

// A personal tax number makes the firm an Individual with PersonTypeCode F; the text after '*'
// becomes the Name, and the words before it become the first and second surnames in order.
TEST_F(InvoiceSectionsTest, FirmThatIsAPersonIsAnIndividual) {
  firm_.fields[7] = "ES12345678Z";
  firm_.fields[6] = "PUIG FONT*MARIA";
  ASSERT_TRUE(Write().written);
  EXPECT_EQ(Block("<ThirdParty>", "<AddressInSpain>"),
            "<ThirdParty>|<TaxIdentification>|<PersonTypeCode>F</PersonTypeCode>|"
            "<ResidenceTypeCode>R</ResidenceTypeCode>|"
            "<TaxIdentificationNumber>ES12345678Z</TaxIdentificationNumber>|"
            "</TaxIdentification>|<Individual>|<Name>MARIA</Name>|"
            "<FirstSurname>PUIG</FirstSurname>|<SecondSurname>FONT</SecondSurname>|"
            "<AddressInSpain>");
}

// With field 6 empty, field 1 is split in reading order instead: the first word is the Name, then
// the two surnames.
TEST_F(InvoiceSectionsTest, PersonFirmWithoutRegisteredNameSplitsTheTradeName) {
  firm_.fields[7] = "ES12345678Z";
  firm_.fields[6] = "";
  firm_.fields[1] = "MARIA PUIG FONT";
  ASSERT_TRUE(Write().written);
  EXPECT_EQ(Block("<Individual>", "<AddressInSpain>"),
            "<Individual>|<Name>MARIA</Name>|<FirstSurname>PUIG</FirstSurname>|"
            "<SecondSurname>FONT</SecondSurname>|<AddressInSpain>");
}

// The part after '*' is written first and joined with no blank after the apostrophe, giving
// "L'HOSPITALET"; a tax number beginning with a letter gives PersonTypeCode J, and the empty
// province gives the empty-element form.
TEST_F(InvoiceSectionsTest, CompanyOwnerInReadingOrder) {
  PutOwner(owner::kOwnerName, "HOSPITALET*L'");
  PutOwner(owner::kOwnerTaxNumber, "ESB12345678");
  PutOwner(owner::kOwnerProvince, "");
  ASSERT_TRUE(Write().written);
  EXPECT_EQ(Block("<SellerParty>", "</SellerParty>"),
            "<SellerParty>|<TaxIdentification>|<PersonTypeCode>J</PersonTypeCode>|"
            "<ResidenceTypeCode>R</ResidenceTypeCode>|"
            "<TaxIdentificationNumber>ESB12345678</TaxIdentificationNumber>|"
            "</TaxIdentification>|<LegalEntity>|<CorporateName>L'HOSPITALET</CorporateName>|"
            "<AddressInSpain>|<Address>CARRER MAJOR</Address>|<PostCode>17300</PostCode>|"
            "<Town>BLANES</Town>|<Province />|<CountryCode>ESP</CountryCode>|"
            "</AddressInSpain>|</LegalEntity>|</SellerParty>");
  // The batch identifier starts with the owner's tax number, followed by a zero-padded number.
  EXPECT_NE(Invoice().find("<BatchIdentifier>ESB1234567800000042</BatchIdentifier>"),
            std::string::npos);
}

// Empty, blank, "ES" and "E" all count as no tax number; each one gives the same substitute
// identifier, and a name with one word before '*' leaves SecondSurname empty.
TEST_F(InvoiceSectionsTest, TenantWithoutTaxNumberGetsTheUnitIdentifier) {
  for (const char* tax_number : {"", "                 ", "ES", "E"}) {
    PutUnit(unit::kTenantTaxNumber, tax_number);
    PutUnit(unit::kTenantName, "FONT*PERE");
    ASSERT_TRUE(Write().written);
    // The brackets in the message make the blank case visible when it fails.
    EXPECT_EQ(Block("<BuyerParty>", "</BuyerParty>"),
              "<BuyerParty>|<TaxIdentification>|<PersonTypeCode>F</PersonTypeCode>|"
              "<ResidenceTypeCode>R</ResidenceTypeCode>|"
              "<TaxIdentificationNumber>ES*V00120003</TaxIdentificationNumber>|"
              "</TaxIdentification>|<Individual>|<Name>PERE</Name>|"
              "<FirstSurname>FONT</FirstSurname>|<SecondSurname />|<AddressInSpain>|"
              "<Address>CARRER MAJOR 5, 2n 1a</Address>|<PostCode>08001</PostCode>|"
              "<Town>BARCELONA</Town>|<Province>BARCELONA</Province>|"
              "<CountryCode>ESP</CountryCode>|</AddressInSpain>|<ContactDetails>|"
              "</ContactDetails>|</Individual>|</BuyerParty>")
        << "[" << tax_number << "]";
  }
}

// Texts are cut only at their end, so leading blanks survive, and a province of blanks only
// becomes an empty element.
TEST_F(InvoiceSectionsTest, TrimmingKeepsLeadingBlanks) {
  figures_.AddressLine = "  CARRER NOU 1    ";
  figures_.ProvinceLine = "     ";
  figures_.ConceptNames[0] = " LLOGUER  ";
  ASSERT_TRUE(Write().written);
  EXPECT_NE(Invoice().find("<Address>  CARRER NOU 1</Address>"), std::string::npos);
  EXPECT_NE(Invoice().find("<ItemDescription> LLOGUER</ItemDescription>"), std::string::npos);
  // Checks the exact bytes around the empty Province, so the empty form leaves the indentation and
  // line breaks of the following lines unchanged.
  EXPECT_NE(Invoice().find("<Province />\r\n          <CountryCode>ESP</CountryCode>\r\n"
                           "        </AddressInSpain>\r\n        <ContactDetails>"),
            std::string::npos);
}

// Only the exact, upper-case name "IGIC" gives code 03 at invoice level; a different case, another
// name, an empty name or a longer name give 01.
TEST_F(InvoiceSectionsTest, IgicOnlyAtInvoiceLevel) {
  const struct {
    const char* vat_name;
    const char* invoice_code;
  } cases[] = {{"IGIC", "03"}, {"Igic", "01"}, {"IVA", "01"}, {"", "01"}, {"IGIC2", "01"}};
  for (const auto& c : cases) {
    figures_.VatName = c.vat_name;
    ASSERT_TRUE(Write().written);
    EXPECT_EQ(Block("<TaxesOutputs>", "<TaxRate>"),
              std::string("<TaxesOutputs>|<Tax>|<TaxTypeCode>") + c.invoice_code +
                  "</TaxTypeCode>|<TaxRate>21.00</TaxRate>")
        << c.vat_name;
    const std::string invoice = Invoice();
    // The search starts at <Items>, so a 03 code may appear only in the invoice-level taxes and
    // never in a line.
    EXPECT_EQ(invoice.find("<TaxTypeCode>03</TaxTypeCode>", invoice.find("<Items>")),
              std::string::npos)
        << c.vat_name;
  }
}

// Even with a zero withholding rate and amount, both the invoice and its line carry a
// TaxesWithheld block with code 04, rate 0.00 and a zero amount.
TEST_F(InvoiceSectionsTest, ReceiptWithoutWithholdingStillHasBothWithheldTaxes) {
  figures_.AppliedWithholdingRate = 0;
  figures_.WithholdingAmount = 0;
  figures_.VatRate = 7.5f;
  ASSERT_TRUE(Write().written);
  EXPECT_EQ(Block("<TaxesWithheld>", "</TaxesWithheld>"),
            "<TaxesWithheld>|<Tax>|<TaxTypeCode>04</TaxTypeCode>|<TaxRate>0.00</TaxRate>|"
            "<TaxableBase>|<TotalAmount>1209.56</TotalAmount>|</TaxableBase>|<TaxAmount>|"
            "<TotalAmount>0.00</TotalAmount>|</TaxAmount>|</Tax>|</TaxesWithheld>");
  // The same empty withholding is repeated inside the invoice line, between GrossAmount and the
  // line's output taxes.
  EXPECT_EQ(Block("<InvoiceLine>", "<TaxesOutputs>"),
            "<InvoiceLine>|<ItemDescription>LLOGUER</ItemDescription>|<Quantity>1.0</Quantity>|"
            "<UnitPriceWithoutTax>1234.560000</UnitPriceWithoutTax>|"
            "<TotalCost>1234.56</TotalCost>|<GrossAmount>1234.56</GrossAmount>|"
            "<TaxesWithheld>|<Tax>|<TaxTypeCode>04</TaxTypeCode>|<TaxRate>0.00</TaxRate>|"
            "<TaxableBase>|<TotalAmount>1234.56</TotalAmount>|</TaxableBase>|<TaxAmount>|"
            "<TotalAmount>0.00</TotalAmount>|</TaxAmount>|</Tax>|</TaxesWithheld>|"
            "<TaxesOutputs>");
  // 1234.56 at 7.5 % is 92.592.
  EXPECT_NE(Invoice().find("<TaxRate>7.50</TaxRate>"), std::string::npos);
  // 92.592 is written to two decimals as 92.59.
  EXPECT_NE(Invoice().find("<TotalAmount>92.59</TotalAmount>"), std::string::npos);
}

// With every name cleared and only concept 13 holding 5 cents, exactly one line is written: its
// description is empty and 5 cents becomes a unit price of 0.050000.
TEST_F(InvoiceSectionsTest, ConceptWithoutNameGivesEmptyTexts) {
  for (auto& name : figures_.ConceptNames) name.clear();
  figures_.ConceptAmounts = {};
  figures_.ConceptAmounts[13] = 5;
  figures_.PaymentReference = "";
  ASSERT_TRUE(Write().written);
  EXPECT_EQ(Block("<Items>", "<Quantity>"),
            "<Items>|<InvoiceLine>|<ItemDescription />|<Quantity>1.0</Quantity>");
  EXPECT_NE(Invoice().find("<UnitPriceWithoutTax>0.050000</UnitPriceWithoutTax>"),
            std::string::npos);
  EXPECT_NE(Invoice().find("<AdditionalLineItemInformation />"), std::string::npos);
  EXPECT_NE(Invoice().find("<PaymentReconciliationReference />"), std::string::npos);
  // Looks for a second InvoiceLine after the first one closes; npos means concepts with a zero
  // amount produce no line.
  EXPECT_EQ(Invoice().find("<InvoiceLine>", Invoice().find("</InvoiceLine>")), std::string::npos);
}

// A language of blanks is written as held, neither trimmed nor replaced.
TEST_F(InvoiceSectionsTest, UnsetLanguageIsWrittenAsHeld) {
  session_.Language = "   ";
  ASSERT_TRUE(Write().written);
  EXPECT_NE(Invoice().find("<LanguageName>   </LanguageName>"), std::string::npos);
}

// Months other than 2, 3, 4, 6 and 12 (0, 5, 24 and -3 here) give MENSUAL; the timing letters are
// case-sensitive, so 'v', 'm', blank and a zero byte give ANTICIPAT.
TEST_F(InvoiceSectionsTest, PeriodTextInCatalan) {
  const struct {
    int months;
    char timing;
    const char* expected;
  } cases[] = {
      {1, 'A', "MENSUAL ANTICIPAT"},       {0, ' ', "MENSUAL ANTICIPAT"},
      {5, 'V', "MENSUAL VEN\x80UT"},       {-3, 'M', "MENSUAL A MIG TERMINI"},
      {2, 'M', "BIMESTRAL A MIG TERMINI"}, {3, 'V', "TRIMESTRAL VEN\x80UT"},
      {4, 'v', "QUADRIMESTRAL ANTICIPAT"}, {6, 'm', "SEMESTRAL ANTICIPAT"},
      {12, 'V', "ANYAL VEN\x80UT"},        {24, '\0', "MENSUAL ANTICIPAT"},
  };
  // The Catalan texts come from the TORVANE1 language file under kRoot in the fixture's file
  // system.
  LanguageTexts texts(fs_, kRoot, "CAT", "TORVANE1");
  for (const auto& c : cases) {
    EXPECT_EQ(PeriodText(c.months, c.timing, texts), c.expected) << c.months << c.timing;
  }
}

TEST_F(InvoiceSectionsTest, PeriodTextInTheSessionLanguage) {
  // Each row lists one text per language; SPA takes the second column, and the quoted entries keep
  // their leading blank, so the two pieces join as "TRIMESTRAL VENCIDO".
  fs_.SetFile("C:\\KAV\\LOCALE\\TORVANE1.LNG",
              "TRIMESTRAL,TRIMESTRAL,TRIMESTRAU,TRIMESTRAL\r\n"
              "\" VEN\x80UT\",\" VENCIDO\",\" VENCUT OCI\",\" VENCIDO\"\r\n");
  session_.Language = "SPA";
  ASSERT_TRUE(Write().written);
  EXPECT_NE(Invoice().find("<CollectionAdditionalInformation>TRIMESTRAL VENCIDO<"),
            std::string::npos);
  EXPECT_NE(Invoice().find("<LanguageName>SPA</LanguageName>"), std::string::npos);
}

}  // namespace
}  // namespace torvane::testing
