// The XML writer of the invoice files. The document is built in one buffer,
// kept from document to document, and handed to the file in one write.
#include "facturae/xml_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace torvane {
namespace {

constexpr std::string_view kWriteMode = "WRITE";
constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kIndentStep = 2;
constexpr std::string_view kIndentBlanks = "                                ";

bool SelectsWriting(std::string_view mode) {
  if (mode.empty() || mode.size() > kWriteMode.size()) return false;
  for (size_t i = 0; i < mode.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(mode[i])) != kWriteMode[i]) return false;
  }
  return true;
}

}  // namespace

// Bytes that are not written as they are: markup characters, written as
// entities, and control bytes, left out.
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> special{};
  for (int byte = 0; byte < 32; ++byte) special[static_cast<size_t>(byte)] = true;
  for (const unsigned char byte : {'"', '&', '<', '>', '\x7F'}) special[byte] = true;
  return special;
}();

// What each special byte becomes: its entity, or nothing.
constexpr std::array<std::string_view, 256> kEntities = [] {
  std::array<std::string_view, 256> entities{};
  entities['"'] = "&quot;";
  entities['&'] = "&amp;";
  entities['<'] = "&lt;";
  entities['>'] = "&gt;";
  return entities;
}();

// The longest entity a byte can become.
constexpr size_t kLongestEscape = std::string_view("&quot;").size();

namespace {

// Copies `bytes` to `out` and returns the end. The pieces of a document are
// mostly a few bytes long: those are moved in at most two overlapping words
// instead of a call.
inline char* Put(char* out, std::string_view bytes) {
  const size_t size = bytes.size();
  const char* from = bytes.data();
  if (size >= 8 && size <= 16) {
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + size - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + size - 8, &tail, 8);
  } else if (size >= 4 && size < 8) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + size - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + size - 4, &tail, 4);
  } else if (size > 0 && size < 4) {
    out[0] = from[0];
    out[size / 2] = from[size / 2];
    out[size - 1] = from[size - 1];
  } else if (size > 16) {
    std::memcpy(out, from, size);
  }
  return out + size;
}

// Writes `text` escaped at `out`, which has room for kLongestEscape bytes per
// byte of text; returns the end. Runs of bytes that pass unchanged are copied
// whole.
char* PutEscapedRuns(char* out, std::string_view text) {
  const char* next = text.data();
  const char* const end = next + text.size();
  while (true) {
    const char* const run = next;
    while (next != end && !kSpecialBytes[static_cast<unsigned char>(*next)]) ++next;
    out = Put(out, std::string_view(run, static_cast<size_t>(next - run)));
    if (next == end) return out;
    out = Put(out, kEntities[static_cast<unsigned char>(*next)]);
    ++next;
  }
}

// The same. Most texts have nothing to escape: those are copied here, the
// others left to PutEscapedRuns.
inline char* PutEscaped(char* out, std::string_view text) {
  size_t plain = 0;
  while (plain < text.size() && !kSpecialBytes[static_cast<unsigned char>(text[plain])]) ++plain;
  if (plain == text.size()) return Put(out, text);
  return PutEscapedRuns(out, text);
}

}  // namespace

void AppendEscapedXmlText(std::string& out, std::string_view text) {
  if (std::none_of(text.begin(), text.end(),
                   [](char c) { return kSpecialBytes[static_cast<unsigned char>(c)]; })) {
    out.append(text);
    return;
  }
  const size_t start = out.size();
  out.resize(start + text.size() * kLongestEscape);
  char* end = PutEscaped(out.data() + start, text);
  out.resize(static_cast<size_t>(end - out.data()));
}

std::string EscapeXmlText(std::string_view text) {
  std::string out;
  AppendEscapedXmlText(out, text);
  return out;
}

XmlWriter::XmlWriter(FileSystem& fs) : fs_(&fs) {}

XmlWriter::XmlWriter() = default;

XmlWriter::~XmlWriter() { CloseXmlFile(); }

void XmlWriter::Reset() {
  file_.reset();
  open_ = false;
  length_ = 0;
  file_name_.clear();
  pending_attributes_.clear();
  open_elements_.clear();
  indentation_ = 0;
}

void XmlWriter::OpenXmlFile(std::string_view name, std::string_view mode) {
  if (file_ != nullptr) (void)file_->Write(document());  // abandoned as it stands
  Reset();
  file_name_.assign(name);
  ok_ = false;
  if (fs_ == nullptr || !SelectsWriting(mode)) return;
  file_ = fs_->Open(name, FileAccess::kWrite, FileSharing::kShareAll, FileCreation::kCreateNew);
  ok_ = file_ != nullptr;
  open_ = ok_;
}

void XmlWriter::OpenXmlDocument() {
  if (file_ != nullptr) (void)file_->Write(document());  // abandoned as it stands
  Reset();
  ok_ = true;
  open_ = true;
}

void XmlWriter::AddAttribute(std::string_view name, std::string_view value) {
  pending_attributes_.push_back(' ');
  pending_attributes_.append(name);
  pending_attributes_.append("=\"");
  AppendEscapedXmlText(pending_attributes_, value);
  pending_attributes_.push_back('"');
}

void XmlWriter::Grow(size_t room) { buffer_.resize(std::max(2 * buffer_.size(), length_ + room)); }

inline char* XmlWriter::BeginLine(size_t content_room) {
  const size_t room = kIndentBlanks.size() + indentation_ + content_room + kLineEnd.size();
  if (buffer_.size() - length_ < room) [[unlikely]] {
    Grow(room);
  }
  char* out = buffer_.data() + length_;
  if (indentation_ <= kIndentBlanks.size()) {
    // The usual depth: every blank is copied in one piece, and the content
    // overwrites those past the indentation.
    std::memcpy(out, kIndentBlanks.data(), kIndentBlanks.size());
  } else {
    std::memset(out, ' ', indentation_);
  }
  return out + indentation_;
}

inline void XmlWriter::EndLine(char* out) {
  out = Put(out, kLineEnd);
  length_ = static_cast<size_t>(out - buffer_.data());
}

void XmlWriter::WriteInstruction(std::string_view target) {
  if (open_) {
    char* out = BeginLine(target.size() + pending_attributes_.size() + 4);
    out = Put(out, "<?");
    out = Put(out, target);
    out = Put(out, pending_attributes_);
    out = Put(out, "?>");
    EndLine(out);
  }
  pending_attributes_.clear();
}

void XmlWriter::StartElement(std::string_view name) {
  if (open_) {
    char* out = BeginLine(name.size() + pending_attributes_.size() + 2);
    *out++ = '<';
    open_elements_.push_back(OpenElement{static_cast<size_t>(out - buffer_.data()), name.size()});
    out = Put(out, name);
    if (!pending_attributes_.empty()) out = Put(out, pending_attributes_);
    *out++ = '>';
    EndLine(out);
    indentation_ += kIndentStep;
  }
  pending_attributes_.clear();
}

void XmlWriter::WriteElement(std::string_view name, std::string_view text) {
  PutElement(name, text, false);
}

inline void XmlWriter::PutElement(std::string_view name, std::string_view text, bool hole) {
  if (open_) {
    char* out =
        BeginLine(2 * name.size() + pending_attributes_.size() + text.size() * kLongestEscape + 5);
    *out++ = '<';
    out = Put(out, name);
    if (!pending_attributes_.empty()) out = Put(out, pending_attributes_);
    char* const content = out + 1;
    *out++ = '>';
    if (hole) {
      stencil_holes_.push_back(XmlStencil::Hole{
          static_cast<size_t>(content - buffer_.data()) - stencil_mark_, name.size()});
    }
    out = PutEscaped(out, text);
    if (out == content && !hole) {
      out[-1] = ' ';
      out = Put(out, "/>");
    } else {
      out = Put(out, "</");
      out = Put(out, name);
      *out++ = '>';
    }
    EndLine(out);
  }
  pending_attributes_.clear();
}

void XmlWriter::StartStencil() {
  stencil_mark_ = length_;
  stencil_holes_.clear();
}

void XmlWriter::WriteHole(std::string_view name) { PutElement(name, {}, true); }

XmlStencil XmlWriter::EndStencil() {
  XmlStencil stencil;
  stencil.lines_.assign(DocumentSince(stencil_mark_));
  stencil.holes_ = std::move(stencil_holes_);
  stencil_holes_.clear();
  stencil.indentation_ = indentation_;
  if (stencil_mark_ <= length_) length_ = stencil_mark_;
  return stencil;
}

void XmlWriter::WriteStencil(const XmlStencil& stencil, std::span<const std::string_view> texts) {
  pending_attributes_.clear();
  if (!open_) return;
  size_t room = stencil.lines_.size();
  for (const std::string_view text : texts) room += text.size() * kLongestEscape;
  if (buffer_.size() - length_ < room) Grow(room);
  char* out = buffer_.data() + length_;
  const char* const lines = stencil.lines_.data();
  size_t from = 0;
  size_t next_text = 0;
  for (const XmlStencil::Hole& hole : stencil.holes_) {
    out = Put(out, std::string_view(lines + from, hole.offset - from));
    from = hole.offset;
    char* const content = out;
    if (next_text < texts.size()) out = PutEscaped(out, texts[next_text++]);
    if (out == content) {
      // `<name />`: the start tag's ">" becomes a blank and the end tag goes.
      out[-1] = ' ';
      out = Put(out, "/>");
      from += hole.name_size + 3;
    }
  }
  out = Put(out, std::string_view(lines + from, stencil.lines_.size() - from));
  length_ = static_cast<size_t>(out - buffer_.data());
}

std::string_view XmlWriter::DocumentSince(size_t mark) const {
  return mark <= length_ ? document().substr(mark) : std::string_view();
}

void XmlWriter::WriteLines(std::string_view lines) {
  if (open_) {
    if (buffer_.size() - length_ < lines.size()) Grow(lines.size());
    std::memcpy(buffer_.data() + length_, lines.data(), lines.size());
    length_ += lines.size();
  }
  pending_attributes_.clear();
}

void XmlWriter::EndElement() {
  if (!open_ || open_elements_.empty()) return;
  const OpenElement element = open_elements_.back();
  open_elements_.pop_back();
  indentation_ -= kIndentStep;
  char* out = BeginLine(element.name_size + 3);
  out = Put(out, "</");
  // The name is read back from the element's start tag.
  out = Put(out, std::string_view(buffer_.data() + element.name_offset, element.name_size));
  *out++ = '>';
  EndLine(out);
}

bool XmlWriter::CloseXmlFile() {
  if (file_ == nullptr) return false;
  while (!open_elements_.empty()) EndElement();
  if (!file_->Write(document())) ok_ = false;
  if (!file_->Close()) ok_ = false;
  // A document is whole or not at all: what could not be written completely
  // is removed.
  if (!ok_) (void)fs_->RemoveFile(file_name_);
  Reset();
  return ok_;
}

bool XmlWriter::CloseXmlDocument(std::string* document) {
  if (!open_ || file_ != nullptr) return false;
  while (!open_elements_.empty()) EndElement();
  document->assign(buffer_.data(), length_);
  Reset();
  return true;
}

}  // namespace torvane
