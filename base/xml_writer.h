// The one XML writer of the program: every document, fragment or escaped
// text of XML (and of the viewer's HTML) is written here, in one of three
// dialects:
//
//  - kFacturae30: the Facturae 3.0 invoice files. Text is written byte for
//    byte as held (code page 850, nothing converted); one construct per
//    line, two blanks of indentation per open element, CR LF after every
//    line; an element with no text is written `<name />`. Markup characters
//    (" & < >) are written as entities in texts and attribute values alike.
//  - kCanonical: Facturae 3.2.2 and its signature, already in canonical form
//    (inclusive C14N 1.0), so that a digest of the bytes is the digest of
//    the document. UTF-8; one construct per line, two blanks per open
//    element, LF; an empty element is a start and an end tag. Texts escape
//    & < > and attribute values & < ", the canonical way; attributes must
//    be given in canonical order (namespace declarations first).
//  - kCompact: the billing records and the requests to the tax agency. Like
//    kCanonical, but with no indentation and no line break but those the
//    caller asks for (BreakLine).
//
// Texts come in two kinds: texts of the suite's tables, in code page 850
// (WriteElement), which the UTF-8 dialects convert, and texts the program
// made itself in ASCII or UTF-8 (WriteUtf8Element), written unconverted.
// Control bytes (0 to 31 and 127) are left out of both, in every dialect.
// Names and instruction targets are written unchanged: callers pass names
// without blanks or markup.
//
// Lines: the first construct after Clear is written where the text stands,
// with no line break or indentation before it; every later construct starts
// a new line at its depth. Finish ends the open elements and the last line,
// as a file ends; a fragment (a part built to be placed in another document
// with WriteFragment) is taken without Finish.
#ifndef TORVANE_BASE_XML_WRITER_H_
#define TORVANE_BASE_XML_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

enum class XmlDialect { kFacturae30, kCanonical, kCompact };

// How a text is escaped where it stands.
enum class XmlEscaping {
  kAllMarkup,  // " & < > as entities: safe in element text and attribute values
  kText,       // & < >: element text, canonical
  kAttribute,  // & < ": attribute values, canonical
};

// Where a text's bytes come from: a table's code page 850, converted to
// UTF-8 on the way, or bytes already ASCII or UTF-8, or any bytes passed as
// they are held.
enum class XmlSource { kCp850ToUtf8, kAsHeld };

// Appends `text` to `out` escaped as `escaping` says, control bytes left out
// and, for kCp850ToUtf8, bytes from 128 up converted to UTF-8.
void AppendXmlEscaped(std::string& out, std::string_view text, XmlEscaping escaping,
                      XmlSource source);

class XmlWriter {
 public:
  explicit XmlWriter(XmlDialect dialect);

  // Starts anew with an empty text at nesting `depth` (the depth the first
  // construct stands at in the document it is meant for).
  void Clear(size_t depth = 0);

  // Keeps ` name="value"` for the next instruction or start tag; the value
  // is ASCII or UTF-8 (as held in kFacturae30).
  void AddAttribute(std::string_view name, std::string_view value);
  // `<?target attributes?>`
  void WriteInstruction(std::string_view target);
  // `<name attributes>`; the element stays open and indents what follows.
  void StartElement(std::string_view name);
  // The element with its text, the text from the tables (code page 850).
  void WriteElement(std::string_view name, std::string_view cp850_text);
  // The element with a text the program made (ASCII or UTF-8).
  void WriteUtf8Element(std::string_view name, std::string_view utf8_text);
  // `</innermost>`; nothing when no element is open.
  void EndElement();
  // A construct made elsewhere (a fragment of the same dialect, taken
  // without Finish), placed as a construct: on its own line at this depth.
  void WriteFragment(std::string_view fragment);
  // kCompact: the line break the caller wants here; the next construct
  // starts the new line. Other dialects break their lines themselves.
  void BreakLine();
  // Ends every open element, then the last line, as a file ends.
  void Finish();

  std::string_view text() const { return std::string_view(buffer_.data(), length_); }
  // Copies the text into `out` (whose room is reused) and clears the writer,
  // which keeps its own room for the next document.
  void TakeText(std::string* out);
  // The depth the next construct would stand at.
  size_t depth() const { return base_depth_ + open_starts_.size(); }

 private:
  // Starts a construct: a line break and indentation, unless it is the
  // first.
  // Makes room for `room` more bytes and returns where they go; Advance
  // takes the text up to `end`. Each construct is written through one
  // Reserve, its room its largest size.
  char* Reserve(size_t room);
  void Advance(const char* end) { length_ = static_cast<size_t>(end - buffer_.data()); }
  // A line break and indentation, unless the construct is the first.
  char* BeginConstruct(char* out);
  size_t ConstructRoom() const;
  char* OpenTag(char* out, std::string_view name);
  void WriteTextElement(std::string_view name, std::string_view text, XmlSource source);

  // The dialect's rules, looked up once.
  std::string_view line_end_;
  bool breaks_lines_;
  bool short_empty_;
  XmlSource table_text_;
  XmlEscaping text_escaping_;
  XmlEscaping attribute_escaping_;
  std::string line_start_;  // the line end and the blanks of the deepest usual indentation
  // The text is the first length_ bytes of buffer_, whose room is kept.
  std::string buffer_;
  size_t length_ = 0;
  std::string pending_attributes_;
  std::string open_names_;           // open element names, outermost first, back to back
  std::vector<size_t> open_starts_;  // where each open name starts in open_names_
  size_t base_depth_ = 0;
  bool first_construct_ = true;
};

}  // namespace torvane

#endif  // TORVANE_BASE_XML_WRITER_H_
