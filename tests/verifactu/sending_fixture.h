// An issuer folder the sender can read (a chain store of chained records,
// its request files noted by P lines), and the agency's answers to them.
#ifndef TORVANE_TESTS_VERIFACTU_SENDING_FIXTURE_H_
#define TORVANE_TESTS_VERIFACTU_SENDING_FIXTURE_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/https_client.h"
#include "platform/memory_file_system.h"
#include "verifactu/chain_store.h"
#include "verifactu/record_fingerprint.h"

namespace torvane::sending_fixture {

inline constexpr char kRoot[] = "R\\";

inline std::string Number(long long position) { return "A-" + std::to_string(position); }
inline constexpr char kDate[] = "01-01-2027";

inline StoredRecord Record(const std::string& issuer, long long position,
                           const std::string& previous) {
  StoredRecord record;
  record.position = position;
  record.issuer_tax_number = issuer;
  record.invoice_number = Number(position);
  record.issue_date = kDate;
  record.invoice_type = "F1";
  record.tax_total = "210.00";
  record.grand_total = "1260.00";
  record.previous_fingerprint = previous;
  record.generated_at = "2027-01-01T10:00:00+01:00";
  record.fingerprint = AltaFingerprint({record.issuer_tax_number, record.invoice_number,
                                        record.issue_date, record.invoice_type, record.tax_total,
                                        record.grand_total, previous, record.generated_at});
  record.content_digest = ContentDigest("content");
  const std::string link = previous.empty()
                               ? std::string("<sf:PrimerRegistro>S</sf:PrimerRegistro>")
                               : "<sf:Huella>" + previous + "</sf:Huella></sf:RegistroAnterior>";
  record.xml = "<sf:RegistroAlta>" + link + "<sf:Huella>" + record.fingerprint +
               "</sf:Huella></sf:RegistroAlta>";
  return record;
}

// The issuer's folder under kRoot with records 1 to the last span's last,
// each span a request file noted by the store.
inline void WriteIssuer(MemoryFileSystem& fs, const std::string& issuer,
                        const std::vector<std::pair<long long, long long>>& spans) {
  const std::string folder = std::string(kRoot) + "VERIFACTU\\" + issuer + "\\";
  fs.CreateFolder("R");
  fs.CreateFolder("R\\VERIFACTU");
  fs.CreateFolder(folder.substr(0, folder.size() - 1));
  std::string store;
  std::string previous;
  std::vector<StoredRecord> records;
  const long long last = spans.empty() ? 0 : spans.back().second;
  for (long long position = 1; position <= last; ++position) {
    records.push_back(Record(issuer, position, previous));
    previous = records.back().fingerprint;
    store += RecordLine(records.back());
  }
  for (const auto& [first, end] : spans) {
    const std::string name = RequestFileName(first, end);
    std::string request =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sfLR:RegFactuSistemaFacturacion "
        "xmlns:sfLR=\"urn:lr\" xmlns:sf=\"urn:sf\">\n<sfLR:Cabecera/>\n";
    for (long long position = first; position <= end; ++position) {
      request += "<sfLR:RegistroFactura>" + records[position - 1].xml + "</sfLR:RegistroFactura>\n";
    }
    request += "</sfLR:RegFactuSistemaFacturacion>\n";
    fs.SetFile(folder + name, request);
    store += RequestLine({first, end, name});
  }
  fs.SetFile(folder + "CADENA.TXT", store);
}

// One record's line of an answer: the position's invoice, its state, code
// and the duplicate's state.
struct Line {
  Line(long long position_in, std::string state_in = "Correcto", std::string code_in = "",
       std::string duplicate_state_in = "", std::string operation_in = "Alta")
      : position(position_in),
        state(std::move(state_in)),
        code(std::move(code_in)),
        duplicate_state(std::move(duplicate_state_in)),
        operation(std::move(operation_in)) {}
  long long position;
  std::string state;
  std::string code;
  std::string duplicate_state;
  std::string operation;  // TipoOperacion
};

inline std::string AnswerXml(const std::string& submission_state, const std::string& csv,
                             long long wait, const std::vector<Line>& lines) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Header/>"
      "<env:Body Id=\"Body\"><tikR:RespuestaRegFactuSistemaFacturacion "
      "xmlns:tikR=\"urn:r\" xmlns:tik=\"urn:i\">";
  if (!csv.empty()) body += "<tikR:CSV>" + csv + "</tikR:CSV>";
  body +=
      "<tikR:DatosPresentacion><tik:NIFPresentador>B00000000</tik:NIFPresentador>"
      "<tik:TimestampPresentacion>2027-01-02T10:00:00+01:00</tik:TimestampPresentacion>"
      "</tikR:DatosPresentacion><tikR:Cabecera><tik:ObligadoEmision><tik:NIF>X</tik:NIF>"
      "</tik:ObligadoEmision></tikR:Cabecera>";
  if (wait >= 0)
    body += "<tikR:TiempoEsperaEnvio>" + std::to_string(wait) + "</tikR:TiempoEsperaEnvio>";
  body += "<tikR:EstadoEnvio>" + submission_state + "</tikR:EstadoEnvio>";
  for (const Line& line : lines) {
    body +=
        "<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>X</tik:IDEmisorFactura>"
        "<tik:NumSerieFactura>" +
        Number(line.position) + "</tik:NumSerieFactura><tik:FechaExpedicionFactura>" + kDate +
        "</tik:FechaExpedicionFactura></tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>" +
        line.operation + "</tik:TipoOperacion></tikR:Operacion><tikR:EstadoRegistro>" + line.state +
        "</tikR:EstadoRegistro>";
    if (!line.code.empty()) {
      body += "<tikR:CodigoErrorRegistro>" + line.code +
              "</tikR:CodigoErrorRegistro><tikR:DescripcionErrorRegistro>Texto " + line.code +
              "</tikR:DescripcionErrorRegistro>";
    }
    if (!line.duplicate_state.empty()) {
      body +=
          "<tikR:RegistroDuplicado><tik:IdPeticionRegistroDuplicado>1</"
          "tik:IdPeticionRegistroDuplicado>"
          "<tik:EstadoRegistroDuplicado>" +
          line.duplicate_state + "</tik:EstadoRegistroDuplicado></tikR:RegistroDuplicado>";
    }
    body += "</tikR:RespuestaLinea>";
  }
  return body + "</tikR:RespuestaRegFactuSistemaFacturacion></env:Body></env:Envelope>";
}

inline std::string FaultXml(const std::string& code, const std::string& text) {
  return "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Body>"
         "<env:Fault><faultcode>env:" +
         code + "</faultcode><faultstring>" + text +
         "</faultstring></env:Fault></env:Body></env:Envelope>";
}

// What the HTTPS client gives back: an answer, or a failure without one.
inline HttpsAnswer Ok(const std::string& body, int status = 200) {
  HttpsAnswer answer;
  answer.http_status = status;
  answer.content_type = "text/xml";
  answer.body = body;
  return answer;
}
inline HttpsAnswer Failed(HttpsFailure failure) {
  HttpsAnswer answer;
  answer.failure = failure;
  return answer;
}

}  // namespace torvane::sending_fixture

#endif  // TORVANE_TESTS_VERIFACTU_SENDING_FIXTURE_H_
