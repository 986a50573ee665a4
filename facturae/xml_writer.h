// A small XML writer for the invoice files: one construct per line
// (processing instruction, start tag, end tag, or element with its text),
// two blanks of indentation per open element, CR LF after every line, and
// element text and attribute values escaped. It writes one document at a time
// and always starts a new file.
//
// The document is built in memory and goes to the file in one write when it
// is closed (an invoice is a few kilobytes); the buffer keeps its room for
// the next document. A document may also be built without a file
// (OpenXmlDocument) and handed over whole (CloseXmlDocument). Text is
// written byte for byte as held (code page 850): nothing is converted.
//
// Use:
//  1. OpenXmlFile(name, "write");
//  2. AddAttribute calls followed by the construct that carries them
//     (WriteInstruction, StartElement or WriteElement), and EndElement calls;
//  3. CloseXmlFile, which closes every element still open, innermost first.
// Names and targets are written unchanged: callers pass names without blanks
// or markup. Texts keep their leading and trailing blanks.
//
// The file is created anew under its name, never through a link (whatever
// stood there is replaced). Failures never stop the caller: when the file
// cannot be created or written the operations go on without output. ok()
// (and the result of CloseXmlFile) tells whether the document was created
// and every byte of it was written; a document that was not is removed when
// it is closed.
#ifndef TORVANE_FACTURAE_XML_WRITER_H_
#define TORVANE_FACTURAE_XML_WRITER_H_

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace torvane {

// Escapes a text for element content and attribute values: " & < > become
// &quot; &amp; &lt; &gt;, control bytes (0 to 31 and 127) are dropped, every
// other byte (the apostrophe and bytes from 128 up included) stays as it is.
std::string EscapeXmlText(std::string_view text);
// The same, appended to `out`.
void AppendEscapedXmlText(std::string& out, std::string_view text);

// A block of lines with holes for element texts, made once (XmlWriter's
// StartStencil, WriteHole, EndStencil) and written again and again
// (WriteStencil): the bytes between two holes are copied whole, which is what
// the same elements written one by one would give.
class XmlStencil {
 public:
  size_t hole_count() const { return holes_.size(); }

 private:
  friend class XmlWriter;
  // Where a text goes in `lines_` and the length of its element's name: the
  // start tag ends just before, the end tag starts there.
  struct Hole {
    size_t offset;
    size_t name_size;
  };
  std::string lines_;  // the block's lines without the texts of its holes
  std::vector<Hole> holes_;
  size_t indentation_ = 0;  // where the block was made and must be written
};

class XmlWriter {
 public:
  explicit XmlWriter(FileSystem& fs);
  // A writer of documents kept in memory only: OpenXmlFile opens nothing.
  XmlWriter();
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  // Records the name and, when `mode` selects writing, creates the file or
  // empties it and starts at indentation 0. A mode selects writing when it is
  // a non-empty beginning of "WRITE" compared without regard to case ("w",
  // "Wr", "write"); any other mode opens nothing. A document still open is
  // abandoned: its file is closed as it stands, without end tags.
  void OpenXmlFile(std::string_view name, std::string_view mode);
  // Starts a document kept in memory, with no file: what OpenXmlFile with
  // "write" does but create the file.
  void OpenXmlDocument();

  // Keeps ` name="escaped value"` for the next instruction or tag.
  void AddAttribute(std::string_view name, std::string_view value);
  // `<?target attributes?>`
  void WriteInstruction(std::string_view target);
  // `<name attributes>`; the element stays open and indents what follows.
  void StartElement(std::string_view name);
  // `<name attributes>escaped text</name>`, or `<name attributes />` when the
  // escaped text is empty.
  void WriteElement(std::string_view name, std::string_view text);
  // `</innermost>`; nothing when no element or no document is open.
  void EndElement();
  // Ends every open element, closes the file and resets the writer. Returns
  // ok() for the document just closed, whose file is removed unless it was
  // written completely; with no document open, does nothing and returns
  // false.
  bool CloseXmlFile();
  // Ends every open element of the document started by OpenXmlDocument,
  // copies it into `document` (whose room is reused) and resets the writer,
  // which keeps its own buffer, still in the processor's cache, for the
  // next; false, and nothing changed, when no such document is open.
  bool CloseXmlDocument(std::string* document);

  // Blocks of lines that many documents share can be written once and kept:
  // size() marks where a block starts, DocumentSince(mark) gives its lines
  // once written, and WriteLines writes a copy of them into a later document.
  size_t size() const { return length_; }
  std::string_view DocumentSince(size_t mark) const;
  // Writes `lines` as they are. REQUIRES: they were kept from DocumentSince
  // (a copy, not a view into this writer), written at the current
  // indentation, they end every element they start, and no attribute is
  // pending.
  void WriteLines(std::string_view lines);

  // Stencils. StartStencil marks where a block starts; in it, WriteHole writes
  // an element whose text is left open; EndStencil takes the lines since the
  // mark out of the document and gives them as a stencil. WriteStencil
  // writes the block with `texts` in its holes, in order, escaped as
  // WriteElement escapes them (an empty text gives the `<name />` form).
  // REQUIRES: a stencil ends every element it starts, no attribute is
  // pending at EndStencil or WriteStencil, WriteStencil is called at the
  // indentation the stencil was made at, with one text per hole.
  void StartStencil();
  void WriteHole(std::string_view name);
  XmlStencil EndStencil();
  void WriteStencil(const XmlStencil& stencil, std::span<const std::string_view> texts);

  bool is_open() const { return open_; }
  // True when the last document opened was created and every line of it, and
  // its closing, were written. False before any document and after an
  // OpenXmlFile that opened nothing.
  bool ok() const { return ok_; }
  const std::string& file_name() const { return file_name_; }

 private:
  // Forgets the document (open or not) and starts at indentation 0.
  void Reset();
  // Makes room for a line of `content_room` bytes at most, writes its
  // indentation and returns where its content goes.
  char* BeginLine(size_t content_room);
  // Makes the buffer hold `room` bytes more than the document.
  void Grow(size_t room);
  // Ends the line whose content ends at `out`.
  void EndLine(char* out);
  // WriteElement, or, when `hole`, the element with a hole for its text
  // (always with its end tag) in the stencil being made.
  void PutElement(std::string_view name, std::string_view text, bool hole);
  std::string_view document() const { return std::string_view(buffer_).substr(0, length_); }

  FileSystem* fs_ = nullptr;
  std::unique_ptr<File> file_;  // null for a document kept in memory
  bool open_ = false;           // a document is being built
  std::string file_name_;
  std::string pending_attributes_;
  // An element whose end tag is still to come, by where its name stands in
  // the document (in its start tag).
  struct OpenElement {
    size_t name_offset;
    size_t name_size;
  };
  std::vector<OpenElement> open_elements_;  // outermost first
  size_t indentation_ = 0;
  bool ok_ = false;
  // The document being built is the first length_ bytes of buffer_, whose
  // room is kept for the next.
  std::string buffer_;
  size_t length_ = 0;
  // The stencil being made: where it starts and its holes so far, by their
  // offset in the document.
  size_t stencil_mark_ = 0;
  std::vector<XmlStencil::Hole> stencil_holes_;
};

// A block of elements described once, by a function of a sink, is written
// one of three ways: element by element (XmlElementSink), as a stencil with
// a hole for each text that changes from block to block (XmlHoleSink), or
// as the texts that fill such a stencil (XmlTextSink). A description calls
// Start and End around elements that hold others, Text for an element whose
// text changes, and Fixed for one whose text is the same in every block
// written through the same stencil.
class XmlElementSink {
 public:
  explicit XmlElementSink(XmlWriter& xml) : xml_(xml) {}
  void Start(std::string_view name) { xml_.StartElement(name); }
  void End() { xml_.EndElement(); }
  void Fixed(std::string_view name, std::string_view text) { xml_.WriteElement(name, text); }
  void Text(std::string_view name, std::string_view text) { xml_.WriteElement(name, text); }

 protected:
  XmlWriter& xml_;
};

class XmlHoleSink : public XmlElementSink {
 public:
  using XmlElementSink::XmlElementSink;
  void Text(std::string_view name, std::string_view /*text*/) { xml_.WriteHole(name); }
};

class XmlTextSink {
 public:
  // The most texts a block may have.
  static constexpr size_t kMostTexts = 32;
  void Start(std::string_view /*name*/) {}
  void End() {}
  void Fixed(std::string_view /*name*/, std::string_view /*text*/) {}
  void Text(std::string_view /*name*/, std::string_view text) {
    if (count_ < kMostTexts) texts_[count_] = text;
    ++count_;
  }
  // The texts in the order of the holes; empty when there were more than
  // kMostTexts.
  std::span<const std::string_view> texts() const {
    return count_ <= kMostTexts ? std::span(texts_.data(), count_)
                                : std::span<const std::string_view>();
  }

 private:
  std::array<std::string_view, kMostTexts> texts_;
  size_t count_ = 0;
};

// Writes the block that `describe(sink)` describes through `stencil`, which
// is made first when it is empty. A stencil serves blocks of one shape: the
// same elements and the same Fixed texts. When the texts do not fit the
// stencil the block is written element by element. Nothing is written, and
// no stencil made, while no document is open.
template <typename Describe>
void WriteThroughStencil(XmlWriter& xml, std::optional<XmlStencil>& stencil, Describe describe) {
  if (!xml.is_open()) return;  // nothing is written, and no stencil made
  if (!stencil.has_value()) {
    xml.StartStencil();
    XmlHoleSink holes(xml);
    describe(holes);
    stencil = xml.EndStencil();
  }
  XmlTextSink texts;
  describe(texts);
  if (texts.texts().size() == stencil->hole_count()) {
    xml.WriteStencil(*stencil, texts.texts());
  } else {
    XmlElementSink elements(xml);
    describe(elements);
  }
}

}  // namespace torvane

#endif  // TORVANE_FACTURAE_XML_WRITER_H_
