// The streaming XML writer over an in-memory file system: line layout,
// escaping, indentation, attributes, modes, unbalanced use and the report of
// whether a document reached its file completely.
#include "facturae/xml_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/memory_file_system.h"

namespace torvane {
namespace {

// The folder of this path exists only because the fixture creates another file in it.
constexpr char kPath[] = "C:\\OUT\\DOC.xml";

class XmlWriterTest : public ::testing::Test {
 protected:
  // Without this file C:\OUT would not exist, and every OpenXmlFile on kPath would fail as
  // C:\MISSING does.
  XmlWriterTest() { fs_.SetFile("C:\\OUT\\OTHER.txt", ""); }  // makes the folder
  // "<missing>" tells a file that was never created apart from an empty one.
  std::string Written() { return fs_.GetFile(kPath).value_or("<missing>"); }

  MemoryFileSystem fs_;
  // Bound to the fixture's file system, so everything it writes is read back through fs_.
  XmlWriter xml_{fs_};
};

// Double quote, ampersand and angle brackets are escaped, the apostrophe is kept, an existing
// entity is escaped again, control bytes below 0x20 and 0x7F are dropped, bytes from 0x80 up pass
// unchanged, and blanks at both ends are kept.
TEST(EscapeXmlTextTest, Table) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"A \"B\" & <C> D", "A &quot;B&quot; &amp; &lt;C&gt; D"},
      {"L'HOSPITALET", "L'HOSPITALET"},
      {"&amp;", "&amp;amp;"},
      {"A\tB\r\nC", "ABC"},
      {std::string("A\0B", 3), "AB"},
      {"\x1F\x7F", ""},
      {"\x87\x80\xFF ", "\x87\x80\xFF "},
      {"  padded  ", "  padded  "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeXmlText(c.text), c.expected) << c.text;
}

// Attributes added before WriteInstruction go into the declaration; each open element indents its
// children by two blanks, and CloseXmlFile ends the elements still open, here b and a.
TEST_F(XmlWriterTest, DeclarationAndNesting) {
  xml_.OpenXmlFile(kPath, "write");
  xml_.AddAttribute("version", "1.0");
  xml_.AddAttribute("encoding", "ibm850");
  xml_.WriteInstruction("xml");
  xml_.StartElement("a");
  xml_.StartElement("b");
  xml_.StartElement("c");
  xml_.WriteElement("d", "text");
  xml_.EndElement();
  EXPECT_TRUE(xml_.CloseXmlFile());
  EXPECT_EQ(Written(),
            "<?xml version=\"1.0\" encoding=\"ibm850\"?>\r\n"
            "<a>\r\n"
            "  <b>\r\n"
            "    <c>\r\n"
            "      <d>text</d>\r\n"
            "    </c>\r\n"
            "  </b>\r\n"
            "</a>\r\n");
}

// Nesting deeper than usual, and a document that outgrows the writer's room
// several times while its elements are open.
TEST_F(XmlWriterTest, DeepNestingAndLongTexts) {
  // 24 levels put the innermost text 48 blanks deep.
  constexpr int kDepth = 24;
  const std::string long_text(100000, 'x');
  std::string expected;
  xml_.OpenXmlFile(kPath, "write");
  for (int depth = 0; depth < kDepth; ++depth) {
    const std::string name = "level" + std::to_string(depth);
    xml_.StartElement(name);
    expected += std::string(2 * depth, ' ') + "<" + name + ">\r\n";
  }
  xml_.WriteElement("text", long_text);
  expected += std::string(2 * kDepth, ' ') + "<text>" + long_text + "</text>\r\n";
  for (int depth = kDepth - 1; depth >= 0; --depth) {
    // Halfway back out, the escaped element goes inside level12 before that level closes, so it is
    // indented one level deeper than level12; the 20000 ampersands grow to 100000 bytes.
    if (depth == kDepth / 2) {
      xml_.WriteElement("escaped", std::string(20000, '&'));
      expected += std::string(2 * (depth + 1), ' ') + "<escaped>";
      for (int i = 0; i < 20000; ++i) expected += "&amp;";
      expected += "</escaped>\r\n";
    }
    xml_.EndElement();
    expected += std::string(2 * depth, ' ') + "</level" + std::to_string(depth) + ">\r\n";
  }
  EXPECT_TRUE(xml_.CloseXmlFile());
  EXPECT_EQ(Written(), expected);
}

// A block kept from one document goes into the next as it was written, and
// the elements around it end as if it had been written line by line.
TEST_F(XmlWriterTest, KeptLinesGoIntoALaterDocument) {
  xml_.OpenXmlFile(kPath, "write");
  xml_.StartElement("a");
  // size() is the length of the document so far; taken after <a>, the mark makes the kept block
  // start at the <b> line.
  const size_t mark = xml_.size();
  xml_.StartElement("b");
  xml_.WriteElement("c", "1 & 2");
  xml_.EndElement();
  // Copied before the close, because once no document is open DocumentSince gives an empty result.
  const std::string kept(xml_.DocumentSince(mark));
  EXPECT_TRUE(xml_.CloseXmlFile());
  EXPECT_EQ(kept, "  <b>\r\n    <c>1 &amp; 2</c>\r\n  </b>\r\n");
  EXPECT_EQ(xml_.DocumentSince(mark), "") << "no document open";

  xml_.OpenXmlFile("C:\\OUT\\TWO.xml", "write");
  xml_.StartElement("a");
  // The kept lines go in byte for byte, with no escaping or indenting again; b was closed inside
  // the block, so d follows at the depth of a's children.
  xml_.WriteLines(kept);
  xml_.WriteElement("d", "");
  EXPECT_TRUE(xml_.CloseXmlFile());
  EXPECT_EQ(fs_.GetFile("C:\\OUT\\TWO.xml").value_or(""),
            "<a>\r\n  <b>\r\n    <c>1 &amp; 2</c>\r\n  </b>\r\n  <d />\r\n</a>\r\n");

  // The folder does not exist, so no document is created, and neither size() nor WriteLines takes
  // anything.
  xml_.OpenXmlFile("C:\\MISSING\\THREE.xml", "write");
  const size_t none = xml_.size();
  xml_.WriteLines(kept);
  EXPECT_EQ(xml_.DocumentSince(none), "") << "a document not created takes nothing";
  EXPECT_FALSE(xml_.CloseXmlFile());
}

// A block described once, written element by element and through a stencil
// made by an earlier block of its shape: the same bytes for every kind of
// text (plain, escaped, empty, nothing but control bytes, longer than the
// lines around it), and the stencil's lines never stay in the document that
// made it.
TEST_F(XmlWriterTest, StencilGivesWhatElementByElementGives) {
  // describe is generic so the same description drives an XmlElementSink and the sink that
  // WriteThroughStencil passes in.
  struct Texts {
    std::string_view first;
    std::string_view second;
  };
  const auto describe = [](auto& sink, const Texts& texts) {
    sink.Start("block");
    sink.Text("first", texts.first);
    sink.Fixed("fixed", "A & B");
    sink.Start("inner");
    sink.Text("second", texts.second);
    sink.End();
    sink.Fixed("empty", "");
    sink.End();
  };
  const std::string long_text(300, 'x');
  const Texts cases[] = {
      {"1", "2"},           {"", "2"},           {"1", ""},           {"", ""}, {"<&\">", "L'H"},
      {"\t\r\n", "a\x01b"}, {long_text, "\x87"}, {" ", "  padded  "},
  };

  // Writer and stencil outlive the loop: the first case makes the stencil and each later case is
  // written through it.
  XmlWriter by_stencil;
  std::optional<XmlStencil> stencil;
  for (const Texts& texts : cases) {
    SCOPED_TRACE(std::string(texts.first) + "|" + std::string(texts.second));
    XmlWriter by_element;
    by_element.OpenXmlDocument();
    by_element.StartElement("root");
    XmlElementSink elements(by_element);
    describe(elements, texts);
    std::string expected;
    // CloseXmlDocument hands the whole document to the string instead of a file.
    ASSERT_TRUE(by_element.CloseXmlDocument(&expected));

    by_stencil.OpenXmlDocument();
    by_stencil.StartElement("root");
    WriteThroughStencil(by_stencil, stencil, [&](auto& sink) { describe(sink, texts); });
    std::string written;
    ASSERT_TRUE(by_stencil.CloseXmlDocument(&written));
    EXPECT_EQ(written, expected);
    ASSERT_TRUE(stencil.has_value());
    // Only the two Text calls leave holes; the Fixed texts are kept in the stencil's own lines.
    EXPECT_EQ(stencil->hole_count(), 2u);
  }
}

// Blocks whose texts do not fit the stencil are written element by element;
// while no document is open nothing is written and no stencil is made.
TEST_F(XmlWriterTest, StencilThatDoesNotFitIsNotUsed) {
  std::optional<XmlStencil> stencil;
  const auto describe = [](auto& sink, int texts) {
    sink.Start("a");
    for (int i = 0; i < texts; ++i) sink.Text("t", i == 0 ? "zero" : "more");
    sink.End();
  };
  // "read" opens no document, so nothing is written and no stencil is made.
  xml_.OpenXmlFile(kPath, "read");
  WriteThroughStencil(xml_, stencil, [&](auto& sink) { describe(sink, 1); });
  EXPECT_FALSE(stencil.has_value());

  xml_.OpenXmlFile(kPath, "write");
  // The stencil made by the one-text block has room for one text; the blocks with 2 and 40 texts
  // do not fit it and still come out exactly as element-by-element writing gives.
  WriteThroughStencil(xml_, stencil, [&](auto& sink) { describe(sink, 1); });
  WriteThroughStencil(xml_, stencil, [&](auto& sink) { describe(sink, 2); });
  WriteThroughStencil(xml_, stencil, [&](auto& sink) { describe(sink, 40); });
  EXPECT_TRUE(xml_.CloseXmlFile());
  std::string expected =
      "<a>\r\n  <t>zero</t>\r\n</a>\r\n<a>\r\n  <t>zero</t>\r\n  <t>more</t>\r\n</a>\r\n";
  expected += "<a>\r\n  <t>zero</t>\r\n";
  for (int i = 1; i < 40; ++i) expected += "  <t>more</t>\r\n";
  expected += "</a>\r\n";
  EXPECT_EQ(Written(), expected);
}

// An empty text, or one made only of dropped control bytes, gives the form "<name />", with any
// attributes placed before " />"; a single blank is kept as content.
TEST_F(XmlWriterTest, EmptyTextGivesEmptyElementForm) {
  xml_.OpenXmlFile(kPath, "write");
  xml_.WriteElement("Province", "");
  xml_.WriteElement("Town", "\t\r\n");
  xml_.AddAttribute("k", "v");
  xml_.WriteElement("Town", "");
  xml_.WriteElement("Name", " ");  // a blank is content
  xml_.CloseXmlFile();
  EXPECT_EQ(Written(),
            "<Province />\r\n"
            "<Town />\r\n"
            "<Town k=\"v\" />\r\n"
            "<Name> </Name>\r\n");
}

// Both pending attributes go on root alone; their values are escaped like text, the tab dropped
// and the apostrophe kept, and g gets none because the attribute list is used up by the tag that
// takes it.
TEST_F(XmlWriterTest, AttributesAreEscapedAndBelongToTheNextTagOnly) {
  xml_.OpenXmlFile(kPath, "write");
  xml_.AddAttribute("href", "http://h/a?b=1&c=\"2\"<>\t");
  xml_.AddAttribute("x:y", "'");
  xml_.StartElement("root");
  xml_.WriteElement("e", "A&B");
  xml_.AddAttribute("n", "\x87");
  xml_.WriteElement("f", "\x87");
  xml_.WriteElement("g", "plain");
  xml_.CloseXmlFile();
  EXPECT_EQ(Written(),
            "<root href=\"http://h/a?b=1&amp;c=&quot;2&quot;&lt;&gt;\" x:y=\"'\">\r\n"
            "  <e>A&amp;B</e>\r\n"
            "  <f n=\"\x87\">\x87</f>\r\n"
            "  <g>plain</g>\r\n"
            "</root>\r\n");
}

// The document reaches the file whole, when it is closed.
TEST_F(XmlWriterTest, DocumentReachesTheFileWhenClosed) {
  // Until the close, the document is held in memory and the file stays empty.
  xml_.OpenXmlFile(kPath, "write");
  xml_.StartElement("a");
  xml_.WriteElement("b", "1");
  EXPECT_EQ(Written(), "");
  EXPECT_TRUE(xml_.CloseXmlFile());
  EXPECT_EQ(Written(), "<a>\r\n  <b>1</b>\r\n</a>\r\n");
}

// EndElement with no document open is ignored; the close then reports false and creates no file.
TEST_F(XmlWriterTest, UnbalancedUseIsTolerated) {
  xml_.EndElement();  // nothing open
  EXPECT_FALSE(xml_.CloseXmlFile());
  EXPECT_FALSE(fs_.GetFile(kPath).has_value());

  xml_.OpenXmlFile(kPath, "write");
  // EndElements beyond what is open are ignored, so indentation never drops below zero and b
  // starts at the left margin.
  xml_.EndElement();
  xml_.StartElement("a");
  xml_.EndElement();
  xml_.EndElement();
  xml_.WriteElement("b", "");
  EXPECT_TRUE(xml_.CloseXmlFile());
  EXPECT_EQ(Written(), "<a>\r\n</a>\r\n<b />\r\n");
  // A second close reports false and leaves the finished file as it was.
  xml_.EndElement();
  EXPECT_FALSE(xml_.CloseXmlFile());
  EXPECT_EQ(Written(), "<a>\r\n</a>\r\n<b />\r\n");
}

TEST_F(XmlWriterTest, ModesThatSelectWriting) {
  // Any non-empty prefix of "write", in any case, opens for writing and replaces the old contents.
  for (const char* mode : {"W", "w", "wR", "Wri", "write", "Write", "WRITE"}) {
    fs_.SetFile(kPath, "old contents that must go");
    xml_.OpenXmlFile(kPath, mode);
    EXPECT_TRUE(xml_.is_open()) << mode;
    xml_.WriteElement("x", "1");
    EXPECT_TRUE(xml_.CloseXmlFile()) << mode;
    EXPECT_EQ(Written(), "<x>1</x>\r\n") << mode;
  }
}

TEST_F(XmlWriterTest, OtherModesOpenNothing) {
  // A longer word, a trailing blank, an empty mode or other letters open nothing; the file name is
  // still kept, and nothing reaches the file system.
  for (const char* mode : {"writes", "", "read", "a", "wx", "WRITE "}) {
    xml_.OpenXmlFile(kPath, mode);
    EXPECT_FALSE(xml_.is_open()) << mode;
    EXPECT_FALSE(xml_.ok()) << mode;
    EXPECT_EQ(xml_.file_name(), kPath);
    xml_.StartElement("a");
    xml_.WriteElement("b", "c");
    EXPECT_FALSE(xml_.CloseXmlFile()) << mode;
    EXPECT_FALSE(fs_.GetFile(kPath).has_value()) << mode;
  }
}

// The close clears the file name and drops both the open element and the pending attribute, so the
// next document starts at the left margin with no attribute.
TEST_F(XmlWriterTest, ReopenedWriterStartsAtIndentationZero) {
  xml_.OpenXmlFile(kPath, "write");
  xml_.StartElement("a");
  xml_.AddAttribute("left", "over");
  xml_.CloseXmlFile();
  EXPECT_EQ(xml_.file_name(), "");
  xml_.OpenXmlFile("C:\\OUT\\TWO.xml", "write");
  xml_.WriteElement("b", "1");
  EXPECT_TRUE(xml_.CloseXmlFile());
  EXPECT_EQ(fs_.GetFile("C:\\OUT\\TWO.xml").value_or(""), "<b>1</b>\r\n");
}

// With the folder missing, the writer is neither open nor ok, and later calls change nothing.
TEST_F(XmlWriterTest, ReportsADocumentThatCouldNotBeCreated) {
  xml_.OpenXmlFile("C:\\MISSING\\DOC.xml", "write");
  EXPECT_FALSE(xml_.is_open());
  EXPECT_FALSE(xml_.ok());
  xml_.StartElement("a");
  EXPECT_FALSE(xml_.CloseXmlFile());
}

TEST_F(XmlWriterTest, ReportsAFailedWrite) {
  // Writes to kPath fail, but creating the file still succeeds.
  fs_.FailWritesTo(kPath);
  xml_.OpenXmlFile(kPath, "write");
  EXPECT_TRUE(xml_.ok());       // created; nothing written yet
  xml_.WriteElement("a", "1");  // held until the close
  EXPECT_FALSE(xml_.CloseXmlFile());
  EXPECT_FALSE(xml_.ok());
  // After the failed write at the close, the partial file is deleted.
  EXPECT_FALSE(fs_.GetFile(kPath).has_value()) << "a document cut short is removed";
}

TEST_F(XmlWriterTest, ReportsALockedFile) {
  // The exclusive handle, held until the test ends, keeps the writer from opening kPath.
  auto holder =
      fs_.Open(kPath, FileAccess::kWrite, FileSharing::kExclusive, FileCreation::kCreateOrTruncate);
  ASSERT_NE(holder, nullptr);
  xml_.OpenXmlFile(kPath, "write");
  EXPECT_FALSE(xml_.ok());
  EXPECT_FALSE(xml_.CloseXmlFile());
}

}  // namespace
}  // namespace torvane
