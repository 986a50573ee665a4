// The XML writer and its escaping, the one place where markup characters
// become entities.
#include "base/xml_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/cp850.h"

namespace torvane {
namespace {

constexpr size_t kIndentStep = 2;
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstHighByte = 0x80;

// What a byte becomes where it stands.
enum ByteClass : unsigned char {
  kPass,     // itself
  kLeftOut,  // nothing: a control byte
  kHigh,     // itself, or its UTF-8 form when the text is converted
  kEntity,   // its entity
};

using ByteClasses = std::array<ByteClass, 256>;

constexpr ByteClasses ClassesFor(std::string_view markup) {
  ByteClasses classes{};
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    classes[b] = b < kFirstPrintable || b == kDelete ? kLeftOut
                 : b >= kFirstHighByte               ? kHigh
                                                     : kPass;
  }
  for (const char c : markup) classes[static_cast<unsigned char>(c)] = kEntity;
  return classes;
}

constexpr ByteClasses kAllMarkupClasses = ClassesFor("\"&<>");
constexpr ByteClasses kTextClasses = ClassesFor("&<>");
constexpr ByteClasses kAttributeClasses = ClassesFor("&<\"");

const ByteClasses& ClassesOf(XmlEscaping escaping) {
  switch (escaping) {
    case XmlEscaping::kText:
      return kTextClasses;
    case XmlEscaping::kAttribute:
      return kAttributeClasses;
    default:
      return kAllMarkupClasses;
  }
}

std::string_view EntityOf(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return "&quot;";
  }
}

// The rules of each dialect.
struct DialectRules {
  std::string_view line_end;  // what ends a line
  bool breaks_lines;          // every construct on a line of its own, indented
  bool short_empty;           // an element without text is `<name />`
  XmlSource table_text;       // what becomes of the tables' texts
  XmlEscaping text;
  XmlEscaping attribute;
};

constexpr DialectRules RulesOf(XmlDialect dialect) {
  switch (dialect) {
    case XmlDialect::kFacturae30:
      return {
          "\r\n", true, true, XmlSource::kAsHeld, XmlEscaping::kAllMarkup, XmlEscaping::kAllMarkup};
    case XmlDialect::kCanonical:
      return {
          "\n", true, false, XmlSource::kCp850ToUtf8, XmlEscaping::kText, XmlEscaping::kAttribute};
    default:
      return {
          "\n", false, false, XmlSource::kCp850ToUtf8, XmlEscaping::kText, XmlEscaping::kAttribute};
  }
}

// The most bytes one byte of text becomes: "&quot;", or a letter's UTF-8.
constexpr size_t kLongestEscape = 6;
// Blanks for the indentation of the usual depths, copied in one piece.
constexpr std::string_view kBlanks =
    "                                                                ";

// Copies `bytes` to `out` and returns the end. (Moving the short pieces in
// overlapping words instead of calls to memcpy saved a tenth of the user
// time at 100,000 units but nothing of the wall time, so it is not done.)
inline char* Put(char* out, std::string_view bytes) {
  if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  return out + bytes.size();
}

// Writes `text` escaped at `out`, which has room for kLongestEscape bytes per
// byte of text; returns the end. Runs of bytes that pass are copied whole.
char* PutEscaped(char* out, std::string_view text, XmlEscaping escaping, XmlSource source) {
  const ByteClasses& classes = ClassesOf(escaping);
  const bool convert = source == XmlSource::kCp850ToUtf8;
  const char* run = text.data();
  const char* const end = run + text.size();
  for (const char* next = run; next != end; ++next) {
    const auto byte = static_cast<unsigned char>(*next);
    const ByteClass kind = classes[byte];
    if (kind == kPass || (kind == kHigh && !convert)) continue;
    out = Put(out, std::string_view(run, static_cast<size_t>(next - run)));
    run = next + 1;
    if (kind == kEntity) {
      out = Put(out, EntityOf(*next));
    } else if (kind == kHigh) {
      out += EncodeUtf8(Cp850ToCodePoint(byte), out);
    }
  }
  return Put(out, std::string_view(run, static_cast<size_t>(end - run)));
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text, XmlEscaping escaping,
                      XmlSource source) {
  const size_t start = out.size();
  out.resize(start + text.size() * kLongestEscape);
  const char* end = PutEscaped(out.data() + start, text, escaping, source);
  out.resize(static_cast<size_t>(end - out.data()));
}

XmlWriter::XmlWriter(XmlDialect dialect) {
  const DialectRules rules = RulesOf(dialect);
  line_end_ = rules.line_end;
  breaks_lines_ = rules.breaks_lines;
  short_empty_ = rules.short_empty;
  table_text_ = rules.table_text;
  text_escaping_ = rules.text;
  attribute_escaping_ = rules.attribute;
  line_start_ = std::string(line_end_) + std::string(kBlanks);
}

void XmlWriter::Clear(size_t depth) {
  length_ = 0;
  pending_attributes_.clear();
  open_names_.clear();
  open_starts_.clear();
  base_depth_ = depth;
  first_construct_ = true;
}

char* XmlWriter::Reserve(size_t room) {
  if (buffer_.size() - length_ < room) buffer_.resize(std::max(2 * buffer_.size(), length_ + room));
  return buffer_.data() + length_;
}

size_t XmlWriter::ConstructRoom() const {
  return line_end_.size() + depth() * kIndentStep + pending_attributes_.size();
}

char* XmlWriter::BeginConstruct(char* out) {
  if (!first_construct_ && breaks_lines_) {
    const size_t indentation = depth() * kIndentStep;
    if (indentation <= kBlanks.size()) {
      // The line end and the blanks stand together in line_start_.
      out = Put(out, std::string_view(line_start_).substr(0, line_end_.size() + indentation));
    } else {
      out = Put(out, line_end_);
      std::memset(out, ' ', indentation);
      out += indentation;
    }
  }
  first_construct_ = false;
  return out;
}

void XmlWriter::AddAttribute(std::string_view name, std::string_view value) {
  pending_attributes_.push_back(' ');
  pending_attributes_.append(name);
  pending_attributes_.append("=\"");
  AppendXmlEscaped(pending_attributes_, value, attribute_escaping_, XmlSource::kAsHeld);
  pending_attributes_.push_back('"');
}

void XmlWriter::WriteInstruction(std::string_view target) {
  char* out = BeginConstruct(Reserve(ConstructRoom() + target.size() + 4));
  out = Put(out, "<?");
  out = Put(out, target);
  out = Put(out, pending_attributes_);
  Advance(Put(out, "?>"));
  pending_attributes_.clear();
}

char* XmlWriter::OpenTag(char* out, std::string_view name) {
  out = BeginConstruct(out);
  *out++ = '<';
  out = Put(out, name);
  if (!pending_attributes_.empty()) {
    out = Put(out, pending_attributes_);
    pending_attributes_.clear();
  }
  *out++ = '>';
  return out;
}

void XmlWriter::StartElement(std::string_view name) {
  Advance(OpenTag(Reserve(ConstructRoom() + name.size() + 2), name));
  open_starts_.push_back(open_names_.size());
  open_names_.append(name);
}

void XmlWriter::WriteTextElement(std::string_view name, std::string_view text, XmlSource source) {
  char* out = Reserve(ConstructRoom() + 2 * name.size() + text.size() * kLongestEscape + 5);
  out = OpenTag(out, name);
  char* const content = out;
  out = PutEscaped(out, text, text_escaping_, source);
  if (short_empty_ && out == content) {
    out[-1] = ' ';  // the start tag's ">"
    Advance(Put(out, "/>"));
    return;
  }
  out = Put(out, "</");
  out = Put(out, name);
  *out++ = '>';
  Advance(out);
}

void XmlWriter::WriteElement(std::string_view name, std::string_view cp850_text) {
  WriteTextElement(name, cp850_text, table_text_);
}

void XmlWriter::WriteUtf8Element(std::string_view name, std::string_view utf8_text) {
  WriteTextElement(name, utf8_text, XmlSource::kAsHeld);
}

void XmlWriter::EndElement() {
  if (open_starts_.empty()) return;
  const size_t start = open_starts_.back();
  open_starts_.pop_back();
  const std::string_view name = std::string_view(open_names_).substr(start);
  char* out = BeginConstruct(Reserve(ConstructRoom() + name.size() + 3));
  out = Put(out, "</");
  out = Put(out, name);
  *out++ = '>';
  Advance(out);
  open_names_.resize(start);
}

void XmlWriter::WriteFragment(std::string_view fragment) {
  Advance(Put(BeginConstruct(Reserve(ConstructRoom() + fragment.size())), fragment));
}

void XmlWriter::BreakLine() { Advance(Put(Reserve(line_end_.size()), line_end_)); }

void XmlWriter::Finish() {
  while (!open_starts_.empty()) EndElement();
  BreakLine();
}

void XmlWriter::TakeText(std::string* out) {
  out->assign(buffer_.data(), length_);
  Clear();
}

}  // namespace torvane
