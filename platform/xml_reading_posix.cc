// Reading an XML document as a stream of elements on POSIX, with libxml2's
// SAX2 push parser: no tree is built, nothing is fetched from the network,
// and a document type declaration is refused outright (the answers read here
// never carry one), so no DTD is loaded and no entity of its own can be
// declared; a reference to any entity but the five predefined ones is an
// error too.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_reading.h"

namespace torvane {
namespace {

std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view()
                         : std::string_view(reinterpret_cast<const char*>(text));
}

// The state of one reading, reached from libxml2's callbacks.
struct Reading {
  XmlElementVisitor* visitor = nullptr;
  xmlParserCtxtPtr context = nullptr;
  // The text gathered so far for each open element; kept between elements
  // so that their storage is reused.
  std::vector<std::string> texts;
  int depth = 0;
  std::string refusal;  // why we stopped the parser ourselves
  std::string error;    // libxml2's first error

  void Refuse(std::string why) {
    if (refusal.empty()) refusal = std::move(why);
    xmlStopParser(context);
  }
};

Reading& Of(void* user_data) { return *static_cast<Reading*>(user_data); }

void OnStartElement(void* user_data, const xmlChar* local_name, const xmlChar* /*prefix*/,
                    const xmlChar* uri, int /*namespace_count*/, const xmlChar** /*namespaces*/,
                    int /*attribute_count*/, int /*defaulted_count*/,
                    const xmlChar** /*attributes*/) {
  Reading& reading = Of(user_data);
  if (!reading.refusal.empty()) return;
  if (reading.depth >= kDeepestXmlElement) {
    reading.Refuse("elements nested deeper than " + std::to_string(kDeepestXmlElement));
    return;
  }
  if (static_cast<int>(reading.texts.size()) <= reading.depth) reading.texts.emplace_back();
  reading.texts[static_cast<size_t>(reading.depth)].clear();
  ++reading.depth;
  reading.visitor->StartElement(View(local_name), View(uri));
}

void OnEndElement(void* user_data, const xmlChar* local_name, const xmlChar* /*prefix*/,
                  const xmlChar* /*uri*/) {
  Reading& reading = Of(user_data);
  if (!reading.refusal.empty() || reading.depth == 0) return;
  --reading.depth;
  reading.visitor->EndElement(View(local_name), reading.texts[static_cast<size_t>(reading.depth)]);
}

// Character data, CDATA sections and the predefined entities all arrive here.
void OnCharacters(void* user_data, const xmlChar* text, int length) {
  Reading& reading = Of(user_data);
  if (!reading.refusal.empty() || reading.depth == 0 || length <= 0) return;
  reading.texts[static_cast<size_t>(reading.depth - 1)].append(reinterpret_cast<const char*>(text),
                                                               static_cast<size_t>(length));
}

void OnDocumentType(void* user_data, const xmlChar* /*name*/, const xmlChar* /*external_id*/,
                    const xmlChar* /*system_id*/) {
  Of(user_data).Refuse("a document type declaration is not accepted");
}

// Only the predefined entities (which libxml2 resolves before asking) exist.
xmlEntityPtr OnGetEntity(void* user_data, const xmlChar* name) {
  Of(user_data).Refuse("entity reference &" + std::string(View(name)) + "; is not accepted");
  return nullptr;
}

void OnReference(void* user_data, const xmlChar* name) {
  Of(user_data).Refuse("entity reference &" + std::string(View(name)) + "; is not accepted");
}

void OnError(void* user_data, xmlErrorPtr error) {
  Reading& reading = Of(user_data);
  if (error == nullptr || error->level < XML_ERR_ERROR || !reading.error.empty()) return;
  std::string message = error->message != nullptr ? error->message : "not well-formed";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  reading.error = "line " + std::to_string(error->line) + ": " + message;
}

struct ContextFree {
  void operator()(xmlParserCtxtPtr context) const {
    if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
  }
};

}  // namespace

bool ReadXmlElements(std::string_view document, XmlElementVisitor& visitor, std::string* why) {
  if (document.size() > static_cast<size_t>(INT_MAX)) {
    if (why != nullptr) *why = "document too large";
    return false;
  }
  xmlInitParser();
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = OnStartElement;
  handler.endElementNs = OnEndElement;
  handler.characters = OnCharacters;
  handler.cdataBlock = OnCharacters;
  handler.internalSubset = OnDocumentType;
  handler.getEntity = OnGetEntity;
  handler.getParameterEntity = OnGetEntity;
  handler.reference = OnReference;
  handler.serror = OnError;

  Reading reading;
  reading.visitor = &visitor;
  std::unique_ptr<xmlParserCtxt, ContextFree> context(
      xmlCreatePushParserCtxt(&handler, &reading, nullptr, 0, nullptr));
  if (context == nullptr) {
    if (why != nullptr) *why = "no memory for the XML parser";
    return false;
  }
  reading.context = context.get();
  xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_NOCDATA);
  const int result =
      xmlParseChunk(context.get(), document.data(), static_cast<int>(document.size()), 1);
  const bool well_formed =
      result == 0 && context->wellFormed != 0 && reading.refusal.empty() && reading.error.empty();
  if (!well_formed && why != nullptr) {
    if (!reading.refusal.empty()) {
      *why = reading.refusal;
    } else if (!reading.error.empty()) {
      *why = reading.error;
    } else {
      *why = "not well-formed XML";
    }
  }
  return well_formed;
}

}  // namespace torvane
