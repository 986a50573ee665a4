#include "verifactu/chain_store.h"

#include <gtest/gtest.h>

#include <string>

#include "verifactu/record_fingerprint.h"

namespace torvane {
namespace {

StoredRecord Record(long long position, const std::string& previous) {
  StoredRecord record;
  record.position = position;
  record.issuer_tax_number = "B12345674";
  record.invoice_number = "0000004" + std::to_string(position);
  record.issue_date = "01-01-2027";
  record.invoice_type = "F1";
  record.tax_total = "210.00";
  record.grand_total = "1260.00";
  record.previous_fingerprint = previous;
  record.generated_at = "2027-01-01T10:00:00+01:00";
  record.fingerprint = AltaFingerprint({record.issuer_tax_number, record.invoice_number,
                                        record.issue_date, record.invoice_type, record.tax_total,
                                        record.grand_total, previous, record.generated_at});
  record.content_digest = ContentDigest("content");
  const std::string link = previous.empty()
                               ? std::string("<sf:PrimerRegistro>S</sf:PrimerRegistro>")
                               : "<sf:Huella>" + previous + "</sf:Huella></sf:RegistroAnterior>";
  record.xml = "<sf:RegistroAlta>" + link + "<sf:Huella>" + record.fingerprint +
               "</sf:Huella></sf:RegistroAlta>";
  return record;
}

// The annulment of the record at `position` - 1, chained onto it.
StoredRecord Annulment(long long position, const StoredRecord& previous) {
  StoredRecord record;
  record.annulment = true;
  record.position = position;
  record.issuer_tax_number = previous.issuer_tax_number;
  record.invoice_number = previous.invoice_number;
  record.issue_date = previous.issue_date;
  record.previous_fingerprint = previous.fingerprint;
  record.generated_at = "2027-01-02T10:00:00+01:00";
  record.fingerprint =
      AnulacionFingerprint({record.issuer_tax_number, record.invoice_number, record.issue_date,
                            previous.fingerprint, record.generated_at});
  record.xml = "<sf:RegistroAnulacion><sf:Huella>" + previous.fingerprint +
               "</sf:Huella></sf:RegistroAnterior><sf:Huella>" + record.fingerprint +
               "</sf:Huella></sf:RegistroAnulacion>";
  return record;
}

// Three chained records and the request that holds the first two.
std::string ThreeRecords() {
  const StoredRecord first = Record(1, "");
  const StoredRecord second = Record(2, first.fingerprint);
  const StoredRecord third = Record(3, second.fingerprint);
  return RecordLine(first) + RecordLine(second) + RequestLine({1, 2, "R00000001-00000002.XML"}) +
         RecordLine(third);
}

TEST(ChainStoreTest, ReadsBackWhatItWrites) {
  const std::string bytes = ThreeRecords();
  const ChainReading reading = ReadChain(bytes, true);
  ASSERT_EQ(reading.broken_line, 0) << reading.broken_reason;
  ASSERT_EQ(reading.records.size(), 3u);
  EXPECT_EQ(reading.records[2].previous_fingerprint, reading.records[1].fingerprint);
  EXPECT_EQ(reading.records[2].xml, Record(3, reading.records[1].fingerprint).xml);
  EXPECT_EQ(reading.records[0].xml, "");  // in a request file already
  ASSERT_EQ(reading.requests.size(), 1u);
  EXPECT_EQ(reading.requests[0].last, 2);
  EXPECT_EQ(reading.whole_bytes, bytes.size());
  EXPECT_FALSE(reading.torn);
}

// An annulment line reads back, chains like a record, and is found by the
// invoice it annuls.
TEST(ChainStoreTest, AnnulmentsReadBackAndChain) {
  const StoredRecord first = Record(1, "");
  const StoredRecord annulment = Annulment(2, first);
  const StoredRecord third = Record(3, annulment.fingerprint);
  const std::string bytes = RecordLine(first) + RecordLine(annulment) + RecordLine(third);
  EXPECT_EQ(RecordLine(annulment).substr(0, 2), "N\t");
  const ChainReading reading = ReadChain(bytes, true);
  ASSERT_EQ(reading.broken_line, 0) << reading.broken_reason;
  ASSERT_EQ(reading.records.size(), 3u);
  EXPECT_TRUE(reading.records[1].annulment);
  EXPECT_EQ(reading.records[1].xml, annulment.xml);
  EXPECT_EQ(RecordLine(reading.records[1]), RecordLine(annulment));
  const InvoiceInChain found = FindInvoice(bytes, first.invoice_number, first.issue_date);
  EXPECT_TRUE(found.recorded);
  EXPECT_TRUE(found.annulled);
  EXPECT_EQ(found.record_xml, first.xml);
  const InvoiceInChain other = FindInvoice(bytes, third.invoice_number, third.issue_date);
  EXPECT_TRUE(other.recorded);
  EXPECT_FALSE(other.annulled);
  EXPECT_FALSE(FindInvoice(bytes, first.invoice_number, "02-01-2027").recorded);
}

TEST(ChainStoreTest, TornTailLeavesTheWholeLinesStanding) {
  const std::string bytes = ThreeRecords();
  const std::string cut = bytes.substr(0, bytes.size() - 30);
  const ChainReading reading = ReadChain(cut, false);
  EXPECT_EQ(reading.broken_line, 0);
  EXPECT_TRUE(reading.torn);
  EXPECT_EQ(reading.records.size(), 2u);
  EXPECT_EQ(cut.substr(0, reading.whole_bytes), bytes.substr(0, reading.whole_bytes));
  EXPECT_EQ(reading.whole_bytes, cut.rfind('\n') + 1);
}

// Each way a whole line can be wrong breaks the chain at that line.
TEST(ChainStoreTest, FaultsBreakTheChainAtTheirLine) {
  const StoredRecord first = Record(1, "");
  const StoredRecord second = Record(2, first.fingerprint);
  StoredRecord annulment_of_another = Annulment(2, first);
  annulment_of_another.invoice_number = "00000049";
  StoredRecord annulment_as_an_alta = Annulment(2, first);
  annulment_as_an_alta.xml = second.xml;
  StoredRecord changed_amount = second;
  changed_amount.grand_total = "1261.00";  // the check is made anew; the Huella no longer agrees
  StoredRecord gap = Record(3, first.fingerprint);
  StoredRecord wrong_link = Record(2, Record(1, "x").fingerprint);
  std::string flipped = RecordLine(second);
  flipped[40] ^= 1;
  const struct {
    std::string second_line;
    const char* reason;
  } cases[] = {
      {RecordLine(changed_amount), "Huella does not agree"},
      {RecordLine(gap), "position out of sequence"},
      {RecordLine(wrong_link), "link to the previous record"},
      {flipped, "check does not agree"},
      {"A\tshort\n", "check does not agree"},
      {RecordLine(annulment_of_another), "Huella does not agree"},
      {RecordLine(annulment_as_an_alta), "record XML of another Huella"},
  };
  for (const auto& c : cases) {
    const ChainReading reading = ReadChain(RecordLine(first) + c.second_line, false);
    EXPECT_EQ(reading.broken_line, 2) << c.reason;
    EXPECT_EQ(reading.broken_reason, c.reason);
    EXPECT_EQ(reading.records.size(), 1u) << c.reason;
  }
}

}  // namespace
}  // namespace torvane
