// The stand-in of the tax agency's service for recording billing records,
// without its network side (agency_standin_main.cc serves it over TLS): it
// reads a SOAP request, checks it as the agency does, remembers the records
// it accepts, and makes the answer, the fault or the mishap its script asks
// for.
//
// What it checks and answers, in order:
//  1. The request's number (1, 2, ... in order of arrival) chooses the
//     script's lines; a scripted 401, HTTP status, fault or dropped
//     connection comes before any check.
//  2. A SOAP 1.1 envelope whose body holds RegFactuSistemaFacturacion,
//     valid against SuministroLR.xsd; else a SOAP fault Client
//     "Codigo[4102]...".
//  3. Per record, the first that applies: an IDEmisorFactura other than
//     the ObligadoEmision's NIF is Incorrecto 1108; a scripted rejection;
//     an alta (not a Subsanacion) of a key (issuer, number, issue date)
//     already recorded is Incorrecto 3000 with RegistroDuplicado and the
//     stored record's state; an anulacion of an annulled record is 3001, of
//     an unknown one 3002 (unless SinRegistroPrevio=S); a scripted "accepted
//     with errors"; else Correcto. Accepted records are remembered, and
//     written to the log, before the answer is made.
//  4. The answer, RespuestaRegFactuSistemaFacturacion (valid against
//     RespuestaSuministro.xsd, with its namespaces declared on itself), has
//     a CSV and DatosPresentacion unless every record was rejected.
//
// The log has one line per accepted record, tab-separated:
//   issuer  number  issue-date  huella  state  operation  code  request  connection  csv
// state: Correcto or AceptadoConErrores; operation: Alta, Subsanacion or
// Anulacion; code: 0 or the error code of an acceptance with errors. A log
// that exists already is read back at the start, so a restarted stand-in
// remembers what it accepted before.
#ifndef TORVANE_TESTS_VERIFACTU_AGENCY_STANDIN_H_
#define TORVANE_TESTS_VERIFACTU_AGENCY_STANDIN_H_

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/verifactu/agency_standin_script.h"

namespace torvane::standin {

// What the server does with one request.
struct Reply {
  bool drop = false;  // close the connection without answering
  double delay_seconds = 0;
  int http_status = 200;
  std::string content_type;
  std::string body;
};

class AgencyService {
 public:
  AgencyService() = default;
  ~AgencyService();
  AgencyService(const AgencyService&) = delete;
  AgencyService& operator=(const AgencyService&) = delete;

  // Loads SuministroLR.xsd from `schema_folder` (its catalog.xml maps the
  // xmldsig import to a local copy; nothing is fetched) and opens the log,
  // reading back what it holds.
  bool Open(const std::string& schema_folder, const std::string& log_path, std::string* why);
  void SetScript(std::vector<ScriptLine> lines) { script_ = std::move(lines); }
  void SetDefaultWait(int seconds) { default_wait_seconds_ = seconds; }
  // The NIFPresentador of answers; empty: the ObligadoEmision's NIF.
  void SetPresenter(std::string nif) { presenter_ = std::move(nif); }

  // Safe to call from several connections' threads at once.
  Reply Handle(std::string_view request, long long connection);

 private:
  struct Stored {
    std::string huella;
    std::string state;  // Correcta, AceptadaConErrores, Anulada
    int code = 0;
    std::string csv;  // of the request that recorded it
  };
  using Key = std::tuple<std::string, std::string, std::string>;  // issuer, number, date

  struct Plan;
  struct Record;
  Plan PlanFor(long long request) const;
  bool Validate(xmlNodePtr request, std::string* why) const;
  void Judge(const Plan& plan, const std::string& obligado, Record* record);
  void Remember(const Record& record, long long request, long long connection,
                const std::string& csv);
  std::string NewCsv();
  bool LoadLog(const std::string& log_path, std::string* why);

  xmlSchemaPtr schema_ = nullptr;
  std::vector<ScriptLine> script_;
  int default_wait_seconds_ = 60;
  std::string presenter_;

  std::mutex mutex_;  // guards what follows
  long long requests_ = 0;
  std::map<Key, Stored> stored_;
  FILE* log_ = nullptr;
  std::mt19937_64 random_{std::random_device{}()};
};

}  // namespace torvane::standin

#endif  // TORVANE_TESTS_VERIFACTU_AGENCY_STANDIN_H_
