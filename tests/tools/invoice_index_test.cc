// The index of a tree of invoice pages: amounts as Spanish readers write
// them, the invoices' language, owners with their totals, and a page per
// owner for a large tree.
#include "tools/invoice_index.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace torvane::kavview {
namespace {

// Amounts become whole cents. "657.1" gives 65710, since a lone decimal digit counts as tenths,
// and "1234567" gives 123456700. SpanishAmount puts '.' between groups of three digits and ','
// before the cents.
TEST(InvoiceIndexTest, AmountsAsSpanishReadersWriteThem) {
  const struct {
    const char* text;
    long long cents;
    const char* spanish;
  } cases[] = {
      {"1311.90", 131190, "1.311,90"},
      {"0.00", 0, "0,00"},
      {"-5.25", -525, "-5,25"},
      {"657.1", 65710, "657,10"},
      {"1234567", 123456700, "1.234.567,00"},
      {"999.99", 99999, "999,99"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseCents(c.text), c.cents) << c.text;
    EXPECT_EQ(SpanishAmount(c.cents), c.spanish) << c.text;
  }
  // These are refused: an empty text, a lone or doubled minus, three decimals, a comma, an
  // exponent, and spaces at either end.
  for (const char* bad : {"", "-", "1.234", "12,50", "1e3", " 5.00", "5.00 ", "--1"}) {
    EXPECT_FALSE(ParseCents(bad).has_value()) << bad;
  }
}

// Every entry shares estate, unit and number. The tenant holds angle brackets to test HTML
// escaping. The tax number is "B" plus the owner's first three characters, so "ZETA SL" gives
// "BZET".
IndexEntry Entry(std::string page, std::string owner, std::string total,
                 std::string language = "es") {
  IndexEntry entry;
  entry.page = std::move(page);
  entry.estate = "0012";
  entry.unit = "0001";
  entry.number = "00000042";
  entry.tenant = "LUIS <HERNÁNDEZ>";
  entry.total = std::move(total);
  entry.language = std::move(language);
  entry.owner_name = owner;
  entry.owner_tax_number = "B" + owner.substr(0, 3);
  return entry;
}

// Name check that reports every file name as free.
bool NoneTaken(const std::string&) { return false; }

// ZETA SL has three entries, 1311.90 + 2000.10 = 3312.00, plus one unreadable total. The
// unreadable total is shown as written and counted in "Total (3)", but not added. Three of the
// four entries are Spanish, so the page is Spanish.
TEST(InvoiceIndexTest, OwnersWithTheirTotalsInTheInvoicesLanguage) {
  const std::vector<IndexEntry> entries = {
      Entry("0012/0001/A.html", "ZETA SL", "1311.90"),
      Entry("0012/0002/A.html", "ALFA SL", "100.05", "gl"),
      Entry("0013/0001/A.html", "ZETA SL", "2000.10"),
      Entry("0013/0002/A.html", "ZETA SL", "not a number"),
  };
  const std::vector<IndexFile> files = MakeIndex(entries, NoneTaken);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "index.html");
  const std::string& html = files[0].html;
  EXPECT_NE(html.find("<html lang=\"es\">"), std::string::npos);  // three of four in Spanish
  EXPECT_NE(html.find("<h1>Facturas</h1>"), std::string::npos);
  EXPECT_NE(html.find("<p>4 facturas, 2 propietarios</p>"), std::string::npos);
  EXPECT_NE(html.find("<th>Inquilino</th>"), std::string::npos);
  EXPECT_LT(html.find("ALFA SL (NIF BALF)"), html.find("ZETA SL (NIF BZET)"));
  EXPECT_NE(html.find("<td class=\"num\">1.311,90 €</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"num\">not a number</td>"), std::string::npos);
  EXPECT_NE(html.find("Total (3)</td><td class=\"num\">3.312,00 €</td>"), std::string::npos);
  EXPECT_NE(html.find("Total (1)</td><td class=\"num\">100,05 €</td>"), std::string::npos);
  EXPECT_NE(html.find("LUIS &lt;HERNÁNDEZ&gt;"), std::string::npos);
  EXPECT_NE(html.find("href=\"./0012/0001/A.html\""), std::string::npos);

  // A Catalan entry gives Catalan headings. An empty list still gives an index, worded in Catalan.
  const std::vector<IndexFile> catalan =
      MakeIndex({Entry("x.html", "ALFA SL", "1.00", "ca")}, NoneTaken);
  EXPECT_NE(catalan[0].html.find("<h1>Factures</h1>"), std::string::npos);
  EXPECT_NE(MakeIndex({}, NoneTaken)[0].html.find("<p>0 factures, 0 propietaris</p>"),
            std::string::npos);
}

TEST(InvoiceIndexTest, LargeTreeGetsAPagePerOwner) {
  // Runs one entry short of kOwnerPagesFrom and then exactly at it. Only the second run splits the
  // index into owner pages.
  for (const size_t count : {kOwnerPagesFrom - 1, kOwnerPagesFrom}) {
    std::vector<IndexEntry> entries;
    for (size_t i = 0; i < count; ++i) {
      entries.push_back(
          Entry("p" + std::to_string(i) + ".html", i % 2 == 0 ? "ALFA SL" : "BETA SL", "1.00"));
    }
    // owner-1.html is reported as taken, so the first owner's page gets a '_' prefix. The second
    // owner keeps owner-2.html.
    const std::set<std::string> taken = {"owner-1.html"};
    const std::vector<IndexFile> files =
        MakeIndex(entries, [&](const std::string& name) { return taken.count(name) > 0; });
    if (count < kOwnerPagesFrom) {
      EXPECT_EQ(files.size(), 1u);
      continue;
    }
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].name, "_owner-1.html");  // owner-1.html is an invoice's page
    EXPECT_EQ(files[2].name, "owner-2.html");
    // At the split, the index links owners and no longer links invoices. ALFA SL gets the
    // even-numbered pages, so p0 is on its page and p1 is not.
    EXPECT_NE(files[0].html.find("href=\"./_owner-1.html\">ALFA SL</a>"), std::string::npos);
    EXPECT_EQ(files[0].html.find("href=\"./p0.html\""), std::string::npos);
    EXPECT_NE(files[0].html.find("<td class=\"num\">500</td><td class=\"num\">500,00 €</td>"),
              std::string::npos);
    EXPECT_NE(files[1].html.find("href=\"./p0.html\""), std::string::npos);
    EXPECT_EQ(files[1].html.find("href=\"./p1.html\""), std::string::npos);
    EXPECT_NE(files[1].html.find("Total (250)</td><td class=\"num\">250,00 €</td>"),
              std::string::npos);
    EXPECT_NE(files[1].html.find("href=\"./index.html\""), std::string::npos);
  }
}

}  // namespace
}  // namespace torvane::kavview
