// Where a run's invoices go: the base-32 names of the run, a second invoice
// of one unit in one run, and which invoices reach the file list when files
// or the list fail.
#include "driver/invoice_filing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "facturae/facturae_invoice.h"
#include "platform/memory_file_system.h"
#include "tests/facturae/golden_invoice.h"
#include "tests/facturae/invoice_fixture.h"
#include "tests/test_support.h"

namespace torvane::testing {
namespace {

using InvoiceFilingTest = InvoiceFixture;

TEST(InvoiceFileNameTest, Base32LeastSignificantDigitFirst) {
  const struct {
    const char* digits;
    const char* name;
  } cases[] = {
      {"2009123101", "T8I1SR1"},
      {"32", "01"},
      {"31", "V"},
      {"1", "1"},
      {"0", "0"},
      {"00000000", "0"},
      {"", "0"},
      {"0032", "01"},
      {"1024", "001"},
      // Beyond the digits a double holds exactly, neighbours stay apart.
      {"2009123112345678901234", "IVRNM7DS9PBKEM1"},
      {"2009123112345678901235", "JVRNM7DS9PBKEM1"},
      {"20091231123456789012345678901234567890", "IM2U37G3PI6BOM3ETHLO2NL3F"},
  };
  for (const auto& c : cases) EXPECT_EQ(InvoiceFileName(c.digits), c.name) << c.digits;
}

// Packed digits, two to a byte, as the run's keys hold them.
std::string Packed(std::string_view digits) {
  std::string bytes;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<char>(128 + (digits[i] - '0') * 10 + (digits[i + 1] - '0')));
  }
  return bytes;
}

TEST_F(InvoiceFilingTest, LongBatchReferencesGetNamesOfTheirOwn) {
  run_.BatchReference = Packed("123456789012345678901234");
  EXPECT_EQ(Write().invoice.file_name, std::string(kUnitFolder) + "\\IVBDPL007HU50FOR4I5RF.xml");
}

TEST_F(InvoiceFilingTest, NeighbouringLongBatchReferenceDiffers) {
  run_.BatchReference = Packed("123456789012345678901235");
  EXPECT_EQ(Write().invoice.file_name, std::string(kUnitFolder) + "\\JVBDPL007HU50FOR4I5RF.xml");
}

TEST_F(InvoiceFilingTest, UnitBilledTwiceKeepsBothInvoices) {
  const InvoiceOutcome first = Write();
  figures_.InvoiceNumber = "00000043";
  const InvoiceOutcome second = Write();
  figures_.InvoiceNumber = "00000044";
  const InvoiceOutcome third = Write();
  PutUnit(unit::kUnitKey, "\x80\x8C\x80\x84");  // unit 0004: a folder of its own
  const InvoiceOutcome other = Write();

  const std::string folder = std::string(kUnitFolder) + "\\";
  EXPECT_EQ(first.invoice.file_name, folder + "T8I1SR1.xml");
  EXPECT_EQ(second.invoice.file_name, folder + "T8I1SR1_2.xml");
  EXPECT_EQ(third.invoice.file_name, folder + "T8I1SR1_3.xml");
  EXPECT_EQ(other.invoice.file_name, "C:\\KAV\\DOCUMENT\\VER\\0012\\0004\\T8I1SR1.xml");
  EXPECT_NE(Invoice(first.invoice.file_name).find("<InvoiceNumber>00000042<"), std::string::npos);
  EXPECT_NE(Invoice(second.invoice.file_name).find("<InvoiceNumber>00000043<"), std::string::npos);
  EXPECT_NE(Invoice(third.invoice.file_name).find("<InvoiceNumber>00000044<"), std::string::npos);
  EXPECT_EQ(FileList(), first.invoice.file_name + "\r\n" + second.invoice.file_name + "\r\n" +
                            third.invoice.file_name + "\r\n" + other.invoice.file_name + "\r\n");
}

// Many units, each billed twice in one run: every second invoice is "_2",
// however many folders the run has counted.
TEST_F(InvoiceFilingTest, EveryUnitOfManyBilledTwiceGetsItsSecondName) {
  constexpr int kUnits = 3000;
  for (int pass = 1; pass <= 2; ++pass) {
    for (int number = 0; number < kUnits; ++number) {
      PutUnit(unit::kUnitKey, std::string("\x80\x8C") + static_cast<char>(0x80 + number / 100) +
                                  static_cast<char>(0x80 + number % 100));
      const InvoiceOutcome outcome = Write();
      const std::string digits = std::to_string(10000 + number).substr(1);
      ASSERT_EQ(outcome.invoice.file_name, "C:\\KAV\\DOCUMENT\\VER\\0012\\" + digits +
                                               (pass == 1 ? "\\T8I1SR1.xml" : "\\T8I1SR1_2.xml"));
    }
  }
}

TEST_F(InvoiceFilingTest, OnlyDirectDebitsAreListed) {
  for (const char* series : {"A", "F", "b", " "}) {
    PutUnit(unit::kReceiptSeries, series);
    const InvoiceOutcome outcome = Write();
    EXPECT_TRUE(outcome.written) << series;
    EXPECT_FALSE(outcome.listed) << series;
    const std::string invoice = Invoice(outcome.invoice.file_name);
    EXPECT_NE(invoice.find("<PaymentMeans>01</PaymentMeans>"), std::string::npos) << series;
    EXPECT_EQ(invoice.find("AccountToBeDebited"), std::string::npos) << series;
  }
  EXPECT_EQ(FileList(), "");
}

TEST_F(InvoiceFilingTest, InvoiceThatFailedToWriteIsNotListed) {
  fs_.FailWritesTo(kInvoicePath);
  const InvoiceOutcome outcome = Write();
  EXPECT_EQ(outcome.invoice.file_name, kInvoicePath);
  EXPECT_FALSE(outcome.written);
  EXPECT_FALSE(outcome.listed);
  EXPECT_EQ(FileList(), "");
}

TEST_F(InvoiceFilingTest, InvoiceWhoseFolderCannotBeMadeIsNotListed) {
  fs_.SetFile("C:\\KAV\\DOCUMENT", "a file where the folder should be");
  const InvoiceOutcome outcome = Write();
  EXPECT_FALSE(outcome.written);
  EXPECT_FALSE(outcome.listed);
  EXPECT_FALSE(fs_.GetFile(kInvoicePath).has_value());
  EXPECT_EQ(FileList(), "");
}

TEST_F(InvoiceFilingTest, WithoutFileListTheInvoiceIsStillWritten) {
  without_file_list_ = true;
  const InvoiceOutcome outcome = Write();
  EXPECT_TRUE(outcome.written);
  EXPECT_FALSE(outcome.listed);
  EXPECT_EQ(Invoice(), GoldenInvoice());
}

TEST_F(InvoiceFilingTest, FailedFileListLineIsReported) {
  fs_.FailWritesTo(kFileListPath);
  const InvoiceOutcome outcome = Write();
  EXPECT_TRUE(outcome.written);
  EXPECT_FALSE(outcome.listed);
}

TEST_F(InvoiceFilingTest, ExistingFileFromAnEarlierRunIsReplaced) {
  fs_.SetFile(kInvoicePath, std::string(20000, 'x'));
  EXPECT_TRUE(Write().written);
  EXPECT_EQ(Invoice(), GoldenInvoice());
}

// Writing on a second thread leaves what writing inline leaves: the same
// files, the same list and the same outcomes in the same order, each with
// the report's facts and the billing record it was issued with, with
// refused folders, failed writes, units billed twice, and a full queue
// (as many invoices untold as may be on their way at once).
TEST_F(InvoiceFilingTest, WritingBehindLeavesWhatWritingInlineLeaves) {
  constexpr int kUnits = 40;
  constexpr int kInvoices = 150;
  constexpr int kUntoldFirst = static_cast<int>(InvoiceFiling::kJobsInFlight);
  std::vector<Receipt> receipts;
  std::vector<BillingRecord> records;
  for (int i = 0; i < kInvoices; ++i) {
    const int number = i % kUnits;
    PutUnit(unit::kUnitKey, std::string("\x80\x8C") + static_cast<char>(0x80 + number / 100) +
                                static_cast<char>(0x80 + number % 100));
    PutUnit(unit::kReceiptSeries, i % 3 == 0 ? "A" : "B");
    figures_.InvoiceNumber = std::to_string(10000000 + i);
    receipts.push_back(MakeReceipt());
    BillingRecord record;
    record.invoice_number = figures_.InvoiceNumber;
    records.push_back(record);
  }
  // Signed 3.2.2 invoices too: writing behind, the second thread makes the
  // signatures of the invoices issued while it has few to store.
  FakeClock clock;
  clock.utc_seconds = 1798761600;
  FixedSigningKey key;
  const auto file_all = [&](MemoryFileSystem& fs, InvoiceWriting writing, bool signed_322) {
    for (const char* folder : {"C:", "C:\\TMP"}) fs.CreateFolder(folder);
    fs.SetLink("C:\\KAV\\DOCUMENT\\VER\\0012\\0007");
    fs.FailWritesTo("C:\\KAV\\DOCUMENT\\VER\\0012\\0009\\T8I1SR1_2.xml");
    std::unique_ptr<File> list = fs.Open(kFileListPath, FileAccess::kWrite, FileSharing::kShareRead,
                                         FileCreation::kCreateOrTruncate);
    FacturaeInvoiceWriter writer(signed_322 ? FacturaeVersion::k322 : FacturaeVersion::k30, firm_,
                                 session_.Language, kHost, signed_322 ? &key : nullptr, &clock);
    InvoiceFiling filing(fs, session_.RootDirectory, run_, writer, list.get(), writing);
    std::vector<InvoiceOutcome> outcomes;
    InvoiceOutcome outcome;
    for (int i = 0; i < kInvoices; ++i) {
      const auto at = static_cast<size_t>(i);
      filing.Issue(receipts[at], i % 2 == 0 ? &records[at] : nullptr, false);
      if (i + 1 < kUntoldFirst) continue;
      while (filing.NextOutcome(false, &outcome)) outcomes.push_back(outcome);
    }
    while (filing.NextOutcome(true, &outcome)) outcomes.push_back(outcome);
    EXPECT_FALSE(filing.NextOutcome(true, &outcome));
    return outcomes;
  };
  for (const bool signed_322 : {false, true}) {
    SCOPED_TRACE(signed_322 ? "signed 3.2.2" : "3.0");
    MemoryFileSystem inline_fs;
    MemoryFileSystem behind_fs;
    const std::vector<InvoiceOutcome> inline_outcomes =
        file_all(inline_fs, InvoiceWriting::kInline, signed_322);
    const std::vector<InvoiceOutcome> behind_outcomes =
        file_all(behind_fs, InvoiceWriting::kBehind, signed_322);
    ASSERT_EQ(inline_outcomes.size(), static_cast<size_t>(kInvoices));
    EXPECT_EQ(behind_outcomes, inline_outcomes);
    EXPECT_EQ(behind_fs.GetFile(kFileListPath), inline_fs.GetFile(kFileListPath));
    int written = 0;
    for (size_t i = 0; i < inline_outcomes.size(); ++i) {
      const InvoiceOutcome& outcome = inline_outcomes[i];
      EXPECT_EQ(behind_fs.GetFile(outcome.invoice.file_name),
                inline_fs.GetFile(outcome.invoice.file_name))
          << outcome.invoice.file_name;
      // What the report and the billing record need comes back with the
      // invoice it was issued with.
      EXPECT_EQ(outcome.invoice.invoice_number, receipts[i].figures.InvoiceNumber);
      EXPECT_EQ(outcome.invoice.unit_key, receipts[i].unit_key);
      EXPECT_EQ(outcome.invoice.direct_debit, receipts[i].direct_debit);
      EXPECT_EQ(outcome.invoice.total_cents, receipts[i].payable_cents);
      EXPECT_EQ(outcome.recorded, i % 2 == 0);
      if (outcome.recorded) {
        EXPECT_EQ(outcome.record, records[i]);
      }
      if (outcome.written) ++written;
    }
    // Unit 0007's four invoices go nowhere; one of unit 0009's fails.
    EXPECT_EQ(written, kInvoices - 4 - 1);
    EXPECT_EQ(inline_outcomes[40].invoice.file_name,
              "C:\\KAV\\DOCUMENT\\VER\\0012\\0000\\T8I1SR1_2.xml");
    EXPECT_EQ(inline_fs.GetFile(inline_outcomes[1].invoice.file_name)->find("ds:Signature") !=
                  std::string::npos,
              signed_322);
  }
}

// The filing's destruction waits for the invoices issued, told or not.
TEST_F(InvoiceFilingTest, EndingWaitsForEveryInvoiceIssued) {
  constexpr int kInvoices = 20;
  const Receipt receipt = MakeReceipt();  // before the second thread uses the files
  {
    std::unique_ptr<File> list = fs_.Open(kFileListPath, FileAccess::kWrite,
                                          FileSharing::kShareRead, FileCreation::kCreateOrTruncate);
    FacturaeInvoiceWriter writer(FacturaeVersion::k30, firm_, session_.Language, kHost);
    InvoiceFiling filing(fs_, session_.RootDirectory, run_, writer, list.get(),
                         InvoiceWriting::kBehind);
    for (int i = 0; i < kInvoices; ++i) filing.Issue(receipt, nullptr, false);
  }
  for (int i = 1; i <= kInvoices; ++i) {
    const std::string name = std::string(kUnitFolder) + "\\T8I1SR1" +
                             (i == 1 ? std::string() : "_" + std::to_string(i)) + ".xml";
    EXPECT_TRUE(fs_.GetFile(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace torvane::testing
