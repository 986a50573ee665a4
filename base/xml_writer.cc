// The XML writer and its escaping, the one place where markup characters
// become entities.
#include "base/xml_writer.h"

#include <array>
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

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text, XmlEscaping escaping,
                      XmlSource source) {
  const ByteClasses& classes = ClassesOf(escaping);
  const bool convert = source == XmlSource::kCp850ToUtf8;
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const ByteClass kind = classes[byte];
    if (kind == kPass || (kind == kHigh && !convert)) continue;
    out.append(text.data() + run_start, i - run_start);
    run_start = i + 1;
    if (kind == kEntity) {
      out.append(EntityOf(text[i]));
    } else if (kind == kHigh) {
      AppendUtf8(Cp850ToCodePoint(byte), &out);
    }
  }
  out.append(text.data() + run_start, text.size() - run_start);
}

XmlWriter::XmlWriter(XmlDialect dialect) : dialect_(dialect) {}

void XmlWriter::Clear(size_t depth) {
  text_.clear();
  pending_attributes_.clear();
  open_names_.clear();
  open_starts_.clear();
  base_depth_ = depth;
  first_construct_ = true;
}

void XmlWriter::AddAttribute(std::string_view name, std::string_view value) {
  pending_attributes_.push_back(' ');
  pending_attributes_.append(name);
  pending_attributes_.append("=\"");
  AppendXmlEscaped(pending_attributes_, value, RulesOf(dialect_).attribute, XmlSource::kAsHeld);
  pending_attributes_.push_back('"');
}

void XmlWriter::BeginConstruct() {
  const DialectRules rules = RulesOf(dialect_);
  if (!first_construct_ && rules.breaks_lines) {
    text_.append(rules.line_end);
    text_.append(depth() * kIndentStep, ' ');
  }
  first_construct_ = false;
}

void XmlWriter::WriteInstruction(std::string_view target) {
  BeginConstruct();
  text_.append("<?");
  text_.append(target);
  text_.append(pending_attributes_);
  text_.append("?>");
  pending_attributes_.clear();
}

void XmlWriter::OpenTag(std::string_view name) {
  BeginConstruct();
  text_.push_back('<');
  text_.append(name);
  text_.append(pending_attributes_);
  text_.push_back('>');
  pending_attributes_.clear();
}

void XmlWriter::StartElement(std::string_view name) {
  OpenTag(name);
  open_starts_.push_back(open_names_.size());
  open_names_.append(name);
}

void XmlWriter::WriteTextElement(std::string_view name, std::string_view text, XmlSource source) {
  const DialectRules rules = RulesOf(dialect_);
  OpenTag(name);
  const size_t content = text_.size();
  AppendXmlEscaped(text_, text, rules.text, source);
  if (rules.short_empty && text_.size() == content) {
    text_.back() = ' ';  // the start tag's ">"
    text_.append("/>");
    return;
  }
  text_.append("</");
  text_.append(name);
  text_.push_back('>');
}

void XmlWriter::WriteElement(std::string_view name, std::string_view cp850_text) {
  WriteTextElement(name, cp850_text, RulesOf(dialect_).table_text);
}

void XmlWriter::WriteUtf8Element(std::string_view name, std::string_view utf8_text) {
  WriteTextElement(name, utf8_text, XmlSource::kAsHeld);
}

void XmlWriter::EndElement() {
  if (open_starts_.empty()) return;
  const size_t start = open_starts_.back();
  open_starts_.pop_back();
  BeginConstruct();
  text_.append("</");
  text_.append(open_names_, start, std::string::npos);
  text_.push_back('>');
  open_names_.resize(start);
}

void XmlWriter::WriteFragment(std::string_view fragment) {
  BeginConstruct();
  text_.append(fragment);
}

void XmlWriter::BreakLine() { text_.append(RulesOf(dialect_).line_end); }

void XmlWriter::Finish() {
  while (!open_starts_.empty()) EndElement();
  text_.append(RulesOf(dialect_).line_end);
}

void XmlWriter::TakeText(std::string* out) {
  out->swap(text_);
  Clear();
}

}  // namespace torvane
