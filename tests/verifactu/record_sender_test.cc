#include "verifactu/record_sender.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/memory_file_system.h"
#include "tests/test_support.h"
#include "tests/verifactu/sending_fixture.h"

namespace torvane {
namespace {

using sending_fixture::AnswerXml;
using sending_fixture::Failed;
using sending_fixture::FaultXml;
using sending_fixture::kRoot;
using sending_fixture::Ok;
using sending_fixture::WriteIssuer;

// A clock whose sleeps pass.
class PassingClock : public testing::FakeClock {
 public:
  void SleepMilliseconds(int milliseconds) override { utc_seconds += milliseconds / 1000; }
};

// Answers from a script, in order; records what was posted and when.
class ScriptedClient : public HttpsClient {
 public:
  explicit ScriptedClient(Clock& clock) : clock_(clock) {}
  HttpsAnswer Post(std::string_view content_type, std::string_view body) override {
    EXPECT_EQ(content_type, kSoapContentType);
    posts.emplace_back(body);
    times.push_back(clock_.UtcSeconds());
    if (script.empty()) return Failed(HttpsFailure::kNoConnection);
    HttpsAnswer answer = script.front();
    script.pop_front();
    return answer;
  }
  std::deque<HttpsAnswer> script;
  std::vector<std::string> posts;
  std::vector<long long> times;

 private:
  Clock& clock_;
};

class RecordingEvents : public SendEvents {
 public:
  void Answered(const IssuerState& issuer, const RequestSpan& span, const AgencyAnswer& answer,
                bool closed) override {
    log.push_back("answered " + issuer.issuer + " " + std::to_string(span.first) + " " +
                  answer.submission_state + (closed ? " closed" : " open"));
  }
  void NotAnswered(const IssuerState& issuer, const RequestSpan& span, std::string_view) override {
    log.push_back("not answered " + issuer.issuer + " " + std::to_string(span.first));
  }
  void IssuerStopped(const IssuerState& issuer, const RequestSpan& span, std::string_view code,
                     std::string_view) override {
    log.push_back("stopped " + issuer.issuer + " " + std::to_string(span.first) + " " +
                  std::string(code));
  }
  void Progress(long long, long long, long long, long long) override {}
  std::vector<std::string> log;
};

class RecordSenderTest : public ::testing::Test {
 protected:
  RecordSenderTest() {
    clock_.utc_seconds = 1798880400;
    WriteIssuer(fs_, "A1111111A", {{1, 2}, {3, 3}});
    WriteIssuer(fs_, "B2222222B", {{1, 1}});
  }

  SendResult Send(bool no_wait) {
    issuers_ = ReadIssuers(fs_, kRoot, true);
    return SendRequests(fs_, clock_, client_, issuers_, SendOptions{no_wait}, events_);
  }

  std::vector<RequestSpan> Pending(const std::string& issuer) {
    for (const IssuerState& state : ReadIssuers(fs_, kRoot, false)) {
      if (state.issuer == issuer) return state.pending;
    }
    return {};
  }

  MemoryFileSystem fs_;
  PassingClock clock_;
  ScriptedClient client_{clock_};
  RecordingEvents events_;
  std::vector<IssuerState> issuers_;
};

TEST_F(RecordSenderTest, SendsEachIssuersRequestsInOrderWaitingOnlyWithinAnIssuer) {
  client_.script = {Ok(AnswerXml("Correcto", "CSV-A1", 60, {{1}, {2}})),
                    Ok(AnswerXml("Correcto", "CSV-B1", 60, {{1}})),
                    Ok(AnswerXml("Correcto", "CSV-A3", 60, {{3}}))};
  const SendResult result = Send(false);
  EXPECT_EQ(result.stop, SendStop::kNone);
  EXPECT_EQ(result.requests_answered, 3);
  EXPECT_EQ(result.records_accepted, 4);
  EXPECT_EQ(result.requests_unsent, 0);
  EXPECT_EQ(events_.log, (std::vector<std::string>{"answered A1111111A 1 Correcto closed",
                                                   "answered B2222222B 1 Correcto closed",
                                                   "answered A1111111A 3 Correcto closed"}));
  ASSERT_EQ(client_.times.size(), 3u);
  EXPECT_EQ(client_.times[1], client_.times[0]) << "issuers do not wait for each other";
  EXPECT_GE(client_.times[2], client_.times[0] + 60) << "the agency's wait within an issuer";
  EXPECT_NE(client_.posts[0].find("<soapenv:Body>"), std::string::npos);
  // Kept: never sent again, and the CSV is in the store.
  EXPECT_TRUE(Pending("A1111111A").empty());
  EXPECT_TRUE(Pending("B2222222B").empty());
  EXPECT_NE(fs_.GetFile("R\\VERIFACTU\\A1111111A\\RESPOSTES.TXT").value_or("").find("CSV-A3"),
            std::string::npos);
  client_.posts.clear();
  EXPECT_EQ(Send(false).requests_answered, 0);
  EXPECT_TRUE(client_.posts.empty());
}

// Every fault that leaves the request for later marks nothing; with
// --no-wait it is left for the next start, and the other issuer goes on.
TEST_F(RecordSenderTest, PassingFaultsMarkNothing) {
  const HttpsAnswer passing[] = {
      Failed(HttpsFailure::kNoConnection),
      Failed(HttpsFailure::kTimedOut),
      Failed(HttpsFailure::kBroken),
      Ok("<html>503 Service Unavailable</html>", 503),
      Ok(FaultXml("Server", "Codigo[20009].Error interno en el servidor"), 500),
      Ok("<html>Mantenimiento</html>"),
      Ok(AnswerXml("Correcto", "X", 60, {{1}}), 500),
  };
  for (const HttpsAnswer& answer : passing) {
    SCOPED_TRACE(answer.body);
    events_.log.clear();
    fs_.RemoveFile("R\\VERIFACTU\\B2222222B\\RESPOSTES.TXT");
    client_.script = {answer, Ok(AnswerXml("Correcto", "CSV-B1", 60, {{1}}))};
    const SendResult result = Send(true);
    EXPECT_EQ(result.stop, SendStop::kNone);
    EXPECT_EQ(result.requests_unsent, 2);
    EXPECT_EQ(events_.log, (std::vector<std::string>{"not answered A1111111A 1",
                                                     "answered B2222222B 1 Correcto closed"}));
    EXPECT_EQ(Pending("A1111111A").size(), 2u);
    EXPECT_FALSE(fs_.GetFile("R\\VERIFACTU\\A1111111A\\RESPOSTES.TXT").has_value());
  }
}

TEST_F(RecordSenderTest, RetriesAfterAGrowingPauseUntilAnswered) {
  fs_.RemoveFile("R\\VERIFACTU\\B2222222B\\R00000001-00000001.XML");
  fs_.SetFile("R\\VERIFACTU\\B2222222B\\CADENA.TXT", "");
  client_.script = {
      Failed(HttpsFailure::kNoConnection), Failed(HttpsFailure::kTimedOut),
      Ok(AnswerXml("ParcialmenteCorrecto", "CSV-1", 0, {{1}, {2, "Incorrecto", "1109"}})),
      Ok(AnswerXml("Correcto", "CSV-3", 0, {{3}}))};
  const SendResult result = Send(false);
  EXPECT_EQ(result.requests_unsent, 0);
  EXPECT_EQ(result.records_rejected, 1);
  ASSERT_EQ(client_.times.size(), 4u);
  EXPECT_EQ(client_.times[1] - client_.times[0], kFirstRetrySeconds);
  EXPECT_EQ(client_.times[2] - client_.times[1], 2 * kFirstRetrySeconds);
  EXPECT_EQ(client_.times[3], client_.times[2]) << "a wait of 0";
}

// A resend after a lost answer: the agency holds the records (3000 with
// their state): delivered, not rejected.
TEST_F(RecordSenderTest, DuplicatesOfRecordsTheAgencyHoldsAreDelivered) {
  client_.script = {Ok(AnswerXml("Incorrecto", "", 0,
                                 {{1, "Incorrecto", "3000", "Correcta"},
                                  {2, "Incorrecto", "3000", "AceptadaConErrores"}})),
                    Ok(AnswerXml("Correcto", "CSV-B1", 0, {{1}})),
                    Ok(AnswerXml("Correcto", "CSV-A3", 0, {{3}}))};
  const SendResult result = Send(false);
  EXPECT_EQ(result.records_rejected, 0);
  EXPECT_EQ(result.records_with_errors, 1);
  EXPECT_TRUE(Pending("A1111111A").empty());
}

TEST_F(RecordSenderTest, ClientFaultStopsTheIssuerAndCertificateRefusalStopsAll) {
  client_.script = {Ok(FaultXml("Client", "Codigo[4112].El titular del certificado"), 500),
                    Ok(AnswerXml("Correcto", "CSV-B1", 60, {{1}}))};
  SendResult result = Send(false);
  EXPECT_EQ(result.stop, SendStop::kNone);
  EXPECT_EQ(events_.log, (std::vector<std::string>{"stopped A1111111A 1 4112",
                                                   "answered B2222222B 1 Correcto closed"}));
  EXPECT_EQ(client_.posts.size(), 2u);
  EXPECT_EQ(Pending("A1111111A").size(), 2u) << "sent again at the next start";
  EXPECT_NE(fs_.GetFile("R\\VERIFACTU\\A1111111A\\RESPOSTES.TXT").value_or("").find("4112"),
            std::string::npos);

  for (const HttpsAnswer& refusal : {Ok("<html>401 No autorizado</html>", 401), Ok("", 403),
                                     Failed(HttpsFailure::kHandshakeRefused)}) {
    client_.posts.clear();
    client_.script = {refusal, Ok(AnswerXml("Correcto", "X", 0, {{1}, {2}}))};
    result = Send(false);
    EXPECT_EQ(result.stop, SendStop::kCertificate);
    EXPECT_EQ(client_.posts.size(), 1u);
    EXPECT_EQ(result.requests_unsent, 2);
  }
}

TEST(IssuerStateTest, NextRequestWaitsUnlessItHoldsAThousandRecords) {
  IssuerState state;
  state.summary.last_received_seconds = 1000;
  state.summary.last_wait_seconds = 120;
  state.pending = {{1, 999, "R00000001-00000999.XML"}};
  EXPECT_EQ(state.NextAllowed(1010), 1120);
  state.pending = {{1, 1000, "R00000001-00001000.XML"}};
  EXPECT_EQ(state.NextAllowed(1010), 1010);
  state.pending = {{1, 1, "R00000001-00000001.XML"}};
  state.summary.last_wait_seconds = -1;
  EXPECT_EQ(state.NextAllowed(1010), 1000 + kFirstWaitSeconds);
}

}  // namespace
}  // namespace torvane
