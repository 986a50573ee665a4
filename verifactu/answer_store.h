// The answer store: what the tax agency answered to an issuer's requests,
// kept for good in root + "VERIFACTU\" + tax number + "\RESPOSTES.TXT",
// beside the chain store (CADENA.TXT), a text file that only ever grows.
// Each line is one entry, its fields separated by TAB and the line ended by
// LF, UTF-8, with the chain store's check (the first 16 hexadecimal digits,
// upper case, of the SHA-256 of the line before its last TAB) as its last
// field. Texts from the agency have their TAB, CR, LF and other control
// bytes written as blanks.
//
//   S <TAB> first <TAB> last <TAB> request file <TAB> received <TAB> EstadoEnvio
//     <TAB> CSV <TAB> TiempoEsperaEnvio <TAB> TimestampPresentacion <TAB> lines <TAB> check
//       The agency's answer to the request of records first to last (the
//       request file the chain store notes with its P line): when it came
//       (UTC, YYYY-MM-DDThh:mm:ssZ), the submission's state, the CSV (empty
//       when none came), the wait before the issuer's next request in
//       seconds (empty when none came), the agency's time of the
//       presentation, and how many L lines follow.
//   L <TAB> position <TAB> number <TAB> issue date <TAB> operation <TAB> EstadoRegistro
//     <TAB> code <TAB> text <TAB> EstadoRegistroDuplicado <TAB> check
//       One record's line of the answer above, the record found by its
//       invoice number and issue date among the request's records.
//   F <TAB> first <TAB> last <TAB> request file <TAB> received <TAB> Client|Server
//     <TAB> code <TAB> text <TAB> check
//       A SOAP fault that rejected the whole request: kept to be shown; it
//       closes nothing, the request goes again at the next start.
//
// Which answer closes which request: a record has a final state when an
// answer to a request holding it says so: its own line (Correcto,
// AceptadoConErrores, Incorrecto), or, without a line of its own, an
// answer whose EstadoEnvio is Correcto (every record accepted). A line
// Incorrecto with code 3000 (the agency holds that invoice already) whose
// EstadoRegistroDuplicado is Correcta or AceptadaConErrores is the record
// delivered before, its first answer lost: the state is that of the record
// the agency holds (Correcto or AceptadoConErrores). The issuer's invoice
// numbers and dates are only ever recorded by this installation's chain,
// so such a record is ours. Likewise an annulment's line Incorrecto with
// code 3001 (the invoice is annulled already) is our annulment delivered
// before: accepted. A line is the record of its request with the same
// invoice number and date and the same operation (TipoOperacion Anulacion
// for an annulment, any other for an invoice's record). A request file is answered, never to be
// sent again, once every one of its records has a final state; answers add up (a resend after an
// answer that named only some records completes it).
//
// An answer is written in one piece, S line first so that its CSV is kept
// even when a crash cuts its L lines, and put on the disk before the
// issuer's next request is sent. An S line followed by fewer L lines than
// it announces (a crash while writing) counts for nothing but its CSV.
// A store whose last line lacks its LF was cut while it was written: that
// tail is cut off by the next kavsend when it is a line cut short (its
// check does not agree); a tail whose check agrees gets its LF. Any other
// fault (a whole line whose check is wrong, an unknown line, an L line
// outside an answer, positions outside the answer's request) breaks the
// store at that line: nothing more is sent for that issuer.
#ifndef TORVANE_VERIFACTU_ANSWER_STORE_H_
#define TORVANE_VERIFACTU_ANSWER_STORE_H_

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "verifactu/agency_message.h"
#include "verifactu/chain_store.h"

namespace torvane {

inline constexpr std::string_view kAnswerStoreFileName = "RESPOSTES.TXT";

// A record's final state as the answers tell it.
enum class RecordOutcome {
  kNone,                // no final state yet
  kAccepted,            // Correcto
  kAcceptedWithErrors,  // AceptadoConErrores: accepted, to be corrected
  kRejected,            // Incorrecto: the agency holds no record
};

// One record's line, as kept.
struct KeptLine {
  long long position = 0;
  AnswerLine line;
};

// One answer, or one fault, as kept.
struct KeptAnswer {
  RequestSpan span;
  std::string received;  // UTC
  bool fault = false;
  // An answer:
  std::string submission_state;
  std::string csv;
  long long wait_seconds = -1;
  std::string presented_at;
  long long announced_lines = 0;
  std::vector<KeptLine> lines;
  bool complete = false;  // every line it announced is whole
  // A fault:
  bool client_fault = false;
  std::string fault_code;
  std::string fault_text;
};

struct AnswerReading {
  std::vector<KeptAnswer> answers;  // in the order kept
  size_t whole_bytes = 0;           // the whole lines before a torn tail, or all
  bool torn = false;
  bool tail_whole_but_lf = false;  // the torn tail is a whole line lacking its LF
  long long broken_line = 0;       // the first faulty whole line (1-based); 0: none
  std::string broken_reason;
};

// Reads a store's bytes.
AnswerReading ReadAnswers(std::string_view bytes);

// The lines that keep `answer` (a value of kind kAnswer or kFault) to the
// request `span`, received at `received`; `records` are the request's
// records (positions span.first to span.last) as the chain store holds them.
std::string AnswerLines(const RequestSpan& span, std::span<const StoredRecord> records,
                        const AgencyAnswer& answer, std::string_view received);

// The final state of a record's line.
RecordOutcome OutcomeOf(const AnswerLine& line);

// What the kept answers make of the issuer's records: the final state of
// every record that has one (by position), and the last answer's time and
// wait (for the issuer's next request).
struct AnswerSummary {
  std::map<long long, RecordOutcome> outcomes;  // every record with a final state
  long long last_received_seconds = -1;         // the last complete answer, UTC
  long long last_wait_seconds = -1;
};
AnswerSummary SummarizeAnswers(const AnswerReading& reading);
// Adds one kept answer (a fault or a cut one adds nothing).
void AddToSummary(const KeptAnswer& answer, AnswerSummary* summary);

// Whether every record of `span` has a final state.
bool SpanAnswered(const AnswerSummary& summary, const RequestSpan& span);

// Appends whole `lines` to the store in `folder` (ending in its separator)
// and puts them on the disk before it returns; a store made by this call
// has its folder synced as well. False when that cannot be done.
bool AppendAnswers(FileSystem& fs, const std::string& folder, std::string_view lines);

// Mends a torn tail as the rules above say (`reading` of the store's
// `bytes`): a whole line gets its LF, a line cut short is cut off. False
// when the store could not be mended.
bool MendAnswerStore(FileSystem& fs, const std::string& folder, std::string_view bytes,
                     const AnswerReading& reading);

}  // namespace torvane

#endif  // TORVANE_VERIFACTU_ANSWER_STORE_H_
