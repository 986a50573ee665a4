// Reading an XML document as a stream of elements, for the answers of the
// tax agency's service. One file per platform: libxml2 on POSIX, XmlLite
// on Windows. No DTD is loaded and no entity is expanded beyond the five
// predefined ones; a document deeper than kDeepestXmlElement is refused.
#ifndef TORVANE_PLATFORM_XML_READING_H_
#define TORVANE_PLATFORM_XML_READING_H_

#include <string>
#include <string_view>

namespace torvane {

inline constexpr int kDeepestXmlElement = 64;

class XmlElementVisitor {
 public:
  virtual ~XmlElementVisitor() = default;
  // An element starts: its local name (no prefix) and namespace URI.
  virtual void StartElement(std::string_view local_name, std::string_view namespace_uri) = 0;
  // It ends: `text` is the character data directly inside it (CDATA
  // included, children's text not), UTF-8, as it stands (not trimmed).
  virtual void EndElement(std::string_view local_name, std::string_view text) = 0;
};

// Reads the UTF-8 document, calling the visitor in document order. False,
// with a few words in *why, when it is not well-formed XML (the visitor
// may have been called for its beginning).
bool ReadXmlElements(std::string_view document, XmlElementVisitor& visitor, std::string* why);

}  // namespace torvane

#endif  // TORVANE_PLATFORM_XML_READING_H_
