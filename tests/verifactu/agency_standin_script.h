// The script of agency-standin: what it does with each request, by the
// request's number.
#ifndef TORVANE_TESTS_VERIFACTU_AGENCY_STANDIN_SCRIPT_H_
#define TORVANE_TESTS_VERIFACTU_AGENCY_STANDIN_SCRIPT_H_

#include <string>
#include <string_view>
#include <vector>

namespace torvane::standin {

// One line of the script:
//   REQUESTS ACTION [code=N] [invoices=A,B,...] [wait=S] [delay=S] [text=TEXT...]
// REQUESTS: a request number, a range "N-M", or "*" (every request that no
// numbered line names). Every line naming a request applies to it: a
// request may reject some invoices on one line and accept others with
// errors on another; of the actions that replace the answer, the first
// applies. Actions:
//   accept        every record is accepted (what an unscripted request gets)
//   reject        the invoices (default: every record) are Incorrecto, code and text
//   errors        the invoices (default: every record) are AceptadoConErrores, code and text
//   fault-client  a SOAP fault env:Client, faultstring "Codigo[code].text"
//   fault-server  the same with env:Server
//   unauthorized  the agency's HTTP 401 HTML page for a refused certificate
//   status        an HTTP answer with status `code` and a short text page
//   drop-before   the connection is closed without answering, nothing recorded
//   drop-after    the records are recorded, then the connection is closed unanswered
// wait=S sets the answer's TiempoEsperaEnvio (default: the command line's);
// delay=S (decimals allowed) holds the answer back S seconds after the
// records were recorded. On a "*" line, wait= and delay= hold for every
// request whose own lines do not give them. text= takes the rest of the
// line. "#" starts a comment line.
struct ScriptLine {
  enum class Action {
    kAccept,
    kReject,
    kErrors,
    kFaultClient,
    kFaultServer,
    kUnauthorized,
    kStatus,
    kDropBefore,
    kDropAfter,
  };
  bool every = false;  // "*"
  long long first = 0;
  long long last = 0;
  Action action = Action::kAccept;
  int code = 0;
  std::vector<std::string> invoices;  // NumSerieFactura; empty: every record
  int wait_seconds = -1;              // -1: not given
  double delay_seconds = -1;          // -1: not given
  std::string text;
};

bool ParseScript(std::string_view script, std::vector<ScriptLine>* lines, std::string* why);

// The parts of `text` between `separator`s, empty ones left out.
std::vector<std::string> SplitText(std::string_view text, char separator);

}  // namespace torvane::standin

#endif  // TORVANE_TESTS_VERIFACTU_AGENCY_STANDIN_SCRIPT_H_
