// Sending the request files to the tax agency and keeping its answers.
//
// Each issuer's folder is read as every reader judges it
// (InspectIssuerFolder; verifactu/chain_store.h) together with its answer
// store (verifactu/answer_store.h). The requests to send are the request
// files the chain store notes (P lines: whole and on the disk) that are not
// answered yet, in chain order. A request file present but not noted yet is
// left for the next run to note; a broken folder or answer store sends
// nothing.
//
// Rules of the sending loop (one thread, a next-time schedule per issuer):
//  1. One request at a time per issuer, in chain order; issuers do not wait
//     for each other: the issuer whose next request may go first goes.
//  2. After an answer the issuer's next request waits the answer's
//     TiempoEsperaEnvio (60 s when it has none), counted from when the
//     answer came (kept answers count across runs), unless that request
//     holds 1000 records.
//  3. An answer is kept (AppendAnswers: on the disk) before anything else
//     is sent for that issuer; one that cannot be kept stops the issuer.
//  4. No connection, a time-out, a cut answer, HTTP 5xx or any answer but
//     the agency's and a SOAP fault, a SOAP fault Server, an unreadable
//     body: nothing is marked; the request goes again after a growing pause
//     (30 s, doubling, at most 15 minutes) up to kAttempts times in one
//     run; with `no_wait` it is left for the next start. An answer that
//     leaves records of the request without a final state counts the same.
//  5. A SOAP fault Client: kept (F line) and that issuer stops.
//  6. HTTP 401 or 403, a refused handshake, a client certificate that
//     cannot be used or a server that cannot be trusted: everything stops.
//  7. With `no_wait`, a request that may not go yet is left, and the loop
//     ends when nothing may go at once.
#ifndef TORVANE_VERIFACTU_RECORD_SENDER_H_
#define TORVANE_VERIFACTU_RECORD_SENDER_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/https_client.h"
#include "verifactu/agency_message.h"
#include "verifactu/answer_store.h"
#include "verifactu/chain_store.h"

namespace torvane {

inline constexpr long long kFirstWaitSeconds = 60;
inline constexpr long long kFirstRetrySeconds = 30;
inline constexpr long long kLongestRetrySeconds = 15 * 60;
inline constexpr int kAttempts = 6;
inline constexpr long long kFullRequest = 1000;  // records that need not wait

// One issuer's folder as the sender reads it.
struct IssuerState {
  std::string issuer;
  std::string folder;  // root + "VERIFACTU\" + issuer + "\"
  IssuerFolder chain;  // records without their XML
  std::string answer_bytes;
  AnswerReading answers;
  AnswerSummary summary;
  std::vector<RequestSpan> pending;  // noted, not answered, in chain order
  // Why nothing is sent for the issuer; empty when it may be.
  std::string broken_path;
  long long broken_line = 0;
  std::string broken_reason;
  bool broken() const { return !broken_reason.empty(); }
  // When its next request may go (UTC seconds): the last answer's time and
  // wait, or now when the request holds kFullRequest records.
  long long NextAllowed(long long now) const;
};

// Reads every issuer folder under root + "VERIFACTU\" (sorted by tax
// number). With `mend`, an answer store's torn tail is mended first (only
// the sender, holding its lock, mends).
std::vector<IssuerState> ReadIssuers(FileSystem& fs, const std::string& root, bool mend);

// What the sending loop tells as it goes.
class SendEvents {
 public:
  virtual ~SendEvents() = default;
  // An answer was kept for the request.
  virtual void Answered(const IssuerState& issuer, const RequestSpan& span,
                        const AgencyAnswer& answer, bool closed) = 0;
  // The request went without an answer that could be kept; it goes again.
  virtual void NotAnswered(const IssuerState& issuer, const RequestSpan& span,
                           std::string_view reason) = 0;
  // The issuer sends nothing more in this run.
  virtual void IssuerStopped(const IssuerState& issuer, const RequestSpan& span,
                             std::string_view code, std::string_view reason) = 0;
  // Requests and records done of those due.
  virtual void Progress(long long requests_done, long long requests, long long records_done,
                        long long records) = 0;
};

enum class SendStop {
  kNone,
  kCertificate,  // 401/403, a refused handshake, an unusable client certificate
  kServer,       // the server's certificate or name did not verify
};

struct SendResult {
  SendStop stop = SendStop::kNone;
  std::string stop_detail;
  long long requests_answered = 0;
  long long records_accepted = 0;
  long long records_with_errors = 0;
  long long records_rejected = 0;
  long long requests_unsent = 0;  // pending requests left when the loop ended
};

struct SendOptions {
  bool no_wait = false;
};

SendResult SendRequests(FileSystem& fs, Clock& clock, HttpsClient& client,
                        std::vector<IssuerState>& issuers, const SendOptions& options,
                        SendEvents& events);

}  // namespace torvane

#endif  // TORVANE_VERIFACTU_RECORD_SENDER_H_
