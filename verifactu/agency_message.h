// The messages exchanged with the tax agency's service for billing records
// (SOAP 1.1, document/literal, UTF-8): the request made of a request file,
// and the answer read back into a value.
//
// The request is the request file's "RegFactuSistemaFacturacion" element,
// taken as it stands (its records are not read again), inside a SOAP
// envelope with an empty header: the client is known by its certificate in
// the TLS handshake, not by a header.
//
// An answer is one of three things:
//   - the agency's answer "RespuestaRegFactuSistemaFacturacion": the CSV
//     (absent when every record was rejected), EstadoEnvio, the wait before
//     the issuer's next request (TiempoEsperaEnvio, seconds), the time of the
//     presentation and one line per record;
//   - a SOAP fault, which rejects the whole request: faultcode "Client"
//     (the request must change: schema, header, the certificate holder's
//     representation of the issuer) or "Server" (send again), faultstring
//     "Codigo[NNNN].text";
//   - anything else (an HTML page, a cut or foreign document): unreadable,
//     the request is sent again.
#ifndef TORVANE_VERIFACTU_AGENCY_MESSAGE_H_
#define TORVANE_VERIFACTU_AGENCY_MESSAGE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

inline constexpr std::string_view kSoapContentType = "text/xml; charset=utf-8";

// The SOAP request for the bytes of a request file; nullopt, with *why, when
// the file does not hold one "RegFactuSistemaFacturacion" element after its
// XML declaration.
std::optional<std::string> SoapRequestOf(std::string_view request_file, std::string* why);

// One record's line of an answer.
struct AnswerLine {
  std::string invoice_number;   // NumSerieFactura
  std::string issue_date;       // FechaExpedicionFactura, dd-mm-yyyy
  std::string operation;        // TipoOperacion: Alta, Anulacion
  std::string state;            // EstadoRegistro: Correcto, AceptadoConErrores, Incorrecto
  std::string code;             // CodigoErrorRegistro; empty when none
  std::string text;             // DescripcionErrorRegistro
  std::string duplicate_state;  // RegistroDuplicado/EstadoRegistroDuplicado (code 3000)
};

enum class AnswerKind {
  kAnswer,      // the agency's answer
  kFault,       // a SOAP fault
  kUnreadable,  // anything else
};

struct AgencyAnswer {
  AnswerKind kind = AnswerKind::kUnreadable;
  // kAnswer:
  std::string csv;
  std::string submission_state;  // EstadoEnvio: Correcto, ParcialmenteCorrecto, Incorrecto
  std::string presented_at;      // DatosPresentacion/TimestampPresentacion
  long long wait_seconds = -1;   // TiempoEsperaEnvio; -1 when absent
  std::vector<AnswerLine> lines;
  // kFault:
  bool client_fault = false;  // faultcode Client; otherwise Server (or another)
  std::string fault_code;     // the NNNN of "Codigo[NNNN]"; empty when the text has none
  std::string fault_text;     // the faultstring after "Codigo[NNNN]."
  // kUnreadable: a few words on why.
  std::string why;
};

// Reads an answer's body (UTF-8 XML, or anything else).
AgencyAnswer ReadAgencyAnswer(std::string_view body);

}  // namespace torvane

#endif  // TORVANE_VERIFACTU_AGENCY_MESSAGE_H_
