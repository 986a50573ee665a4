#include "verifactu/answer_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory_file_system.h"
#include "tests/verifactu/sending_fixture.h"

namespace torvane {
namespace {

using sending_fixture::kDate;
using sending_fixture::Number;

constexpr char kIssuer[] = "B12345674";
const RequestSpan kSpan{1, 3, "R00000001-00000003.XML"};

std::vector<StoredRecord> Records() {
  std::vector<StoredRecord> records;
  std::string previous;
  for (long long position = 1; position <= 3; ++position) {
    records.push_back(sending_fixture::Record(kIssuer, position, previous));
    previous = records.back().fingerprint;
  }
  return records;
}

AnswerLine Line(long long position, std::string state, std::string code = "",
                std::string duplicate_state = "") {
  return AnswerLine{Number(position),          kDate,           "Alta",
                    std::move(state),          std::move(code), "Texto\tcon\ntabulador",
                    std::move(duplicate_state)};
}

AgencyAnswer Answer(std::string state, std::vector<AnswerLine> lines) {
  AgencyAnswer answer;
  answer.kind = AnswerKind::kAnswer;
  answer.csv = "A1B2C3D4E5F6G7H8";
  answer.submission_state = std::move(state);
  answer.wait_seconds = 60;
  answer.presented_at = "2027-01-02T10:00:00+01:00";
  answer.lines = std::move(lines);
  return answer;
}

TEST(AnswerStoreTest, KeptAnswersTellEachRecordsFinalState) {
  const struct {
    const char* name;
    AgencyAnswer answer;
    std::vector<RecordOutcome> outcomes;  // positions 1 to 3; kNone: no final state
  } cases[] = {
      {"every record accepted, no lines",
       Answer("Correcto", {}),
       {RecordOutcome::kAccepted, RecordOutcome::kAccepted, RecordOutcome::kAccepted}},
      {"partly",
       Answer("ParcialmenteCorrecto", {Line(1, "Correcto"), Line(2, "AceptadoConErrores", "2005"),
                                       Line(3, "Incorrecto", "1109")}),
       {RecordOutcome::kAccepted, RecordOutcome::kAcceptedWithErrors, RecordOutcome::kRejected}},
      {"3000 of records the agency holds: delivered before",
       Answer("Incorrecto", {Line(1, "Incorrecto", "3000", "Correcta"),
                             Line(2, "Incorrecto", "3000", "AceptadaConErrores"),
                             Line(3, "Incorrecto", "3000", "Anulada")}),
       {RecordOutcome::kAccepted, RecordOutcome::kAcceptedWithErrors, RecordOutcome::kRejected}},
      {"a line missing leaves its record open",
       Answer("ParcialmenteCorrecto", {Line(1, "Correcto"), Line(3, "Incorrecto", "1104")}),
       {RecordOutcome::kAccepted, RecordOutcome::kNone, RecordOutcome::kRejected}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = AnswerLines(kSpan, Records(), c.answer, "2027-01-02T09:00:00Z");
    const AnswerReading reading = ReadAnswers(bytes);
    ASSERT_EQ(reading.broken_line, 0) << reading.broken_reason;
    ASSERT_EQ(reading.answers.size(), 1u);
    const KeptAnswer& kept = reading.answers[0];
    EXPECT_TRUE(kept.complete);
    EXPECT_EQ(kept.csv, "A1B2C3D4E5F6G7H8");
    EXPECT_EQ(kept.wait_seconds, 60);
    ASSERT_EQ(kept.lines.size(), c.answer.lines.size());
    if (!kept.lines.empty()) {
      EXPECT_EQ(kept.lines[0].line.text, "Texto con tabulador");
    }
    const AnswerSummary summary = SummarizeAnswers(reading);
    bool all = true;
    for (long long position = 1; position <= 3; ++position) {
      const auto found = summary.outcomes.find(position);
      const RecordOutcome outcome =
          found == summary.outcomes.end() ? RecordOutcome::kNone : found->second;
      EXPECT_EQ(outcome, c.outcomes[position - 1]) << "position " << position;
      all = all && outcome != RecordOutcome::kNone;
    }
    EXPECT_EQ(SpanAnswered(summary, kSpan), all);
    EXPECT_EQ(summary.last_received_seconds, 1798880400);  // 2027-01-02T09:00:00Z
  }
}

// An annulment in the same request as its invoice's record: each line goes
// to the record of its operation; 3001 (annulled already) is our annulment
// delivered before, 3002 (no such record) a rejection.
TEST(AnswerStoreTest, AnnulmentLinesGoToTheAnnulment) {
  std::vector<StoredRecord> records = Records();
  records[2].annulment = true;
  records[2].invoice_number = records[0].invoice_number;
  AnswerLine annulled = Line(1, "Incorrecto", "3001");
  annulled.operation = "Anulacion";
  AnswerLine unknown = Line(1, "Incorrecto", "3002");
  unknown.operation = "Anulacion";
  const struct {
    AnswerLine annulment_line;
    RecordOutcome outcome;
  } cases[] = {{annulled, RecordOutcome::kAccepted}, {unknown, RecordOutcome::kRejected}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.annulment_line.code);
    const AgencyAnswer answer = Answer(
        "ParcialmenteCorrecto", {c.annulment_line, Line(1, "Correcto"), Line(2, "Correcto")});
    const AnswerSummary summary =
        SummarizeAnswers(ReadAnswers(AnswerLines(kSpan, records, answer, "2027-01-02T09:00:00Z")));
    EXPECT_EQ(summary.outcomes.at(1), RecordOutcome::kAccepted);
    EXPECT_EQ(summary.outcomes.at(3), c.outcome);
  }
}

// A resend completes what an answer left open; a fault closes nothing.
TEST(AnswerStoreTest, AnswersAddUpAndFaultsCloseNothing) {
  AgencyAnswer fault;
  fault.kind = AnswerKind::kFault;
  fault.client_fault = true;
  fault.fault_code = "4112";
  fault.fault_text = "El titular del certificado debe ser Obligado Emision";
  std::string bytes = AnswerLines(kSpan, {}, fault, "2027-01-02T08:00:00Z");
  AnswerReading reading = ReadAnswers(bytes);
  ASSERT_EQ(reading.answers.size(), 1u);
  EXPECT_TRUE(reading.answers[0].fault);
  EXPECT_EQ(reading.answers[0].fault_code, "4112");
  EXPECT_FALSE(SpanAnswered(SummarizeAnswers(reading), kSpan));

  bytes += AnswerLines(kSpan, Records(), Answer("ParcialmenteCorrecto", {Line(1, "Correcto")}),
                       "2027-01-02T09:00:00Z");
  EXPECT_FALSE(SpanAnswered(SummarizeAnswers(ReadAnswers(bytes)), kSpan));
  bytes += AnswerLines(kSpan, Records(),
                       Answer("ParcialmenteCorrecto", {Line(1, "Incorrecto", "3000", "Correcta"),
                                                       Line(2, "Correcto"), Line(3, "Correcto")}),
                       "2027-01-02T09:01:00Z");
  reading = ReadAnswers(bytes);
  const AnswerSummary summary = SummarizeAnswers(reading);
  EXPECT_TRUE(SpanAnswered(summary, kSpan));
  EXPECT_EQ(summary.outcomes.at(1), RecordOutcome::kAccepted);
}

TEST(AnswerStoreTest, TornTailKeepsTheCsvAndIsMended) {
  const std::string answer =
      AnswerLines(kSpan, Records(),
                  Answer("ParcialmenteCorrecto",
                         {Line(1, "Correcto"), Line(2, "Correcto"), Line(3, "Correcto")}),
                  "2027-01-02T09:00:00Z");
  const size_t first_line = answer.find('\n') + 1;
  const size_t third_line = answer.find('\n', answer.find('\n', first_line) + 1) + 1;
  const struct {
    const char* name;
    std::string bytes;
    bool whole_but_lf;
    size_t mended_size;
  } cases[] = {
      {"cut inside an L line", answer.substr(0, third_line + 10), false, third_line},
      {"a whole line without its LF", answer.substr(0, answer.size() - 1), true, answer.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnswerReading reading = ReadAnswers(c.bytes);
    ASSERT_EQ(reading.broken_line, 0) << reading.broken_reason;
    EXPECT_TRUE(reading.torn);
    EXPECT_EQ(reading.tail_whole_but_lf, c.whole_but_lf);
    ASSERT_EQ(reading.answers.size(), 1u);
    EXPECT_EQ(reading.answers[0].csv, "A1B2C3D4E5F6G7H8");  // kept all the same
    EXPECT_FALSE(reading.answers[0].complete);
    EXPECT_FALSE(SpanAnswered(SummarizeAnswers(reading), kSpan));

    MemoryFileSystem fs;
    fs.CreateFolder("F");
    fs.SetFile("F\\RESPOSTES.TXT", c.bytes);
    ASSERT_TRUE(MendAnswerStore(fs, "F\\", c.bytes, reading));
    const std::string mended = fs.GetFile("F\\RESPOSTES.TXT").value_or("");
    EXPECT_EQ(mended, answer.substr(0, c.mended_size));
    EXPECT_FALSE(ReadAnswers(mended).torn);
  }
}

TEST(AnswerStoreTest, FaultyWholeLinesBreakTheStore) {
  const std::string answer = AnswerLines(
      kSpan, Records(), Answer("ParcialmenteCorrecto", {Line(1, "Correcto")}), "2027-01-02T09:00Z");
  std::string flipped = answer;
  flipped[5] ^= 1;
  const std::string l_line = answer.substr(answer.find('\n') + 1);
  // An S line that announces one line, then the line of a record of another request.
  const std::vector<StoredRecord> seventh = {sending_fixture::Record(kIssuer, 7, "")};
  const std::string other =
      AnswerLines({7, 7, "R00000007-00000007.XML"}, seventh,
                  Answer("Correcto", {Line(7, "Correcto")}), "2027-01-02T09:00:00Z");
  const std::string outside =
      answer.substr(0, answer.find('\n') + 1) + other.substr(other.find('\n') + 1);
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"check", flipped, "check does not agree"},
      {"L line alone", l_line, "record line outside an answer"},
      {"L line of another request", outside, "record line outside its request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AnswerReading reading = ReadAnswers(c.bytes);
    EXPECT_NE(reading.broken_line, 0);
    EXPECT_EQ(reading.broken_reason, c.reason);
  }
}

}  // namespace
}  // namespace torvane
