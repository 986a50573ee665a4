// The sender's report: KAVSEND.LOG in the temporary directory (KAVTMP, else
// the installation's root), made anew by every kavsend, written line by line
// as it goes, in the run report's style: lines end with CR LF, fields are
// separated by one TAB, a control byte inside a field is written as a
// blank, and every line starts with a keyword:
//
//   KAVSEND <TAB> started (UTC) <TAB> address
//       Once, first.
//   REQUEST <TAB> issuer <TAB> first <TAB> last <TAB> EstadoEnvio <TAB> CSV
//       The agency answered the request of records first to last; the
//       answer is kept. CSV is empty when none came (every record rejected).
//   REJECTED <TAB> issuer <TAB> number <TAB> issue date <TAB> code <TAB> text
//       A record of the request above is Incorrecto: the agency holds no
//       record of the invoice (docs/sending.md tells what to do).
//   TO-CORRECT <TAB> issuer <TAB> number <TAB> issue date <TAB> code <TAB> text
//       A record of the request above was accepted with errors
//       (AceptadoConErrores): it must be corrected.
//   NOT-ANSWERED <TAB> issuer <TAB> first <TAB> last <TAB> reason
//       The request got no answer that could be kept (no connection, a
//       time-out, HTTP 5xx, a SOAP fault Server, an unreadable body); it
//       goes again later.
//   ISSUER-STOPPED <TAB> issuer <TAB> first <TAB> last <TAB> code <TAB> reason
//       Nothing more is sent for the issuer in this run: a SOAP fault Client
//       (code, the agency's text), or the request or answer store could not
//       be read or written (code empty).
//   BROKEN <TAB> issuer <TAB> file or folder <TAB> line <TAB> reason
//       The issuer's chain store, request files or answer store are not
//       whole (line 0: the file or folder itself); nothing is sent for it.
//   STOPPED <TAB> certificate or address <TAB> reason
//       The agency refused the certificate, or the server could not be
//       trusted: nothing more was sent.
//   END <TAB> requests answered <TAB> records accepted <TAB> accepted with errors
//     <TAB> rejected <TAB> requests left unsent
//       Once, last.
#ifndef TORVANE_TOOLS_KAVSEND_REPORT_H_
#define TORVANE_TOOLS_KAVSEND_REPORT_H_

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "verifactu/record_sender.h"

namespace torvane::kavsend {

inline constexpr std::string_view kSendReportFileName = "KAVSEND.LOG";

class SendReport : public SendEvents {
 public:
  // `file` may be null (no report could be made); `progress`, when not
  // null, gets the progress line.
  SendReport(std::unique_ptr<File> file, std::ostream* progress);

  void Begin(std::string_view started, std::string_view address);
  void Broken(const IssuerState& issuer);
  void Stopped(std::string_view subject, std::string_view reason);
  void End(const SendResult& result);
  bool Close();

  void Answered(const IssuerState& issuer, const RequestSpan& span, const AgencyAnswer& answer,
                bool closed) override;
  void NotAnswered(const IssuerState& issuer, const RequestSpan& span,
                   std::string_view reason) override;
  void IssuerStopped(const IssuerState& issuer, const RequestSpan& span, std::string_view code,
                     std::string_view reason) override;
  void Progress(long long requests_done, long long requests, long long records_done,
                long long records) override;

  long long issuers_stopped() const { return issuers_stopped_; }

 private:
  void WriteLine(std::string_view keyword, std::initializer_list<std::string_view> fields);

  std::unique_ptr<File> file_;
  std::ostream* progress_;
  bool progress_shown_ = false;
  bool write_failed_ = false;
  long long issuers_stopped_ = 0;
  std::string line_;
};

}  // namespace torvane::kavsend

#endif  // TORVANE_TOOLS_KAVSEND_REPORT_H_
