/*
 * Runs kavsend end to end over an installation held in a MemoryFileSystem, with a clock whose
 * sleeps move UTC seconds forward, a fake environment, and an HTTPS client that plays back queued
 * answers. The fixture writes one issuer's chain with a single request file for records 1 to 2. It
 * also writes Pexa.ini, which names the certificate and the agency address, and points KAVTMP at
 * folder T, where KAVSEND.LOG is read from. Each Run clears both output streams and builds fresh
 * Services on the same files, so a later run sees the answers and log an earlier run left.
 */
#include "tools/kavsend_cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "platform/memory_file_system.h"
#include "tests/test_support.h"
#include "tests/verifactu/sending_fixture.h"
#include "verifactu/billing_records.h"

namespace torvane::kavsend {
namespace {

using sending_fixture::AnswerXml;
using sending_fixture::Failed;
using sending_fixture::Ok;
using sending_fixture::WriteIssuer;

// Sleeps move utc_seconds forward in whole seconds instead of waiting. A 1500 ms sleep adds 1
// second, and the fraction is dropped.
class PassingClock : public testing::FakeClock {
 public:
  void SleepMilliseconds(int milliseconds) override { utc_seconds += milliseconds / 1000; }
};

// Each Post returns the front queued answer and removes it. Once the queue is empty, Post fails
// with kNoConnection. The client holds the fixture's deque by reference, so it consumes script_.
class ScriptedClient : public HttpsClient {
 public:
  explicit ScriptedClient(std::deque<HttpsAnswer>* script) : script_(*script) {}
  HttpsAnswer Post(std::string_view, std::string_view) override {
    if (script_.empty()) return Failed(HttpsFailure::kNoConnection);
    HttpsAnswer answer = script_.front();
    script_.pop_front();
    return answer;
  }

 private:
  std::deque<HttpsAnswer>& script_;
};

class KavsendCliTest : public ::testing::Test {
 protected:
  KavsendCliTest() {
    // Later expectations derive times from this value, for example the next request at utc_seconds
    // + 600.
    clock_.utc_seconds = 1798880400;
    WriteIssuer(fs_, "A1111111A", {{1, 2}});
    fs_.SetFile("R\\Pexa.ini",
                "[Verifactu]\r\nMode=VERIFACTU\r\nCertificat=firma.p12\r\nAdreca=https://"
                "127.0.0.1:8443/x\r\n");
    fs_.SetFile("R\\firma.p12", "PKCS12");
    fs_.CreateFolder("T");
    environment_.values = {{"KAVTMP", "T"}, {"KAVCERTPASS", "secret"}};
  }

  int Run(std::vector<std::string> arguments) {
    out_.str("");
    err_.str("");
    Services services{fs_, clock_, environment_,
                      [this](const HttpsSettings& settings) {
                        opened_ = settings;
                        OpenedHttpsClient opened;
                        if (settings.client_password != "secret") {
                          opened.failure = HttpsFailure::kClientCertificateUnusable;
                          return opened;
                        }
                        opened.client = std::make_unique<ScriptedClient>(&script_);
                        return opened;
                      },
                      false};
    return RunKavsend(arguments, services, out_, err_);
  }

  // A missing log reads "<missing>", so failure messages still show what was there.
  std::string Log() { return fs_.GetFile("T\\KAVSEND.LOG").value_or("<missing>"); }

  MemoryFileSystem fs_;
  PassingClock clock_;
  testing::FakeEnvironment environment_;
  std::deque<HttpsAnswer> script_;
  HttpsSettings opened_;
  std::ostringstream out_, err_;
};

TEST_F(KavsendCliTest, SendsReportsAndTellsTheStatus) {
  // One answer accepts record 1 and rejects record 2 with code 1109. A rejected record makes the
  // run exit 2.
  script_ = {Ok(
      AnswerXml("ParcialmenteCorrecto", "CSV0000000000001", 60, {{1}, {2, "Incorrecto", "1109"}}))};
  EXPECT_EQ(Run({"R"}), 2) << err_.str() << Log();  // a record rejected
  EXPECT_EQ(opened_.url, "https://127.0.0.1:8443/x");
  EXPECT_EQ(opened_.client_pkcs12, "PKCS12");
  EXPECT_EQ(err_.str(), "");
  const std::string log = Log();
  EXPECT_NE(log.find("\r\nREQUEST\tA1111111A\t1\t2\tParcialmenteCorrecto\tCSV0000000000001\r\n"
                     "REJECTED\tA1111111A\tA-2\t01-01-2027\t1109\tTexto 1109\r\n"
                     "END\t1\t1\t0\t1\t0\r\n"),
            std::string::npos)
      << log;

  // --status reads what the first run stored and exits 0 even with a rejection.
  EXPECT_EQ(Run({"--status", "R"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "A1111111A: 2 records, 1 accepted, 0 accepted with errors, 1 rejected, 0 not sent; "
            "next request: none\n"
            "  rejected: A-2 01-01-2027 1109 Texto 1109\n");
  // Answered: nothing goes again.
  EXPECT_EQ(Run({"R"}), 0) << err_.str() << Log();
  EXPECT_NE(Log().find("END\t0\t0\t0\t0\t0\r\n"), std::string::npos) << Log();
}

// An annulment goes like any record; its answer line is told by its
// operation, and --status names a rejected one as an annulment.
TEST_F(KavsendCliTest, SendsAnAnnulmentAndTellsItsState) {
  clock_.now = LocalTimestamp{LocalDate{2027, 1, 2}, 10, 0, 0, 60};
  VerifactuSettings settings;
  FirmIdentity firm;
  // Every event is ignored. The test only needs the annulment in the chain before kavsend runs.
  struct : RecordEvents {
    void RequestWritten(std::string_view, std::string_view, long long) override {}
    void RecordConflict(std::string_view, std::string_view, std::string_view,
                        std::string_view) override {}
    void NumberRecorded(std::string_view, std::string_view, std::string_view, std::string_view,
                        std::string_view) override {}
    void NotIssued(std::string_view, std::string_view, std::string_view,
                   std::string_view) override {}
    void NotRecorded(std::string_view, std::string_view, std::string_view,
                     std::string_view) override {}
    void RequestNotWritten(std::string_view, std::string_view) override {}
    void StoreTorn(std::string_view, long long) override {}
    void StoreBroken(std::string_view, long long, std::string_view) override {}
  } events;
  {
    // The annulment becomes record 3 in a second request file, so two answers are queued: one for
    // each request.
    BillingRecords records(fs_, clock_, "R\\", settings, firm, events);
    std::string why;
    ASSERT_EQ(records.Annul("A1111111A", "A-1", "01-01-2027", &why),
              BillingRecords::AnnulOutcome::kAnnulled)
        << why;
    records.Finish();
  }
  // The second answer rejects record 1 of the second request, the annulment. Its operation field
  // Anulacion tells it apart from an alta.
  script_ = {Ok(AnswerXml("Correcto", "CSV0000000000001", 0, {})),
             Ok(AnswerXml("Incorrecto", "CSV0000000000002", 0,
                          {{1, "Incorrecto", "3002", "", "Anulacion"}}))};
  EXPECT_EQ(Run({"R"}), 2) << err_.str() << Log();
  EXPECT_EQ(Run({"--status", "R"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "A1111111A: 3 records, 2 accepted, 0 accepted with errors, 1 rejected, 0 not sent; "
            "next request: none\n"
            "  rejected: annulment of A-1 01-01-2027 3002 Texto 3002\n");
}

// A request the agency refused whole stays to send, its fault shown; a wait
// the agency asked for is shown as the time the next request may go.
TEST_F(KavsendCliTest, StatusShowsFaultsAndWaits) {
  // A SOAP fault sent with HTTP 500 stops the issuer. The run exits 2, logs ISSUER-STOPPED, and
  // leaves both records unsent.
  script_ = {Ok(sending_fixture::FaultXml("Client", "Codigo[4112].El titular no representa"), 500)};
  EXPECT_EQ(Run({"R"}), 2);
  EXPECT_NE(Log().find("ISSUER-STOPPED\tA1111111A\t1\t2\t4112\tEl titular no representa\r\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Run({"--status", "R"}), 0);
  EXPECT_NE(out_.str().find("0 accepted, 0 accepted with errors, 0 rejected, 2 not sent; next "
                            "request: now (1 request file to send)\n  stopped by a SOAP fault at "),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find(": 4112 El titular no representa (sent again at the next start)\n"),
            std::string::npos)
      << out_.str();

  // The issuer gets two requests and no answers. The first answer asks for a 600 second wait, and
  // --no-wait leaves the second request unsent, so the run exits 2.
  WriteIssuer(fs_, "A1111111A", {{1, 2}, {3, 3}});
  fs_.RemoveFile("R\\VERIFACTU\\A1111111A\\RESPOSTES.TXT");
  script_ = {Ok(AnswerXml("Correcto", "CSV0000000000001", 600, {{1}, {2}}))};
  EXPECT_EQ(Run({"--no-wait", "R"}), 2) << "the second request must wait";
  EXPECT_EQ(Run({"--status", "R"}), 0);
  EXPECT_NE(out_.str().find("next request: " + UtcTimestampText(clock_.utc_seconds + 600) +
                            " (1 request file to send)"),
            std::string::npos)
      << out_.str();
}

TEST_F(KavsendCliTest, SettingsAndCertificateProblemsExitThree) {
  // While another holder has KAVSEND.LCK, the run exits 2 and names another kavsend.
  const std::unique_ptr<File> held = fs_.Open("R\\KAVSEND.LCK", FileAccess::kWrite,
                                              FileSharing::kExclusive, FileCreation::kOpenOrCreate);
  EXPECT_EQ(Run({"R"}), 2);
  EXPECT_NE(err_.str().find("another kavsend"), std::string::npos) << err_.str();
  (void)held->Close();

  // A wrong password makes the opener fail, so the run exits 3 and names the certificate's path.
  environment_.values["KAVCERTPASS"] = "wrong";
  EXPECT_EQ(Run({"R"}), 3);
  EXPECT_NE(err_.str().find(DisplayPath("R\\firma.p12")), std::string::npos) << err_.str();

  environment_.values["KAVCERTPASS"] = "secret";
  // An HTTP 401 is reported as a refused certificate: exit 3, one line in err, starting with the
  // certificate's path.
  script_ = {Ok("<html>401 No autorizado</html>", 401)};
  EXPECT_EQ(Run({"R"}), 3);
  EXPECT_EQ(err_.str().find("kavsend: " + DisplayPath("R\\firma.p12") +
                            ": the tax agency refused the certificate"),
            0u)
      << err_.str();
  const std::string refused = err_.str();
  EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1);

  // A missing certificate file also exits 3. The bad command lines after it exit 2: no arguments,
  // an unknown option, two roots, or --status with --no-wait.
  fs_.RemoveFile("R\\firma.p12");
  EXPECT_EQ(Run({"R"}), 3);
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{}, {"--bogus", "R"}, {"R", "S"}, {"--status", "--no-wait", "R"}}) {
    EXPECT_EQ(Run(bad), 2);
  }
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("usage: kavsend"), std::string::npos);
}

}  // namespace
}  // namespace torvane::kavsend
