/*
 * Wraps a request file's root element in a SOAP envelope for sending, and turns the body the
 * agency sends back into an AgencyAnswer. ReadAgencyAnswer feeds the body to ReadXmlElements with
 * an AnswerCollector. The collector fills the answer as elements open and close, keeping the stack
 * of open local names so it knows where each text stands. Only after the whole document has been
 * read does Conclude decide whether it was an answer, a fault or unreadable. In the last case it
 * resets the value to its defaults and gives a reason.
 */
#include "verifactu/agency_message.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml_writer.h"
#include "platform/xml_reading.h"

namespace torvane {
namespace {

constexpr std::string_view kSoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kRequestElement = "RegFactuSistemaFacturacion";
constexpr std::string_view kAnswerElement = "RespuestaRegFactuSistemaFacturacion";
constexpr std::string_view kBlanks = " \t\r\n";

// Returns a view without leading and trailing blanks. Empty or all-blank text gives an empty view,
// which also keeps the npos arithmetic below from running.
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The local part of a qualified name ("env:Client" gives "Client").
std::string_view LocalPart(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> accepted) {
  for (const std::string_view one : accepted) {
    if (value == one) return true;
  }
  return false;
}

// Collects what the answer says as the reader walks it; the names of the
// open elements tell where a text stands.
class AnswerCollector : public XmlElementVisitor {
 public:
  // Holds a reference, so the answer must outlive the collector; ReadAgencyAnswer keeps both in
  // one scope.
  explicit AnswerCollector(AgencyAnswer* answer) : answer_(*answer) {}

  void StartElement(std::string_view local_name, std::string_view namespace_uri) override {
    // Only the root sets envelope_, so a SOAP Envelope nested deeper does not make a foreign
    // document readable.
    if (open_.empty()) envelope_ = local_name == "Envelope" && namespace_uri == kSoapNamespace;
    open_.emplace_back(local_name);
    if (local_name == kAnswerElement) saw_answer_ = true;
    if (local_name == "Fault" && namespace_uri == kSoapNamespace) saw_fault_ = true;
    // Parent() is taken after the push, so it is the element enclosing this one. Each
    // RespuestaLinea directly under the answer element opens a new line that later texts fill.
    if (local_name == "RespuestaLinea" && Parent() == kAnswerElement) {
      answer_.lines.emplace_back();
      in_line_ = true;
    }
  }

  void EndElement(std::string_view local_name, std::string_view raw_text) override {
    const std::string_view text = Trimmed(raw_text);
    // Taken before the pop below, while the closing element is still the top of open_, so parent
    // is the element enclosing it.
    const std::string_view parent = Parent();
    // While inside a line, every text goes to answer_.lines.back(); the line ends when
    // RespuestaLinea itself closes.
    if (in_line_) {
      AnswerLine& line = answer_.lines.back();
      if (local_name == "RespuestaLinea") {
        in_line_ = false;
      } else if (parent == "IDFactura") {
        if (local_name == "NumSerieFactura") line.invoice_number = text;
        if (local_name == "FechaExpedicionFactura") line.issue_date = text;
      } else if (parent == "Operacion" && local_name == "TipoOperacion") {
        line.operation = text;
      } else if (parent == "RespuestaLinea") {
        if (local_name == "EstadoRegistro") line.state = text;
        if (local_name == "CodigoErrorRegistro") line.code = text;
        if (local_name == "DescripcionErrorRegistro") line.text = text;
      } else if (parent == "RegistroDuplicado" && local_name == "EstadoRegistroDuplicado") {
        line.duplicate_state = text;
      }
    } else if (parent == kAnswerElement) {
      if (local_name == "CSV") answer_.csv = text;
      if (local_name == "EstadoEnvio") answer_.submission_state = text;
      if (local_name == "TiempoEsperaEnvio") {
        long long seconds = 0;
        // The whole trimmed text must parse as a non-negative integer. "60" gives 60, while "60s",
        // "-5" or an empty element give -2, which Conclude reports as not a number. An absent
        // element keeps the default -1.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        answer_.wait_seconds =
            error == std::errc() && end == text.data() + text.size() && seconds >= 0 ? seconds : -2;
      }
    } else if (parent == "DatosPresentacion" && local_name == "TimestampPresentacion") {
      answer_.presented_at = text;
    } else if (parent == "Fault") {
      if (local_name == "faultcode") fault_code_ = text;
      if (local_name == "faultstring") fault_string_ = text;
    }
    open_.pop_back();
  }

  // Decides what the document was.
  void Conclude() {
    // Checks run in order: root, then fault, then answer. A fault therefore wins over answer
    // content in the same body.
    if (!envelope_) return Unreadable("not a SOAP envelope");
    if (saw_fault_) {
      if (fault_code_.empty()) return Unreadable("a SOAP fault without faultcode");
      answer_.kind = AnswerKind::kFault;
      const std::string_view code = LocalPart(fault_code_);
      // Only the local part counts, so "soapenv:Client" and "Client.Auth" both mark a client
      // fault; "Server" or any other code leaves it false.
      answer_.client_fault = code == "Client" || code.starts_with("Client.");
      // "Codigo[NNNN].text"
      std::string_view text = fault_string_;
      constexpr std::string_view kCodeStart = "Codigo[";
      const size_t close = text.find(']');
      // Example: "Codigo[1234].Bad header" gives fault_code "1234" and fault_text "Bad header". A
      // faultstring not in that form becomes fault_text whole, with fault_code empty.
      if (text.starts_with(kCodeStart) && close != std::string_view::npos) {
        answer_.fault_code = text.substr(kCodeStart.size(), close - kCodeStart.size());
        text.remove_prefix(close + 1);
        if (text.starts_with('.')) text.remove_prefix(1);
      }
      answer_.fault_text = Trimmed(text);
      // Lines collected before the fault was seen are dropped, so a fault carries none.
      answer_.lines.clear();
      return;
    }
    if (!saw_answer_) return Unreadable("no RespuestaRegFactuSistemaFacturacion");
    if (!OneOf(answer_.submission_state, {"Correcto", "ParcialmenteCorrecto", "Incorrecto"})) {
      return Unreadable("EstadoEnvio missing or unknown");
    }
    if (answer_.wait_seconds < -1) return Unreadable("TiempoEsperaEnvio is not a number");
    // Every line must name its invoice and a known state. One bad line makes the whole answer
    // unreadable rather than partly kept.
    for (const AnswerLine& line : answer_.lines) {
      if (line.invoice_number.empty() || line.issue_date.empty() ||
          !OneOf(line.state, {"Correcto", "AceptadoConErrores", "Incorrecto"})) {
        return Unreadable("a RespuestaLinea without its invoice or state");
      }
    }
    answer_.kind = AnswerKind::kAnswer;
  }

 private:
  std::string_view Parent() const {
    return open_.size() < 2 ? std::string_view() : std::string_view(open_[open_.size() - 2]);
  }

  // Resets every field, so nothing collected so far survives; kind returns to its default
  // kUnreadable.
  void Unreadable(std::string why) {
    answer_ = AgencyAnswer{};
    answer_.why = std::move(why);
  }

  AgencyAnswer& answer_;
  std::vector<std::string> open_;
  bool envelope_ = false;
  bool saw_answer_ = false;
  bool saw_fault_ = false;
  bool in_line_ = false;
  std::string fault_code_;
  std::string fault_string_;
};

}  // namespace

// why must not be null; it is written only on failure. Only the root's start and the final '>' are
// checked, and the element's bytes go into the Body unparsed and unchanged.
std::optional<std::string> SoapRequestOf(std::string_view request_file, std::string* why) {
  std::string_view element = request_file;
  if (element.starts_with("<?xml")) {
    const size_t end = element.find("?>");
    if (end == std::string_view::npos) {
      *why = "an XML declaration without its end";
      return std::nullopt;
    }
    element.remove_prefix(end + 2);
  }
  element = Trimmed(element);
  // The root's name, up to the first blank or ">", is the request's.
  const size_t name_end = element.find_first_of(" \t\r\n/>");
  // Example: "<sf:RegFactuSistemaFacturacion xmlns:sf=...>" gives the name
  // "sf:RegFactuSistemaFacturacion", whose local part matches. name_end counts from the '<' at 0,
  // hence the substr from 1 with length name_end - 1.
  if (!element.starts_with('<') || name_end == std::string_view::npos ||
      LocalPart(element.substr(1, name_end - 1)) != kRequestElement || !element.ends_with('>')) {
    *why = "no RegFactuSistemaFacturacion element";
    return std::nullopt;
  }
  XmlWriter xml(XmlDialect::kCompact);
  xml.AddAttribute("version", "1.0");
  xml.AddAttribute("encoding", "UTF-8");
  xml.WriteInstruction("xml");
  xml.BreakLine();
  xml.AddAttribute("xmlns:soapenv", kSoapNamespace);
  xml.StartElement("soapenv:Envelope");
  xml.StartElement("soapenv:Header");
  xml.EndElement();
  xml.StartElement("soapenv:Body");
  xml.BreakLine();
  xml.WriteFragment(element);
  xml.BreakLine();
  xml.EndElement();  // Body
  xml.EndElement();  // Envelope
  xml.Finish();
  return std::string(xml.text());
}

AgencyAnswer ReadAgencyAnswer(std::string_view body) {
  AgencyAnswer answer;
  AnswerCollector collector(&answer);
  std::string why;
  // A parse failure discards whatever the collector filled in before the error, so a cut document
  // never yields a partial answer.
  if (!ReadXmlElements(body, collector, &why)) {
    answer = AgencyAnswer{};
    answer.why = "not well-formed XML: " + why;
    return answer;
  }
  collector.Conclude();
  return answer;
}

}  // namespace torvane
