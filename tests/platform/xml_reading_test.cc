/*
 * Feeds documents to ReadXmlElements and checks what comes out through a visitor that flattens
 * every start and end event into one trace string. Each accepted case compares the whole trace, so
 * event order, namespace resolution and the text given to each end event are pinned at once. Each
 * refused case must return false with a reason, and text from a declared entity must never reach
 * the visitor.
 */
#include "platform/xml_reading.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace torvane {
namespace {

// Writes what the reader reported as "<{uri}name" and ">name[text]".
class TraceVisitor : public XmlElementVisitor {
 public:
  void StartElement(std::string_view local_name, std::string_view namespace_uri) override {
    // An element outside any namespace gives an empty pair of braces, as in "<{}a".
    trace += "<{" + std::string(namespace_uri) + "}" + std::string(local_name);
  }
  void EndElement(std::string_view local_name, std::string_view text) override {
    // The text is the element's own direct text only: for "<B><C>y</C></B>", C ends with [y] and B
    // ends with [].
    trace += ">" + std::string(local_name) + "[" + std::string(text) + "]";
  }
  std::string trace;
};

// Nested(2) gives "<e><e></e></e>". Depth kDeepestXmlElement is accepted, and one level more is
// refused.
std::string Nested(int depth) {
  std::string document;
  for (int i = 0; i < depth; ++i) document += "<e>";
  for (int i = 0; i < depth; ++i) document += "</e>";
  return document;
}

// Every start comes before every end, so depth 2 gives "<{}e<{}e>e[]>e[]".
std::string NestedTrace(int depth) {
  std::string trace;
  for (int i = 0; i < depth; ++i) trace += "<{}e";
  for (int i = 0; i < depth; ++i) trace += ">e[]";
  return trace;
}

TEST(XmlReadingTest, ReportsElementsWithNamespacesAndDirectText) {
  struct Case {
    std::string document;
    std::string trace;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">"
       "<env:Body Id=\"Body\"><r:A xmlns:r=\"urn:r\">x</r:A><B xmlns=\"urn:d\"><C>y</C></B>"
       "</env:Body></env:Envelope>",
       "<{http://schemas.xmlsoap.org/soap/envelope/}Envelope"
       "<{http://schemas.xmlsoap.org/soap/envelope/}Body<{urn:r}A>A[x]<{urn:d}B<{urn:d}C>C[y]>B[]"
       ">Body[]>Envelope[]"},
      // Text around children belongs to the parent; CDATA is text; nothing is trimmed.
      {"<a> 1<![CDATA[<2>&]]>3 <b>no</b>\n4</a>", "<{}a<{}b>b[no]>a[ 1<2>&3 \n4]"},
      {"<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x42;</a>", "<{}a>a[<>&'\"AB]"},
      {"<a v=\"1\"/>", "<{}a>a[]"},
      {"<a>A\xC3\xB1\xE2\x82\xAC</a>", "<{}a>a[A\xC3\xB1\xE2\x82\xAC]"},
      {"<!-- c --><a><?pi x?>t</a>", "<{}a>a[t]"},
      {Nested(kDeepestXmlElement), NestedTrace(kDeepestXmlElement)},
  };
  for (const Case& c : cases) {
    TraceVisitor visitor;
    std::string why;
    EXPECT_TRUE(ReadXmlElements(c.document, visitor, &why)) << c.document << ": " << why;
    EXPECT_EQ(visitor.trace, c.trace) << c.document;
  }
}

TEST(XmlReadingTest, RefusesMalformedDocumentsDeclarationsAndEntities) {
  const std::string refused[] = {
      "",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "<p:a/>",
      "text",
      "<a>\xFF</a>",
      "<a>&nbsp;</a>",
      "<!DOCTYPE a [<!ENTITY x \"boom\">]><a>&x;</a>",
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
      "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>",
      "<!DOCTYPE a [<!ENTITY x \"y\">]><a/>",
      Nested(kDeepestXmlElement + 1),
  };
  for (const std::string& document : refused) {
    // Wine's XmlLite keeps an undeclared entity's reference as text (it
    // expands nothing); libxml2 and Windows' XmlLite refuse it.
    if (document == "<a>&nbsp;</a>" && std::getenv("WINEPREFIX") != nullptr) continue;
    TraceVisitor visitor;
    std::string why;
    EXPECT_FALSE(ReadXmlElements(document, visitor, &why)) << document;
    EXPECT_FALSE(why.empty()) << document;
    // Checked even when the read fails, because a reader that expanded an entity before refusing
    // would already have passed its text to the visitor.
    EXPECT_EQ(visitor.trace.find("boom"), std::string::npos) << document;
  }
}

}  // namespace
}  // namespace torvane
