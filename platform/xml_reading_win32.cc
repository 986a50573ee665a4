// Reading an XML document as a stream of elements on Windows, with the
// system's XmlLite. A document type declaration is prohibited (so no DTD
// is loaded and no entity but the predefined ones exists), and the depth is
// limited both by XmlLite and here. xmllite.dll is loaded from the system
// folder when first needed (MinGW-w64 has no import library for it), and the
// document is handed to it through a small read-only stream over the bytes.
// Bytes that are not UTF-8 are refused before XmlLite reads them.
#include <windows.h>
#include <xmllite.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_reading.h"

namespace torvane {
namespace {

using CreateXmlReaderFunction = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

CreateXmlReaderFunction LoadXmlLite() {
  static const CreateXmlReaderFunction create = [] {
    HMODULE module = ::LoadLibraryExW(L"xmllite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return CreateXmlReaderFunction{nullptr};
    FARPROC address = ::GetProcAddress(module, "CreateXmlReader");
    // GetProcAddress hands every entry back as FARPROC; the export is the
    // function XmlLite documents.
    return reinterpret_cast<CreateXmlReaderFunction>(reinterpret_cast<void*>(address));
  }();
  return create;
}

// The document's bytes as the sequential stream XmlLite reads. It lives on
// the caller's stack, so reference counting only has to be consistent.
class MemoryStream final : public ISequentialStream {
 public:
  explicit MemoryStream(std::string_view bytes) : bytes_(bytes) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(ISequentialStream))) {
      *object = static_cast<ISequentialStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override {
    const size_t count = std::min<size_t>(size, bytes_.size() - position_);
    memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    if (read != nullptr) *read = static_cast<ULONG>(count);
    return count < size ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
  ULONG references_ = 1;
};

void AppendUtf8(const WCHAR* text, UINT length, std::string* out) {
  if (text == nullptr || length == 0) return;
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
  if (size <= 0) return;
  const size_t start = out->size();
  out->resize(start + static_cast<size_t>(size));
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out->data() + start, size,
                        nullptr, nullptr);
}

std::string Utf8(const WCHAR* text, UINT length) {
  std::string out;
  AppendUtf8(text, length, &out);
  return out;
}

// Whether the bytes are well-formed UTF-8 (shortest forms, no surrogates):
// checked here, as not every XmlLite refuses bad bytes (Wine's replaces
// them).
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned int lowest = 0;
    unsigned int code = 0;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2, lowest = 0x80, code = byte & 0x1Fu;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3, lowest = 0x800, code = byte & 0x0Fu;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4, lowest = 0x10000, code = byte & 0x07u;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string Failure(IXmlReader* reader, HRESULT result) {
  UINT line = 0;
  reader->GetLineNumber(&line);
  char code[16];
  snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(result));
  return "line " + std::to_string(line) + ": not well-formed XML (XmlLite error 0x" + code + ")";
}

}  // namespace

bool ReadXmlElements(std::string_view document, XmlElementVisitor& visitor, std::string* why) {
  std::string ignored;
  std::string& reason = why != nullptr ? *why : ignored;
  CreateXmlReaderFunction create = LoadXmlLite();
  if (create == nullptr) {
    reason = "the system's XML reader (xmllite.dll) cannot be loaded";
    return false;
  }
  if (document.size() > static_cast<size_t>(INT_MAX)) {
    reason = "document too large";
    return false;
  }
  if (!IsUtf8(document)) {
    reason = "not well-formed XML: bytes that are not UTF-8";
    return false;
  }
  IXmlReader* reader = nullptr;
  if (FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr))) {
    reason = "the system's XML reader cannot be created";
    return false;
  }
  MemoryStream stream(document);
  HRESULT result = reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
  if (SUCCEEDED(result)) {
    result = reader->SetProperty(XmlReaderProperty_MaxElementDepth, kDeepestXmlElement + 1);
  }
  if (SUCCEEDED(result)) result = reader->SetInput(&stream);
  std::vector<std::string> texts;  // of the open elements, reused between elements
  int depth = 0;
  bool refused = false;
  bool seen_root = false;
  XmlNodeType type = XmlNodeType_None;
  while (SUCCEEDED(result) && (result = reader->Read(&type)) == S_OK) {
    const WCHAR* value = nullptr;
    UINT length = 0;
    if (type == XmlNodeType_Element) {
      if (depth >= kDeepestXmlElement) {
        reason = "elements nested deeper than " + std::to_string(kDeepestXmlElement);
        refused = true;
        break;
      }
      seen_root = true;
      const bool empty = reader->IsEmptyElement() != FALSE;
      const WCHAR* uri = nullptr;
      UINT uri_length = 0;
      if (FAILED(result = reader->GetLocalName(&value, &length)) ||
          FAILED(result = reader->GetNamespaceUri(&uri, &uri_length))) {
        break;
      }
      const std::string local_name = Utf8(value, length);
      const WCHAR* qualified = nullptr;
      UINT qualified_length = 0;
      if (FAILED(result = reader->GetQualifiedName(&qualified, &qualified_length))) break;
      // A prefix must be bound (not every XmlLite checks it: Wine's does not).
      if (uri_length == 0 &&
          std::wstring_view(qualified, qualified_length).find(L':') != std::wstring_view::npos) {
        reason = "not well-formed XML: the prefix of " + Utf8(qualified, qualified_length) +
                 " is not bound";
        refused = true;
        break;
      }
      visitor.StartElement(local_name, Utf8(uri, uri_length));
      if (empty) {
        visitor.EndElement(local_name, std::string_view());
        continue;
      }
      if (static_cast<int>(texts.size()) <= depth) texts.emplace_back();
      texts[static_cast<size_t>(depth)].clear();
      ++depth;
    } else if (type == XmlNodeType_EndElement) {
      if (depth == 0 || FAILED(result = reader->GetLocalName(&value, &length))) break;
      --depth;
      visitor.EndElement(Utf8(value, length), texts[static_cast<size_t>(depth)]);
    } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA ||
               type == XmlNodeType_Whitespace) {
      if (depth == 0) continue;
      if (FAILED(result = reader->GetValue(&value, &length))) break;
      AppendUtf8(value, length, &texts[static_cast<size_t>(depth - 1)]);
    }
  }
  bool well_formed = false;
  if (refused) {
    // reason is set
  } else if (FAILED(result)) {
    reason = Failure(reader, result);
  } else if (!seen_root || depth != 0) {
    reason = "not well-formed XML: no complete root element";
  } else {
    well_formed = true;
  }
  reader->Release();
  return well_formed;
}

}  // namespace torvane
