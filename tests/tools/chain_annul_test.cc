// kavdata verifactu annul over an installation's chain store: the command
// line, the refusals and their exit codes, and the record it adds.
#include "tools/chain_annul.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"
#include "tests/tools/kavdata_test_support.h"
#include "tests/verifactu/sending_fixture.h"
#include "verifactu/chain_store.h"

namespace torvane::testing {
namespace {

// Issuer whose chain the fixture writes. Its store is kStore.
constexpr char kIssuer[] = "B12345674";
// Store the annul command appends to. Each refused run compares it byte for byte against the copy
// taken before.
const std::string kStore = std::string(sending_fixture::kRoot) + "VERIFACTU\\B12345674\\CADENA.TXT";

// KavdataTest supplies fs_, services_ and Run. The constructor writes one request file holding
// records 1 to 2, so a successful annul adds record 3 in a second request.
class ChainAnnulTest : public KavdataTest {
 protected:
  ChainAnnulTest() {
    services_.clock = &clock_;
    sending_fixture::WriteIssuer(fs_, kIssuer, {{1, 2}});
  }
  // Every call goes through root R. Only the number and date vary, and the date defaults to the
  // invoice's issue date.
  KavdataResult Annul(const std::string& number, const std::string& date = "01-01-2027") {
    return Run(
        {"verifactu", "annul", "R", "--issuer", kIssuer, "--number", number, "--date", date});
  }
  FakeClock clock_;
};

TEST_F(ChainAnnulTest, AnnulsOnceAndRefusesWhatItCannot) {
  // Fixes the moment the new annulment record is stamped with.
  clock_.now = LocalTimestamp{LocalDate{2027, 1, 2}, 10, 0, 0, 60};
  // Record 3 goes alone into a new request file, so its name runs from 00000003 to 00000003.
  const KavdataResult done = Annul("A-1");
  EXPECT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.out,
            "annulled A-1 of 01-01-2027 (issuer B12345674): "
            "R\\VERIFACTU\\B12345674\\R00000003-00000003.XML\n");
  // The store must read back with no broken line, as three records whose last is the annulment,
  // and as two requests.
  const ChainReading reading = ReadChain(fs_.GetFile(kStore).value_or(""), false);
  ASSERT_EQ(reading.broken_line, 0) << reading.broken_reason;
  ASSERT_EQ(reading.records.size(), 3u);
  EXPECT_TRUE(reading.records[2].annulment);
  ASSERT_EQ(reading.requests.size(), 2u);
  EXPECT_EQ(reading.requests[1].file_name, "R00000003-00000003.XML");

  // Snapshot after the one accepted annul. Exit 1 marks refusals about the installation or chain,
  // and exit 2 marks a bad command line.
  const std::string store = fs_.GetFile(kStore).value_or("");
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* says;
  } cases[] = {
      {{"verifactu", "annul", "R", "--issuer", kIssuer, "--number", "A-1", "--date", "01-01-2027"},
       1,
       "kavdata: not annulled: A-1 of 01-01-2027: the invoice is annulled already\n"},
      {{"verifactu", "annul", "R", "--issuer", kIssuer, "--number", "A-9", "--date", "01-01-2027"},
       1,
       "kavdata: not annulled: A-9 of 01-01-2027: the chain holds no record of this invoice\n"},
      {{"verifactu", "annul", "R", "--issuer", "A58818501", "--number", "A-1", "--date",
        "01-01-2027"},
       1,
       "kavdata: not annulled: A-1 of 01-01-2027: no chain store of this issuer\n"},
      {{"verifactu", "annul", "NOWHERE", "--issuer", kIssuer, "--number", "A-2", "--date",
        "01-01-2027"},
       1,
       "kavdata: NOWHERE: no such root folder\n"},
      {{"verifactu", "annul", "R", "--number", "A-2", "--date", "01-01-2027"},
       2,
       "kavdata: --issuer needs a tax number"},
      {{"verifactu", "annul", "R", "--issuer", "ESB12345674", "--number", "A-2", "--date",
        "01-01-2027"},
       2,
       "kavdata: --issuer needs a tax number"},
      {{"verifactu", "annul", "R", "--issuer", kIssuer, "--date", "01-01-2027"},
       2,
       "kavdata: --number needs"},
      {{"verifactu", "annul", "R", "--issuer", kIssuer, "--number", "A-\xff", "--date",
        "01-01-2027"},
       2,
       "kavdata: --number needs UTF-8 text"},
      {{"verifactu", "annul", "R", "--issuer", kIssuer, "--number", "A-2", "--date", "2027-01-01"},
       2,
       "kavdata: --date needs the issue date as DD-MM-YYYY\n"},
      {{"verifactu", "annul", "R", "--issuer", kIssuer, "--number", "A-2", "--date", "30-02-2027"},
       2,
       "kavdata: --date needs the issue date as DD-MM-YYYY\n"},
      {{"verifactu", "annul", "--issuer", kIssuer, "--number", "A-2", "--date", "01-01-2027"},
       2,
       "kavdata: annul needs one ROOT\n"},
      {{"verifactu", "check", "R", "--issuer", kIssuer}, 2, "kavdata: check takes no --issuer"},
  };
  // The cases run in order on the same store. The first repeats the accepted annul and so meets
  // "annulled already".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const KavdataResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code);
    // Comparing with rfind at 0 checks only that err starts with the expected text. Some entries
    // give just the opening of a longer message.
    EXPECT_EQ(result.err.rfind(c.says, 0), 0u) << result.err;
    // No case may print to out or change a byte of the store.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(fs_.GetFile(kStore).value_or(""), store);
  }
}

TEST_F(ChainAnnulTest, RefusedWhileARunHoldsTheLockOrTheChainIsBroken) {
  {
    // While TORVANE1.LCK is open exclusively, annul refuses with exit 1. The lock closes at the
    // end of the block, before the broken-chain check.
    const std::unique_ptr<File> lock =
        fs_.Open("R\\TORVANE1.LCK", FileAccess::kWrite, FileSharing::kExclusive,
                 FileCreation::kOpenOrCreate);
    ASSERT_NE(lock, nullptr);
    const KavdataResult held = Annul("A-1");
    EXPECT_EQ(held.exit_code, 1);
    EXPECT_NE(held.err.find("a run holds the installation's run lock"), std::string::npos);
  }
  std::string store = fs_.GetFile(kStore).value_or("");
  store[store.find("\tF1\t")] = 'X';
  fs_.SetFile(kStore, store);
  const KavdataResult broken = Annul("A-1");
  EXPECT_EQ(broken.exit_code, 1);
  // The message carries the store's path and the broken line number with its reason.
  EXPECT_EQ(broken.err,
            "kavdata: not annulled: A-1 of 01-01-2027: the chain store cannot take a record "
            "(R\\VERIFACTU\\B12345674\\CADENA.TXT:1: check does not agree)\n");
  // The refused annul leaves the altered store exactly as it was set.
  EXPECT_EQ(fs_.GetFile(kStore).value_or(""), store);
}

}  // namespace
}  // namespace torvane::testing
