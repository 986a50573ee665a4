// Tests of one unit's turn over the real table registry on the fake record
// manager, with the real receipt evaluation (whose rules are tested in
// tests/receipts/receipt_evaluation_test.cc): which records it reads, the
// concept lookups, the numbering, and what reaches the invoice output and
// the run report, in which order.
#include "driver/unit_invoicing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/packed_digits.h"
#include "base/text_lines.h"
#include "tests/fake_tables.h"

namespace torvane {
namespace {

using testing::BillEverything;
using testing::ConceptRecord;
using testing::EstateRecord;
using testing::FakeRunTables;
using testing::OwnerRecord;
using testing::RecordingInvoiceOutput;
using testing::RentOf;
using testing::TwoClasses;
using testing::UnitFields;
using testing::UnitRecord;

const std::string kBlankName(20, ' ');

class UnitInvoicingTest : public ::testing::Test {
 protected:
  UnitInvoicingTest()
      : run_(BillEverything()),
        taxes_(TwoClasses()),
        report_(nullptr),
        texts_(tables_.files, "", "CAT", "TORVANE1"),
        invoicing_(tables_.registry, tables_.buffers(), run_, taxes_, texts_, output_, report_) {
    Load(tables_.owner_buffer.data(), OwnerRecord(7, 41, {{12, 0}}, "ESB12345678"));
    Load(tables_.estate_buffer.data(), EstateRecord(12));
  }

  static void Load(uint8_t* buffer, const std::string& record) {
    std::memcpy(buffer, record.data(), record.size());
  }

  ReceiptResult Evaluate(const UnitFields& fields, int vat_class = 0) {
    Load(tables_.unit_buffer.data(), UnitRecord(fields));
    return invoicing_.InvoiceUnit(vat_class, counter_);
  }

  const InvoiceFigures& LastFigures() const { return output_.receipts.back().figures; }

  std::vector<std::string> ConceptKeysSent() const {
    return tables_.manager.KeysSent(kOpGetEqual, "TVRebut");
  }

  FakeRunTables tables_;
  RunParameters run_;
  TaxSettings taxes_;
  RecordingInvoiceOutput output_;
  RunReport report_;
  LanguageTexts texts_;
  UnitInvoicing invoicing_;
  long long counter_ = 41;
};

TEST_F(UnitInvoicingTest, UnitNotDueReadsNothingAndKeepsTheNumber) {
  UnitFields never = RentOf(1000);
  never.period_months = 0;
  UnitFields outside = RentOf(1000);
  outside.series = 'X';
  EXPECT_EQ(Evaluate(never), ReceiptResult::kNotDue);
  EXPECT_EQ(Evaluate(outside), ReceiptResult::kNotDue);
  EXPECT_EQ(Evaluate(RentOf(1000), 2), ReceiptResult::kUndefinedVatClass);
  EXPECT_TRUE(tables_.manager.requests.empty());
  EXPECT_TRUE(output_.receipts.empty());
  EXPECT_EQ(counter_, 41);
}

TEST_F(UnitInvoicingTest, ConceptWalkLooksUpEachBilledConcept) {
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x01, "LLOGUER", true, true));
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x02, "COMUNITAT", false, false));
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x8F, "ASSEGURANCA", true, false));
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x87, "AIGUA", false, true));
  UnitFields fields;
  fields.fixed = {1000, 200, 0, 0, 0, 0, 0, 0, 0, 0};
  fields.extra = {{{115, 300}, {-4, 999}, {0, 777}}};  // code 115: key byte of 15
  fields.instalment_code = 7;
  fields.instalment_count = 2;
  fields.instalment_amount = 50;
  ASSERT_EQ(Evaluate(fields), ReceiptResult::kInvoiced);

  std::vector<std::string> expected_keys;
  for (char key = 1; key <= 10; ++key) expected_keys.emplace_back(1, key);
  expected_keys.emplace_back(1, '\x8F');
  expected_keys.emplace_back(1, '\x87');
  EXPECT_EQ(ConceptKeysSent(), expected_keys);

  const InvoiceFigures& f = LastFigures();
  EXPECT_EQ(f.ConceptNames[0], "LLOGUER" + std::string(13, ' '));
  EXPECT_EQ(f.ConceptNames[1], "COMUNITAT" + std::string(11, ' '));
  EXPECT_EQ(f.ConceptNames[2], "");  // amount 0: no name
  EXPECT_EQ(f.ConceptNames[10], "ASSEGURANCA" + std::string(9, ' '));
  EXPECT_EQ(f.ConceptNames[11], "");  // negative code: absent
  EXPECT_EQ(f.ConceptNames[12], "");  // code 0: absent, whatever the amount
  EXPECT_EQ(f.ConceptNames[13], "AIGUA" + std::string(15, ' '));
  const double expected_amounts[kConceptCount] = {1000, 200, 0, 0, 0, 0, 0, 0, 0, 0, 300, 0, 0, 50};
  for (size_t i = 0; i < kConceptCount; ++i) {
    EXPECT_EQ(f.ConceptAmounts[i], expected_amounts[i]) << "concept " << i + 1;
  }
  EXPECT_EQ(f.ConceptTotal, 1550);
  EXPECT_EQ(f.VatBase, 1300);          // 1000 + 300
  EXPECT_EQ(f.WithholdingBase, 1050);  // 1000 + 50
}

TEST_F(UnitInvoicingTest, MissingOrLockedConceptBearsBothTaxesWithABlankName) {
  // Concept 1 is found bearing neither tax; concept 2 is locked and concept
  // 3 missing: both must see the reset values, not concept 1's flags.
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x01, "LLOGUER", false, false));
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x02, "LOCKED", false, false));
  tables_.manager.FailKey("TVRebut", std::string(1, '\x02'), 84);
  UnitFields fields;
  fields.fixed = {1000, 200, 30, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(Evaluate(fields), ReceiptResult::kInvoiced);
  const InvoiceFigures& f = LastFigures();
  EXPECT_EQ(f.ConceptNames[1], kBlankName);
  EXPECT_EQ(f.ConceptNames[2], kBlankName);
  EXPECT_EQ(f.VatBase, 230);
  EXPECT_EQ(f.WithholdingBase, 230);
}

// A concept found is read once a run; one that was locked or missing is
// read again at the next unit that names it, and kept once found.
TEST_F(UnitInvoicingTest, ConceptFoundIsReadOnceLockedOneAgain) {
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x01, "LLOGUER", false, false));
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x02, "AIGUA", true, false));
  tables_.manager.FailKey("TVRebut", std::string(1, '\x02'), 84);
  UnitFields fields;
  fields.fixed = {1000, 200, 0, 0, 0, 0, 0, 0, 0, 0};
  const auto sent = [&](char key) {
    const std::vector<std::string> keys = ConceptKeysSent();
    return std::count(keys.begin(), keys.end(), std::string(1, key));
  };

  ASSERT_EQ(Evaluate(fields), ReceiptResult::kInvoiced);
  EXPECT_EQ(LastFigures().ConceptNames[1], kBlankName);  // locked: the reset values
  ASSERT_EQ(Evaluate(fields), ReceiptResult::kInvoiced);
  EXPECT_EQ(sent('\x01'), 1);
  EXPECT_EQ(sent('\x02'), 2);
  EXPECT_EQ(sent('\x03'), 2);  // missing

  tables_.manager.UnfailKey("TVRebut", std::string(1, '\x02'));
  for (int unit = 0; unit < 2; ++unit) {
    ASSERT_EQ(Evaluate(fields), ReceiptResult::kInvoiced);
    const InvoiceFigures& f = LastFigures();
    EXPECT_EQ(TrimTrailingBlanks(f.ConceptNames[0]), "LLOGUER");
    EXPECT_EQ(TrimTrailingBlanks(f.ConceptNames[1]), "AIGUA");
    EXPECT_EQ(f.VatBase, 200);
    EXPECT_EQ(f.WithholdingBase, 0);
  }
  EXPECT_EQ(sent('\x01'), 1);
  EXPECT_EQ(sent('\x02'), 3);
}

// A concept the run does not bill is still looked up (the evaluation drops
// it).
TEST_F(UnitInvoicingTest, ConceptNotSelectedIsStillLookedUp) {
  run_.ConceptSelected[1] = false;   // concept 2
  run_.ConceptSelected[10] = false;  // concept 11
  UnitFields fields;
  fields.fixed = {1000, 200, 0, 0, 0, 0, 0, 0, 0, 0};
  fields.extra = {{{15, 300}, {0, 0}, {0, 0}}};
  ASSERT_EQ(Evaluate(fields), ReceiptResult::kInvoiced);
  EXPECT_EQ(LastFigures().ConceptTotal, 1000);
  EXPECT_EQ(ConceptKeysSent().size(), 11u);
}

TEST_F(UnitInvoicingTest, InvoicesAreNumberedFromTheCounter) {
  UnitFields not_due = RentOf(1000);
  not_due.period_months = 0;
  ASSERT_EQ(Evaluate(RentOf(1000)), ReceiptResult::kInvoiced);
  ASSERT_EQ(Evaluate(not_due), ReceiptResult::kNotDue);
  ASSERT_EQ(Evaluate(RentOf(0)), ReceiptResult::kNothingToBill);
  ASSERT_EQ(Evaluate(RentOf(1000)), ReceiptResult::kInvoiced);
  ASSERT_EQ(output_.receipts.size(), 2u);
  EXPECT_EQ(output_.receipts[0].figures.InvoiceNumber, "00000042");
  EXPECT_EQ(output_.receipts[1].figures.InvoiceNumber, "00000043");
  EXPECT_EQ(counter_, 43);

  counter_ = 99999999;  // the number keeps its last eight digits
  ASSERT_EQ(Evaluate(RentOf(1000)), ReceiptResult::kInvoiced);
  EXPECT_EQ(LastFigures().InvoiceNumber, "00000000");
}

TEST_F(UnitInvoicingTest, FiguresOfOneUnitDoNotLeakIntoTheNext) {
  // Concept 20 bears neither tax; the next unit has no extra concept, whose
  // slot bears both, as a slot that names no concept always does.
  tables_.manager.PutRecord("TVRebut", ConceptRecord(0x94, "NETEJA", false, false));
  UnitFields first;
  first.fixed[4] = 500;
  first.extra[0] = {20, 300};
  ASSERT_EQ(Evaluate(first), ReceiptResult::kInvoiced);
  ASSERT_FALSE(LastFigures().ConceptBearsVat[10]);
  ASSERT_EQ(Evaluate(RentOf(1000)), ReceiptResult::kInvoiced);
  const InvoiceFigures& f = LastFigures();
  EXPECT_EQ(f.ConceptNames[4], "");
  EXPECT_EQ(f.ConceptAmounts[4], 0);
  EXPECT_EQ(f.ConceptAmounts[10], 0);
  EXPECT_TRUE(f.ConceptBearsVat[10]);
  EXPECT_TRUE(f.ConceptBearsWithholding[10]);
  EXPECT_EQ(f.ConceptTotal, 1000);
  EXPECT_EQ(f.VatBase, 1000);
}

TEST_F(UnitInvoicingTest, ReceiptCarriesTheRunRecordsAndThePeriodText) {
  UnitFields fields = RentOf(1000);
  fields.number = 8;
  fields.series = 'B';
  fields.period_months = 3;
  fields.timing = 'V';
  fields.withholding = true;
  run_.ReceiptDate = CalendarDate{2009, 3, 1};
  ASSERT_EQ(Evaluate(fields), ReceiptResult::kInvoiced);
  ASSERT_EQ(output_.receipts.size(), 1u);
  const Receipt& receipt = output_.receipts[0];
  EXPECT_EQ(receipt.unit_key, UnitRecord(fields).substr(0, 4));
  EXPECT_EQ(receipt.unit_digits, "00120008");
  EXPECT_EQ(receipt.owner_tax_number, "ESB12345678      ");  // the field as stored
  EXPECT_EQ(receipt.owner_name.substr(0, 10), "OWNER*TEST");
  EXPECT_EQ(receipt.tenant_name.substr(0, 11), "TENANT*TEST");
  EXPECT_EQ(receipt.figures.AddressLine, "C. MAJOR 1r 2a");  // the estate in its buffer
  EXPECT_EQ(receipt.figures.InvoiceNumber, "00000042");
  EXPECT_EQ(receipt.period_text, "TRIMESTRAL VEN\x80UT");  // no language file: as written
  EXPECT_EQ(receipt.issue_date.month, 3);
  EXPECT_EQ(receipt.payable_cents, 1000 + 100 - 190);
}

// What the evaluation tells the run report about each invoice.
class UnitInvoicingReportTest : public ::testing::Test {
 protected:
  std::string RunOne(char series, bool written, bool listed) {
    MemoryFileSystem fs;
    fs.CreateFolder("TMP");
    std::unique_ptr<File> file = RunReport::OpenReportFile(fs, "TMP\\");
    RunReport report(file.get());
    RunParameters run = BillEverything();
    TaxSettings taxes = TwoClasses();
    output_.receipts.clear();
    output_.written = written;
    output_.listed = listed;
    LanguageTexts texts(tables_.files, "", "CAT", "TORVANE1");
    UnitInvoicing invoicing(tables_.registry, tables_.buffers(), run, taxes, texts, output_,
                            report);
    const std::string owner = OwnerRecord(7, 41, {{12, 0}}, "ESB12345678  ");
    std::memcpy(tables_.owner_buffer.data(), owner.data(), owner.size());
    UnitFields fields = RentOf(1000);
    fields.withholding = true;
    fields.series = series;
    const std::string unit = UnitRecord(fields);
    std::memcpy(tables_.unit_buffer.data(), unit.data(), unit.size());
    long long counter = 41;
    (void)invoicing.InvoiceUnit(0, counter);
    file->Close();
    return fs.GetFile("TMP\\TORVANE1.LOG").value_or("");
  }

  FakeRunTables tables_;
  RecordingInvoiceOutput output_;
};

TEST_F(UnitInvoicingReportTest, InvoiceLinesCarryThePayableTotal) {
  // 1000 + 10% VAT (100) - 19% withholding (190) = 910 cents.
  EXPECT_EQ(RunOne('A', true, false),
            "INVOICE\tINVOICE1.xml\tESB12345678\t00120003\t00000042\t9.10\r\n");
  EXPECT_EQ(RunOne('B', true, true),
            "INVOICE\tINVOICE1.xml\tESB12345678\t00120003\t00000042\t9.10\r\n");
}

TEST_F(UnitInvoicingReportTest, ProblemsAreReported) {
  EXPECT_EQ(RunOne('A', false, false),
            "NOT-WRITTEN\tINVOICE1.xml\tESB12345678\t00120003\t00000042\t9.10\r\n");
  EXPECT_EQ(RunOne('B', true, false),
            "INVOICE\tINVOICE1.xml\tESB12345678\t00120003\t00000042\t9.10\r\n"
            "NOT-LISTED\tINVOICE1.xml\tESB12345678\t00120003\t00000042\t9.10\r\n");
  EXPECT_EQ(RunOne('B', false, false),
            "NOT-WRITTEN\tINVOICE1.xml\tESB12345678\t00120003\t00000042\t9.10\r\n"
            "NOT-LISTED\tINVOICE1.xml\tESB12345678\t00120003\t00000042\t9.10\r\n");
}

}  // namespace
}  // namespace torvane
