// kavdata verifactu check over an installation's chain stores: a line per
// issuer, in name order, and false as soon as one chain is not whole.
#include "tools/chain_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "platform/memory_file_system.h"
#include "tests/verifactu/sending_fixture.h"
#include "verifactu/answer_store.h"
#include "verifactu/chain_store.h"
#include "verifactu/record_fingerprint.h"

namespace torvane::kavdata {
namespace {

// Builds a one-line store holding an issuer's first record, with its fingerprint computed from its
// own fields so it reads as whole. Tests use it as a good store, as a store of the wrong issuer,
// and as a base to corrupt.
std::string OneRecordStore(const std::string& issuer) {
  StoredRecord record;
  record.position = 1;
  record.issuer_tax_number = issuer;
  record.invoice_number = "00000001";
  record.issue_date = "01-01-2027";
  record.invoice_type = "F1";
  record.tax_total = "0.00";
  record.grand_total = "100.00";
  record.generated_at = "2027-01-01T10:00:00+01:00";
  record.fingerprint = AltaFingerprint(
      {issuer, "00000001", "01-01-2027", "F1", "0.00", "100.00", "", record.generated_at});
  record.xml = "<sf:PrimerRegistro>S</sf:PrimerRegistro><sf:Huella>" + record.fingerprint +
               "</sf:Huella></sf:RegistroAlta>";
  return RecordLine(record);
}

// kavsend's answers beside a store: whole lines, and answers to the
// store's requests only.
TEST(ChainCheckTest, JudgesTheAnswersKept) {
  // Two requests are written, records 1 to 2 and 3 to 3. kept answers the first. stranger answers
  // records 1 to 3, a request the store does not note.
  MemoryFileSystem fs;
  sending_fixture::WriteIssuer(fs, "A1111111A", {{1, 2}, {3, 3}});
  AgencyAnswer answer;
  answer.kind = AnswerKind::kAnswer;
  answer.submission_state = "Correcto";
  answer.csv = "CSV0000000000001";
  const std::string kept =
      AnswerLines({1, 2, "R00000001-00000002.XML"}, {}, answer, "2027-01-02T09:00:00Z");
  const std::string stranger =
      AnswerLines({1, 3, "R00000001-00000003.XML"}, {}, answer, "2027-01-02T09:00:00Z");
  const struct {
    std::string answers;
    bool whole;
    const char* says;
  } cases[] = {
      {kept, true, "\t1 requests answered\n"},
      {kept + stranger, false, "answers a request the chain store does not note"},
      {kept.substr(0, kept.size() - 5), false, "answers end in a torn line of"},
      {"S\t1\n", false, "answers broken at line 1: check does not agree"},
  };
  // Each case overwrites RESPOSTES.TXT in the same file system, so only the answers differ between
  // cases. Out is searched for the phrase that names the verdict.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    fs.SetFile("R\\VERIFACTU\\A1111111A\\RESPOSTES.TXT", c.answers);
    std::ostringstream out;
    EXPECT_EQ(CheckChainStores(fs, "R", out), c.whole ? ChainCheck::kWhole : ChainCheck::kNotWhole);
    EXPECT_NE(out.str().find(c.says), std::string::npos) << out.str();
  }
}

// Three issuer folders: A17000001 and B12345674 hold whole stores. C00000000 has "A\t2" appended
// with no line end, a torn tail of 3 bytes.
TEST(ChainCheckTest, OneLinePerIssuerAndFalseOnABrokenOrTornChain) {
  MemoryFileSystem fs;
  for (const char* folder : {"R", "R\\VERIFACTU", "R\\VERIFACTU\\A17000001",
                             "R\\VERIFACTU\\B12345674", "R\\VERIFACTU\\C00000000"}) {
    ASSERT_TRUE(fs.CreateFolder(folder));
  }
  const std::string whole = OneRecordStore("B12345674");
  fs.SetFile("R\\VERIFACTU\\B12345674\\CADENA.TXT", whole);
  std::ostringstream out;
  fs.SetFile("R\\VERIFACTU\\A17000001\\CADENA.TXT", OneRecordStore("A17000001"));
  fs.SetFile("R\\VERIFACTU\\C00000000\\CADENA.TXT", OneRecordStore("C00000000") + "A\t2");
  // A torn tail makes the result not whole, while C's line still reports its one good record.
  EXPECT_EQ(CheckChainStores(fs, "R", out), ChainCheck::kNotWhole);
  const std::string text = out.str();
  // Lines come in name order: A17000001 opens the output at offset 0, and B12345674 follows after
  // a line break with its last fingerprint.
  EXPECT_EQ(text.find("A17000001\t1 records\t"), 0u) << text;
  EXPECT_NE(text.find("\nB12345674\t1 records\t" + ReadChain(whole, false).records[0].fingerprint),
            std::string::npos);
  EXPECT_NE(text.find("C00000000\t1 records\t"), std::string::npos);
  EXPECT_NE(text.find("torn tail of 3 bytes"), std::string::npos);

  // With C's tail gone, every store is whole and the result turns to kWhole.
  fs.SetFile("R\\VERIFACTU\\C00000000\\CADENA.TXT", OneRecordStore("C00000000"));
  std::ostringstream whole_out;
  EXPECT_EQ(CheckChainStores(fs, "R", whole_out), ChainCheck::kWhole) << whole_out.str();

  std::string broken = OneRecordStore("C00000000");
  broken[20] = 'X';
  fs.SetFile("R\\VERIFACTU\\C00000000\\CADENA.TXT", broken);
  std::ostringstream broken_out;
  EXPECT_EQ(CheckChainStores(fs, "R", broken_out), ChainCheck::kNotWhole);
  EXPECT_NE(broken_out.str().find("C00000000\tbroken at line 1: check does not agree"),
            std::string::npos);
}

// The check refuses what the run refuses and passes what the run accepts.
TEST(ChainCheckTest, JudgesAsTheRunDoes) {
  // Each case names itself, builds its layout on a fresh file system, and gives the exact output
  // expected, not just a phrase.
  struct Case {
    const char* name;
    void (*make)(MemoryFileSystem& fs);
    ChainCheck result;
    const char* line;
  };
  const Case cases[] = {
      {"an issuer folder with no store yet",
       [](MemoryFileSystem& fs) { ASSERT_TRUE(fs.CreateFolder("R\\VERIFACTU\\B12345674")); },
       ChainCheck::kWhole, "B12345674\t0 records\t-\n"},
      {"another issuer's store copied in",
       [](MemoryFileSystem& fs) {
         ASSERT_TRUE(fs.CreateFolder("R\\VERIFACTU\\B12345674"));
         fs.SetFile("R\\VERIFACTU\\B12345674\\CADENA.TXT", OneRecordStore("A17000001"));
       },
       ChainCheck::kNotWhole, "B12345674\tbroken at line 1: record of another issuer\n"},
      {"a linked store",
       [](MemoryFileSystem& fs) {
         ASSERT_TRUE(fs.CreateFolder("R\\VERIFACTU\\B12345674"));
         fs.SetLink("R\\VERIFACTU\\B12345674\\CADENA.TXT");
       },
       ChainCheck::kNotWhole, "B12345674\tR\\VERIFACTU\\B12345674\\CADENA.TXT not a plain file\n"},
      {"a hard-linked store",
       [](MemoryFileSystem& fs) {
         ASSERT_TRUE(fs.CreateFolder("R\\VERIFACTU\\B12345674"));
         fs.SetFile("R\\VERIFACTU\\B12345674\\CADENA.TXT", OneRecordStore("B12345674"));
         fs.SetLinkCount("R\\VERIFACTU\\B12345674\\CADENA.TXT", 2);
       },
       ChainCheck::kNotWhole,
       "B12345674\tR\\VERIFACTU\\B12345674\\CADENA.TXT a file with more than one name\n"},
      {"VERIFACTU a plain file", [](MemoryFileSystem& fs) { fs.SetFile("R\\VERIFACTU", ""); },
       ChainCheck::kNotWhole, "R\\VERIFACTU\\: not a plain folder\n"},
      {"a request file holding records the store lacks",
       [](MemoryFileSystem& fs) {
         ASSERT_TRUE(fs.CreateFolder("R\\VERIFACTU\\B12345674"));
         fs.SetFile("R\\VERIFACTU\\B12345674\\CADENA.TXT", OneRecordStore("B12345674"));
         fs.SetFile("R\\VERIFACTU\\B12345674\\R00000001-00000002.XML", "");
       },
       ChainCheck::kNotWhole,
       "B12345674\tR\\VERIFACTU\\B12345674\\CADENA.TXT lacks records its request files hold\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    ASSERT_TRUE(fs.CreateFolder("R"));
    // The case is picked by its name: that case needs R\VERIFACTU to be a plain file, so the
    // folder must not exist first.
    if (std::string(c.name) != "VERIFACTU a plain file") {
      ASSERT_TRUE(fs.CreateFolder("R\\VERIFACTU"));
    }
    c.make(fs);
    std::ostringstream out;
    EXPECT_EQ(CheckChainStores(fs, "R", out), c.result);
    EXPECT_EQ(out.str(), c.line);
  }
}

// While a run holds the installation's lock the stores are not judged.
TEST(ChainCheckTest, SaysSoWhileARunHoldsTheLock) {
  // The lock file must exist before it can be opened with kOpenExisting. While it is held
  // exclusively, the check returns kRunHolds and writes nothing.
  MemoryFileSystem fs;
  ASSERT_TRUE(fs.CreateFolder("R"));
  fs.SetFile("R\\TORVANE1.LCK", "");
  const std::unique_ptr<File> run = fs.Open("R\\TORVANE1.LCK", FileAccess::kWrite,
                                            FileSharing::kExclusive, FileCreation::kOpenExisting);
  ASSERT_NE(run, nullptr);
  std::ostringstream out;
  EXPECT_EQ(CheckChainStores(fs, "R", out), ChainCheck::kRunHolds);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace torvane::kavdata
