// Fuzzes the XML element reader with arbitrary answers: it never fails
// badly, its elements start and end in pairs, never deeper than allowed,
// and a refused document says why.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/xml_reading.h"

namespace {

class Nesting : public torvane::XmlElementVisitor {
 public:
  void StartElement(std::string_view, std::string_view) override {
    if (++depth > torvane::kDeepestXmlElement) std::abort();
  }
  void EndElement(std::string_view, std::string_view) override {
    if (--depth < 0) std::abort();
  }
  int depth = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  Nesting visitor;
  std::string why;
  const bool read = torvane::ReadXmlElements(document, visitor, &why);
  if (read ? visitor.depth != 0 : why.empty()) std::abort();
  return 0;
}
