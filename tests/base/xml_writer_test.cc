// The one XML writer: each dialect's line layout, empty elements and
// escaping, fragments placed in a document, and the escaping table on its
// own.
#include "base/xml_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane {
namespace {

TEST(XmlEscapingTest, Table) {
  const struct {
    std::string text;
    XmlEscaping escaping;
    XmlSource source;
    std::string expected;
  } cases[] = {
      {"A \"B\" & <C> D", XmlEscaping::kAllMarkup, XmlSource::kAsHeld,
       "A &quot;B&quot; &amp; &lt;C&gt; D"},
      {"A \"B\" & <C> D", XmlEscaping::kText, XmlSource::kAsHeld, "A \"B\" &amp; &lt;C&gt; D"},
      {"A \"B\" & <C> D", XmlEscaping::kAttribute, XmlSource::kAsHeld,
       "A &quot;B&quot; &amp; &lt;C> D"},
      {"L'HOSPITALET", XmlEscaping::kAllMarkup, XmlSource::kAsHeld, "L'HOSPITALET"},
      {"&amp;", XmlEscaping::kText, XmlSource::kAsHeld, "&amp;amp;"},
      {"A\tB\r\nC", XmlEscaping::kAllMarkup, XmlSource::kAsHeld, "ABC"},
      {std::string("A\0B", 3), XmlEscaping::kText, XmlSource::kCp850ToUtf8, "AB"},
      {"\x1F\x7F", XmlEscaping::kAttribute, XmlSource::kAsHeld, ""},
      // Bytes from 128 up: held as they are, or code page 850 letters in UTF-8.
      {"\x87\x80\xFF ", XmlEscaping::kAllMarkup, XmlSource::kAsHeld, "\x87\x80\xFF "},
      {"\x87\x80 <", XmlEscaping::kText, XmlSource::kCp850ToUtf8, "\xC3\xA7\xC3\x87 &lt;"},
      {"\xC3\xA7", XmlEscaping::kText, XmlSource::kAsHeld, "\xC3\xA7"},
      {"  padded  ", XmlEscaping::kText, XmlSource::kAsHeld, "  padded  "},
      {"", XmlEscaping::kAllMarkup, XmlSource::kAsHeld, ""},
  };
  for (const auto& c : cases) {
    std::string out = "kept:";
    AppendXmlEscaped(out, c.text, c.escaping, c.source);
    EXPECT_EQ(out, "kept:" + c.expected) << c.text;
  }
}

// The same document in each dialect.
std::string Sample(XmlDialect dialect) {
  XmlWriter xml(dialect);
  xml.AddAttribute("version", "1.0");
  xml.WriteInstruction("xml");
  xml.AddAttribute("b", "x\"&<>");
  xml.StartElement("a");
  xml.WriteElement("t", "\x80 & <\x01>");
  xml.WriteUtf8Element("u", "\xC3\xA9");
  xml.WriteElement("e", "\x02");
  xml.StartElement("s");
  xml.EndElement();
  xml.Finish();
  return std::string(xml.text());
}

TEST(XmlWriterTest, EachDialectLaysOutEscapesAndEndsItsOwnWay) {
  EXPECT_EQ(Sample(XmlDialect::kFacturae30),
            "<?xml version=\"1.0\"?>\r\n"
            "<a b=\"x&quot;&amp;&lt;&gt;\">\r\n"
            "  <t>\x80 &amp; &lt;&gt;</t>\r\n"
            "  <u>\xC3\xA9</u>\r\n"
            "  <e />\r\n"
            "  <s>\r\n"
            "  </s>\r\n"
            "</a>\r\n");
  EXPECT_EQ(Sample(XmlDialect::kCanonical),
            "<?xml version=\"1.0\"?>\n"
            "<a b=\"x&quot;&amp;&lt;>\">\n"
            "  <t>\xC3\x87 &amp; &lt;&gt;</t>\n"
            "  <u>\xC3\xA9</u>\n"
            "  <e></e>\n"
            "  <s>\n"
            "  </s>\n"
            "</a>\n");
  EXPECT_EQ(Sample(XmlDialect::kCompact),
            "<?xml version=\"1.0\"?><a b=\"x&quot;&amp;&lt;>\"><t>\xC3\x87 &amp; &lt;&gt;</t>"
            "<u>\xC3\xA9</u><e></e><s></s></a>\n");
}

// A fragment made at the depth it is meant for goes in on a line of its own,
// and the document goes on around it as if it had been written in place.
TEST(XmlWriterTest, FragmentsAreWrittenAsIfInPlace) {
  XmlWriter in_place(XmlDialect::kCanonical);
  in_place.StartElement("a");
  in_place.StartElement("b");
  in_place.WriteUtf8Element("c", "1");
  in_place.EndElement();
  in_place.WriteUtf8Element("d", "2");
  in_place.Finish();

  XmlWriter fragment(XmlDialect::kCanonical);
  fragment.Clear(1);
  fragment.StartElement("b");
  fragment.WriteUtf8Element("c", "1");
  fragment.EndElement();
  EXPECT_EQ(fragment.text(), "<b>\n    <c>1</c>\n  </b>") << "no line before or after";

  XmlWriter placed(XmlDialect::kCanonical);
  placed.StartElement("a");
  placed.WriteFragment(fragment.text());
  placed.WriteUtf8Element("d", "2");
  placed.Finish();
  EXPECT_EQ(placed.text(), in_place.text());

  XmlWriter compact(XmlDialect::kCompact);
  compact.StartElement("r");
  compact.BreakLine();
  compact.StartElement("x");
  compact.WriteFragment("<y>1</y>");
  compact.EndElement();
  compact.BreakLine();
  compact.Finish();
  EXPECT_EQ(compact.text(), "<r>\n<x><y>1</y></x>\n</r>\n");
}

// Deep nesting and long texts; unbalanced use; a writer taken and reused.
TEST(XmlWriterTest, DeepLongUnbalancedAndReused) {
  constexpr int kDepth = 40;
  const std::string long_text(100000, '&');
  XmlWriter xml(XmlDialect::kFacturae30);
  std::string expected;
  for (int depth = 0; depth < kDepth; ++depth) {
    const std::string name = "level" + std::to_string(depth);
    xml.StartElement(name);
    expected += std::string(2 * depth, ' ') + "<" + name + ">\r\n";
  }
  xml.WriteElement("text", long_text);
  expected += std::string(2 * kDepth, ' ') + "<text>";
  for (size_t i = 0; i < long_text.size(); ++i) expected += "&amp;";
  expected += "</text>\r\n";
  for (int depth = kDepth - 1; depth >= 0; --depth) {
    expected += std::string(2 * depth, ' ') + "</level" + std::to_string(depth) + ">\r\n";
  }
  xml.Finish();  // ends every open element
  EXPECT_EQ(xml.text(), expected);

  std::string taken;
  xml.TakeText(&taken);
  EXPECT_EQ(taken, expected);
  xml.EndElement();  // nothing open: nothing written
  xml.AddAttribute("k", "v");
  xml.StartElement("n");
  xml.StartElement("m");  // the attribute belonged to the tag before only
  xml.Finish();
  EXPECT_EQ(xml.text(), "<n k=\"v\">\r\n  <m>\r\n  </m>\r\n</n>\r\n");
}

}  // namespace
}  // namespace torvane
