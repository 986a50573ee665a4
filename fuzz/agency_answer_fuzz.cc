// Fuzzes what the sender does with an answer it did not expect: any body
// is read as an answer, a fault or unreadable, never worse; an answer it
// read is kept as lines that read back whole, one L line per record found,
// and a store of any bytes is read without fault.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "verifactu/agency_message.h"
#include "verifactu/answer_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const torvane::AnswerReading any = torvane::ReadAnswers(bytes);
  if (any.whole_bytes > bytes.size()) std::abort();

  const torvane::AgencyAnswer answer = torvane::ReadAgencyAnswer(bytes);
  if (answer.kind == torvane::AnswerKind::kUnreadable) return 0;
  std::vector<torvane::StoredRecord> records;
  for (const torvane::AnswerLine& line : answer.lines) {
    torvane::StoredRecord record;
    record.position = static_cast<long long>(records.size()) + 1;
    record.invoice_number = line.invoice_number;
    record.issue_date = line.issue_date;
    records.push_back(record);
  }
  const torvane::RequestSpan span{1, records.empty() ? 1 : static_cast<long long>(records.size()),
                                  "R00000001-00000001.XML"};
  const std::string kept = torvane::AnswerLines(span, records, answer, "2027-01-02T09:00:00Z");
  const torvane::AnswerReading reading = torvane::ReadAnswers(kept);
  if (reading.broken_line != 0 || reading.torn || reading.answers.size() != 1) std::abort();
  if (!reading.answers[0].complete) std::abort();
  if (answer.kind == torvane::AnswerKind::kAnswer &&
      reading.answers[0].csv.find('\t') != std::string::npos) {
    std::abort();
  }
  return 0;
}
