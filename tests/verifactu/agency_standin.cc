#include "tests/verifactu/agency_standin.h"

#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>

namespace torvane::standin {
namespace {

constexpr std::string_view kSoapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kRequestNamespace =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/SuministroLR.xsd";
constexpr std::string_view kRecordNamespace =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/SuministroInformacion.xsd";
constexpr std::string_view kAnswerNamespace =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/RespuestaSuministro.xsd";

constexpr int kSchemaViolation = 4102;
constexpr int kIssuerNotObligado = 1108;
constexpr int kDuplicate = 3000;
constexpr int kAlreadyAnnulled = 3001;
constexpr int kNoSuchRecord = 3002;

// ---- Reading the request's tree.

std::string_view Name(xmlNodePtr node) { return reinterpret_cast<const char*>(node->name); }

std::string_view NamespaceOf(xmlNodePtr node) {
  return node->ns != nullptr && node->ns->href != nullptr
             ? std::string_view(reinterpret_cast<const char*>(node->ns->href))
             : std::string_view();
}

// Accepts null, so chains such as Is(FirstElement(body), ...) need no separate checks; both the
// local name and the namespace URI must match, while the prefix is ignored.
bool Is(xmlNodePtr node, std::string_view name, std::string_view uri) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && Name(node) == name &&
         NamespaceOf(node) == uri;
}

xmlNodePtr FirstElement(xmlNodePtr parent) {
  for (xmlNodePtr child = parent != nullptr ? parent->children : nullptr; child != nullptr;
       child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return child;
  }
  return nullptr;
}

xmlNodePtr NextElement(xmlNodePtr node) {
  for (xmlNodePtr next = node->next; next != nullptr; next = next->next) {
    if (next->type == XML_ELEMENT_NODE) return next;
  }
  return nullptr;
}

// Matches by local name alone, ignoring the namespace, and returns null when absent; Child and
// Text both accept null, so a lookup along a missing path such as Child(Child(header, ...), ...)
// ends as empty text.
xmlNodePtr Child(xmlNodePtr parent, std::string_view name) {
  for (xmlNodePtr child = FirstElement(parent); child != nullptr; child = NextElement(child)) {
    if (Name(child) == name) return child;
  }
  return nullptr;
}

// xmlNodeGetContent joins all descendant text, so an element with children gives their texts run
// together; a null node gives an empty string.
std::string Text(xmlNodePtr node) {
  if (node == nullptr) return "";
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

// ---- Writing the answer.

void Escaped(std::string_view text, std::string* out) {
  // Only &, < and > are replaced, which is enough for element content; for example "A&B<1>"
  // becomes "A&amp;B&lt;1&gt;".
  for (const char c : text) {
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      default:
        *out += c;
    }
  }
}

void Element(std::string_view name, std::string_view text, std::string* out) {
  *out += '<';
  *out += name;
  *out += '>';
  Escaped(text, out);
  *out += "</";
  *out += name;
  *out += '>';
}

// The request's elements below `parent` (all of the records' namespace),
// written again with the answer's prefix for it.
void CopyChildren(xmlNodePtr parent, std::string* out) {
  for (xmlNodePtr child = FirstElement(parent); child != nullptr; child = NextElement(child)) {
    const std::string name = "tik:" + std::string(Name(child));
    // A child with no element children is written as a leaf with its text escaped, and any other
    // child recurses, so text lying between nested elements is not copied. Every name gets the
    // "tik:" prefix whatever its source prefix: sf:ObligadoEmision becomes tik:ObligadoEmision.
    if (FirstElement(child) == nullptr) {
      Element(name, Text(child), out);
    } else {
      *out += "<" + name + ">";
      CopyChildren(child, out);
      *out += "</" + name + ">";
    }
  }
}

std::string Envelope(std::string_view body) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope xmlns:env=\"";
  out += kSoapNamespace;
  out += "\"><env:Header/><env:Body Id=\"Body\">";
  out += body;
  out += "</env:Body></env:Envelope>\n";
  return out;
}

// Every fault goes out as HTTP 500. The faultstring is "Codigo[", the code, "]." and then the
// text, so code 4102 with text "X" gives "Codigo[4102].X".
Reply SoapFault(bool client, int code, std::string_view text) {
  std::string fault = "<env:Fault><faultcode>";
  fault += client ? "env:Client" : "env:Server";
  fault += "</faultcode>";
  Element("faultstring", "Codigo[" + std::to_string(code) + "]." + std::string(text), &fault);
  fault += "</env:Fault>";
  return Reply{false, 0, 500, "text/xml; charset=UTF-8", Envelope(fault)};
}

Reply Page(int status, std::string_view title) {
  std::string page = "<!DOCTYPE html>\n<html><head><title>";
  page += title;
  page += "</title></head><body><h1>";
  page += title;
  page += "</h1></body></html>\n";
  return Reply{false, 0, status, "text/html; charset=UTF-8", page};
}

std::string UtcTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &parts);
  return text;
}

}  // namespace

// What the script asks of one request.
struct AgencyService::Plan {
  // Set only while neither a replacement nor drop_after has been chosen yet.
  const ScriptLine* replacement = nullptr;  // the answer replaced: fault, 401, drop...
  // The records are still judged, remembered and logged; then the connection is dropped instead of
  // being answered.
  bool drop_after = false;
  int wait_seconds = -1;
  double delay_seconds = 0;
  std::vector<const ScriptLine*> verdicts;  // reject and errors lines
};

// One record of the request and the verdict on it.
struct AgencyService::Record {
  std::string issuer, number, date, huella;
  std::string operation;  // Alta, Subsanacion, Anulacion
  // The RegistroAlta or RegistroAnulacion element, read again for SinRegistroPrevio, Subsanacion,
  // RechazoPrevio and RefExterna. It lives in the request's document, which outlives every Record
  // in Handle.
  xmlNodePtr source = nullptr;
  std::string state = "Correcto";  // Correcto, AceptadoConErrores, Incorrecto
  int code = 0;
  std::string text;
  // Points into stored_ for a rejected duplicate alta. It stays valid while later records are
  // inserted, because std::map entries do not move on insertion.
  const Stored* duplicate = nullptr;
};

AgencyService::~AgencyService() {
  if (schema_ != nullptr) xmlSchemaFree(schema_);
  if (log_ != nullptr) std::fclose(log_);
}

bool AgencyService::Open(const std::string& schema_folder, const std::string& log_path,
                         std::string* why) {
  // The catalog is loaded before the schema is parsed so that imported schemas resolve to local
  // files; the no-net loader makes any reference not mapped that way fail instead of going to the
  // network.
  xmlInitParser();
  xmlLoadCatalog((schema_folder + "/catalog.xml").c_str());
  xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
  const std::string schema_file = schema_folder + "/SuministroLR.xsd";
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schema_file.c_str());
  if (parser != nullptr) {
    schema_ = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
  }
  if (schema_ == nullptr) {
    *why = "cannot load " + schema_file;
    return false;
  }
  return LoadLog(log_path, why);
}

bool AgencyService::LoadLog(const std::string& log_path, std::string* why) {
  std::ifstream existing(log_path);
  std::string line;
  while (std::getline(existing, line)) {
    const std::vector<std::string> fields = SplitText(line, '\t');
    if (fields.size() != 10) {
      *why = log_path + ": not a log line: " + line;
      return false;
    }
    // Later lines for the same (issuer, number, date) overwrite earlier ones, so the last logged
    // operation decides; for example, an Alta followed by an Anulacion of one key leaves it
    // Anulada.
    Stored& stored = stored_[Key{fields[0], fields[1], fields[2]}];
    stored.huella = fields[3];
    // Maps the log's wording to the stored wording that Judge compares against. Operation
    // Anulacion gives Anulada whatever the state, AceptadoConErrores gives AceptadaConErrores, and
    // anything else gives Correcta; Remember uses the same mapping.
    stored.state = fields[5] == "Anulacion"            ? "Anulada"
                   : fields[4] == "AceptadoConErrores" ? "AceptadaConErrores"
                                                       : "Correcta";
    stored.code = std::atoi(fields[6].c_str());
    stored.csv = fields[9];
  }
  log_ = std::fopen(log_path.c_str(), "a");
  if (log_ == nullptr) {
    *why = "cannot open " + log_path;
    return false;
  }
  return true;
}

AgencyService::Plan AgencyService::PlanFor(long long request) const {
  Plan plan;
  // Records whether any non-"*" line covers this request; if one does, only such lines apply,
  // otherwise only the "*" lines. With lines "2 reject" and "* accept wait=0", request 2 gets only
  // the reject verdict but keeps wait 0 from the first pass, while request 3 gets the "*" line.
  bool named = false;
  for (const ScriptLine& line : script_) {
    named = named || (!line.every && request >= line.first && request <= line.last);
  }
  // The "*" lines' wait and delay first, for every request; then the lines
  // that apply, whose own wait and delay come over those.
  for (const ScriptLine& line : script_) {
    if (!line.every) continue;
    if (line.wait_seconds >= 0) plan.wait_seconds = line.wait_seconds;
    if (line.delay_seconds >= 0) plan.delay_seconds = line.delay_seconds;
  }
  for (const ScriptLine& line : script_) {
    const bool applies =
        named ? !line.every && request >= line.first && request <= line.last : line.every;
    if (!applies) continue;
    if (line.wait_seconds >= 0) plan.wait_seconds = line.wait_seconds;
    if (line.delay_seconds >= 0) plan.delay_seconds = line.delay_seconds;
    switch (line.action) {
      case ScriptLine::Action::kAccept:
        break;
      case ScriptLine::Action::kReject:
      case ScriptLine::Action::kErrors:
        plan.verdicts.push_back(&line);
        break;
      case ScriptLine::Action::kDropAfter:
        // Recomputed on each drop-after line, but true only when no earlier applying line has
        // already chosen a replacement.
        plan.drop_after = plan.replacement == nullptr;
        break;
      default:
        // Faults, 401, status and drop-before lines land here; the first applying one wins, unless
        // a drop-after line came before it.
        if (plan.replacement == nullptr && !plan.drop_after) plan.replacement = &line;
    }
  }
  return plan;
}

bool AgencyService::Validate(xmlNodePtr request, std::string* why) const {
  xmlSchemaValidCtxtPtr context = xmlSchemaNewValidCtxt(schema_);
  if (context == nullptr) {
    *why = "no memory";
    return false;
  }
  std::string first_error;
  // The capture-less lambda converts to the plain function pointer that libxml2 takes. It keeps
  // only the first message, with its trailing newlines stripped.
  xmlSchemaSetValidStructuredErrors(
      context,
      [](void* user_data, xmlErrorPtr error) {
        auto* text = static_cast<std::string*>(user_data);
        if (text->empty() && error != nullptr && error->message != nullptr) {
          *text = error->message;
          while (!text->empty() && text->back() == '\n') text->pop_back();
        }
      },
      &first_error);
  const int result = xmlSchemaValidateOneElement(context, request);
  xmlSchemaFreeValidCtxt(context);
  // `why` is left untouched when the element is valid. A failure without any message still gets a
  // non-empty text, which is what Handle tests.
  if (result != 0) *why = first_error.empty() ? "no es valido" : first_error;
  return result == 0;
}

void AgencyService::Judge(const Plan& plan, const std::string& obligado, Record* record) {
  const auto reject = [record](int code, std::string text) {
    record->state = "Incorrecto";
    record->code = code;
    record->text = std::move(text);
  };
  // The checks run in a fixed order, and the first failing one decides through reject; an issuer
  // that differs from the header's NIF outranks any scripted verdict.
  if (record->issuer != obligado) {
    return reject(kIssuerNotObligado,
                  "El NIF del emisor de la factura no coincide con el NIF del obligado a expedir.");
  }
  const ScriptLine* with_errors = nullptr;
  for (const ScriptLine* line : plan.verdicts) {
    // A verdict line with no invoices applies to every record. The first matching reject decides
    // at once; of the matching errors lines only the first is kept, and it applies only if no
    // later check rejects the record.
    const bool named = line->invoices.empty() ||
                       std::find(line->invoices.begin(), line->invoices.end(), record->number) !=
                           line->invoices.end();
    if (!named) continue;
    if (line->action == ScriptLine::Action::kReject) return reject(line->code, line->text);
    if (with_errors == nullptr) with_errors = line;
  }
  // Looked up after the scripted verdicts, so a scripted reject wins over the duplicate and
  // annulment checks. A Subsanacion is neither Alta nor Anulacion, so it passes over a stored key.
  const auto found = stored_.find(Key{record->issuer, record->number, record->date});
  const Stored* stored = found == stored_.end() ? nullptr : &found->second;
  if (record->operation == "Alta" && stored != nullptr) {
    record->duplicate = stored;
    return reject(kDuplicate, "Registro de facturacion duplicado.");
  }
  if (record->operation == "Anulacion") {
    if (stored != nullptr && stored->state == "Anulada") {
      return reject(kAlreadyAnnulled, "El registro de facturacion ya ha sido anulado.");
    }
    // An anulacion of an unknown key passes only when its SinRegistroPrevio text is exactly "S"; a
    // missing element reads as empty and is rejected.
    if (stored == nullptr && Text(Child(record->source, "SinRegistroPrevio")) != "S") {
      return reject(kNoSuchRecord, "No existe el registro de facturacion.");
    }
  }
  if (with_errors != nullptr) {
    record->state = "AceptadoConErrores";
    record->code = with_errors->code;
    record->text = with_errors->text;
  }
}

void AgencyService::Remember(const Record& record, long long request, long long connection,
                             const std::string& csv) {
  // Overwrites any entry for the key, so a later Subsanacion or Anulacion replaces the stored
  // huella, state, code and CSV.
  Stored& stored = stored_[Key{record.issuer, record.number, record.date}];
  stored.huella = record.huella;
  stored.state = record.operation == "Anulacion"        ? "Anulada"
                 : record.state == "AceptadoConErrores" ? "AceptadaConErrores"
                                                        : "Correcta";
  stored.code = record.code;
  stored.csv = csv;
  // Writes the ten fields LoadLog expects, in the same order, with the record's wording of the
  // state rather than the stored one. Nothing is flushed here; Handle flushes once per request.
  std::fprintf(log_, "%s\t%s\t%s\t%s\t%s\t%s\t%d\t%lld\t%lld\t%s\n", record.issuer.c_str(),
               record.number.c_str(), record.date.c_str(), record.huella.c_str(),
               record.state.c_str(), record.operation.c_str(), record.code, request, connection,
               csv.c_str());
}

std::string AgencyService::NewCsv() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string csv;
  // Draws sixteen characters from the 36 letters and digits, where sizeof minus one leaves out the
  // terminating NUL. random_ is drawn only while Handle holds mutex_.
  for (int i = 0; i < 16; ++i) csv += kLetters[random_() % (sizeof kLetters - 1)];
  return csv;
}

Reply AgencyService::Handle(std::string_view request, long long connection) {
  long long number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    number = ++requests_;
  }
  const Plan plan = PlanFor(number);
  if (plan.replacement != nullptr) {
    const ScriptLine& line = *plan.replacement;
    Reply reply;
    switch (line.action) {
      case ScriptLine::Action::kFaultClient:
      case ScriptLine::Action::kFaultServer:
        reply = SoapFault(line.action == ScriptLine::Action::kFaultClient, line.code, line.text);
        break;
      case ScriptLine::Action::kUnauthorized:
        reply = Page(401, "401 No autorizado");
        break;
      case ScriptLine::Action::kStatus:
        reply = Page(line.code, std::to_string(line.code) + " " + line.text);
        break;
      default:  // kDropBefore
        reply.drop = true;
    }
    reply.delay_seconds = plan.delay_seconds;
    return reply;
  }

  // Network access and parser messages are turned off. A parse failure gives null, which the
  // checks below turn into the schema fault.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
      xmlReadMemory(request.data(), static_cast<int>(request.size()), "request.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  xmlNodePtr envelope = document != nullptr ? xmlDocGetRootElement(document.get()) : nullptr;
  // Child finds Body by local name alone, so Body's namespace is checked again below; the
  // submission must be Body's first element.
  xmlNodePtr body = Is(envelope, "Envelope", kSoapNamespace) ? Child(envelope, "Body") : nullptr;
  xmlNodePtr submission = FirstElement(body);
  std::string why;
  if (!Is(body, "Body", kSoapNamespace) ||
      !Is(submission, "RegFactuSistemaFacturacion", kRequestNamespace)) {
    why = "no es un sobre SOAP 1.1 con RegFactuSistemaFacturacion";
  }
  if (why.empty()) Validate(submission, &why);
  if (!why.empty()) {
    Reply fault = SoapFault(true, kSchemaViolation, "El XML no cumple el esquema. " + why);
    fault.delay_seconds = plan.delay_seconds;
    return fault;
  }

  xmlNodePtr header = Child(submission, "Cabecera");
  const std::string obligado = Text(Child(Child(header, "ObligadoEmision"), "NIF"));
  std::vector<Record> records;
  for (xmlNodePtr item = FirstElement(submission); item != nullptr; item = NextElement(item)) {
    if (Name(item) != "RegistroFactura") continue;
    xmlNodePtr inner = FirstElement(item);
    Record record;
    record.source = inner;
    // Annulment elements carry the "Anulada" suffix, as in NumSerieFacturaAnulada, so one set of
    // lookups serves both kinds of record.
    const bool annulment = Name(inner) == "RegistroAnulacion";
    const std::string suffix = annulment ? "Anulada" : "";
    xmlNodePtr id = Child(inner, "IDFactura");
    record.issuer = Text(Child(id, "IDEmisorFactura" + suffix));
    record.number = Text(Child(id, "NumSerieFactura" + suffix));
    record.date = Text(Child(id, "FechaExpedicionFactura" + suffix));
    record.huella = Text(Child(inner, "Huella"));
    // An alta whose Subsanacion text is "S" becomes a Subsanacion, which Judge does not reject as
    // a duplicate. The answer still gives it TipoOperacion Alta and copies the Subsanacion flag.
    record.operation = annulment                                  ? "Anulacion"
                       : Text(Child(inner, "Subsanacion")) == "S" ? "Subsanacion"
                                                                  : "Alta";
    records.push_back(std::move(record));
  }

  std::string lines;
  bool any_accepted = false;
  bool all_correct = true;
  // Held to the end of Handle, so one request's judging, logging and CSV draw never interleave
  // with another's, and two requests cannot both accept one key.
  std::lock_guard<std::mutex> lock(mutex_);
  // Judged and remembered one at a time, so that a record is a duplicate
  // of one earlier in the same request too.
  const std::string csv = NewCsv();
  for (Record& record : records) {
    Judge(plan, obligado, &record);
    // With no records, all_correct stays true and any_accepted stays false, so EstadoEnvio is
    // Correcto and no CSV is given.
    any_accepted = any_accepted || record.state != "Incorrecto";
    all_correct = all_correct && record.state == "Correcto";
    lines += "<tikR:RespuestaLinea><tikR:IDFactura>";
    Element("tik:IDEmisorFactura", record.issuer, &lines);
    Element("tik:NumSerieFactura", record.number, &lines);
    Element("tik:FechaExpedicionFactura", record.date, &lines);
    lines += "</tikR:IDFactura><tikR:Operacion>";
    Element("tik:TipoOperacion", record.operation == "Anulacion" ? "Anulacion" : "Alta", &lines);
    for (const char* flag : {"Subsanacion", "RechazoPrevio", "SinRegistroPrevio"}) {
      xmlNodePtr given = Child(record.source, flag);
      if (given != nullptr) Element("tik:" + std::string(flag), Text(given), &lines);
    }
    lines += "</tikR:Operacion>";
    xmlNodePtr reference = Child(record.source, "RefExterna");
    if (reference != nullptr) Element("tikR:RefExterna", Text(reference), &lines);
    Element("tikR:EstadoRegistro", record.state, &lines);
    if (record.code != 0) {
      Element("tikR:CodigoErrorRegistro", std::to_string(record.code), &lines);
      Element("tikR:DescripcionErrorRegistro", record.text, &lines);
    }
    if (record.duplicate != nullptr) {
      lines += "<tikR:RegistroDuplicado>";
      Element("tik:IdPeticionRegistroDuplicado", record.duplicate->csv, &lines);
      Element("tik:EstadoRegistroDuplicado", record.duplicate->state, &lines);
      if (record.duplicate->code != 0) {
        Element("tik:CodigoErrorRegistro", std::to_string(record.duplicate->code), &lines);
      }
      lines += "</tikR:RegistroDuplicado>";
    }
    lines += "</tikR:RespuestaLinea>";
    // Only records not Incorrecto are remembered, each after its answer line, so the next record
    // of the same request already sees it.
    if (record.state != "Incorrecto") Remember(record, number, connection, csv);
  }
  // Flushed before a drop-after, so the log holds the accepted records even when the sender gets
  // no answer.
  std::fflush(log_);
  if (plan.drop_after) {
    Reply reply;
    reply.drop = true;
    reply.delay_seconds = plan.delay_seconds;
    return reply;
  }

  std::string answer = "<tikR:RespuestaRegFactuSistemaFacturacion xmlns:tikR=\"";
  answer += kAnswerNamespace;
  answer += "\" xmlns:tik=\"";
  answer += kRecordNamespace;
  answer += "\">";
  if (any_accepted) {
    Element("tikR:CSV", csv, &answer);
    answer += "<tikR:DatosPresentacion>";
    Element("tik:NIFPresentador", presenter_.empty() ? obligado : presenter_, &answer);
    Element("tik:TimestampPresentacion", UtcTimestamp(), &answer);
    answer += "</tikR:DatosPresentacion>";
  }
  answer += "<tikR:Cabecera>";
  CopyChildren(header, &answer);
  answer += "</tikR:Cabecera>";
  const int wait = plan.wait_seconds >= 0 ? plan.wait_seconds : default_wait_seconds_;
  Element("tikR:TiempoEsperaEnvio", std::to_string(wait), &answer);
  // One Correcto record and one AceptadoConErrores record give ParcialmenteCorrecto, since
  // all_correct needs every state to be Correcto.
  Element("tikR:EstadoEnvio",
          all_correct    ? "Correcto"
          : any_accepted ? "ParcialmenteCorrecto"
                         : "Incorrecto",
          &answer);
  answer += lines;
  answer += "</tikR:RespuestaRegFactuSistemaFacturacion>";
  return Reply{false, plan.delay_seconds, 200, "text/xml; charset=UTF-8", Envelope(answer)};
}

}  // namespace torvane::standin
