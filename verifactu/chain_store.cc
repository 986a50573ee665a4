/*
 * Reads and checks the chain store, writes its lines, and judges an issuer's folder.
 * InspectIssuerFolder reads the store through ReadChainStoreFile and hands its bytes to ReadChain,
 * which walks every whole line and checks its LineCheck, its position, its link, its recomputed
 * Huella (StoredFingerprint) and its record XML. The folder's R*.XML files, parsed back by
 * RequestSpanOf, are then merged with the P lines. Together they must cover positions 1 on without
 * gap or overlap and no further than the whole records. RecordLine and RequestLine build lines
 * that WithCheck closes, so ReadChain can split them back. FindInvoice scans the same lines for
 * one invoice.
 */
#include "verifactu/chain_store.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/signing.h"
#include "verifactu/billing_record.h"
#include "verifactu/record_fingerprint.h"

namespace torvane {
namespace {

// Each count includes the kind letter and the trailing check, because SplitLineFields splits the
// whole line; an A line is 1 + 12 + 1 = 14 fields.
constexpr size_t kRecordFields = 14;     // A, twelve values, check
constexpr size_t kAnnulmentFields = 10;  // N, eight values, check
constexpr size_t kRequestFields = 5;     // P, three values, check

// The check covers exactly the text before the TAB added here, which is what ReadChain recomputes
// after its rfind of the last TAB.
std::string WithCheck(std::string line) {
  const std::string check = LineCheck(line);
  line.push_back('\t');
  line.append(check);
  line.push_back('\n');
  return line;
}

// The tail after the last LF could have been left by a write cut short: it
// is part of one line, so it holds no CR and is not a whole line itself.
bool TailIsALineCutShort(std::string_view tail) {
  // A CR in the tail means it is not just one LF-ended line stopped early, so it is not cut off.
  if (tail.find('\r') != std::string_view::npos) return false;
  // A tail whose text before its last TAB checks to what follows is a whole line lacking only its
  // LF, and could be a record, so it is not treated as cut short.
  const size_t last_tab = tail.rfind('\t');
  return last_tab == std::string_view::npos ||
         LineCheck(tail.substr(0, last_tab)) != tail.substr(last_tab + 1);
}

// The Huella a stored record's fields make.
std::string StoredFingerprint(const StoredRecord& r) {
  // An N line has no type or amounts, so its Huella is made from five fields instead of eight.
  if (r.annulment) {
    return AnulacionFingerprint({r.issuer_tax_number, r.invoice_number, r.issue_date,
                                 r.previous_fingerprint, r.generated_at});
  }
  return AltaFingerprint({r.issuer_tax_number, r.invoice_number, r.issue_date, r.invoice_type,
                          r.tax_total, r.grand_total, r.previous_fingerprint, r.generated_at});
}

}  // namespace

InvoiceInChain FindInvoice(std::string_view bytes, std::string_view number,
                           std::string_view issue_date) {
  InvoiceInChain found;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    // SplitLineFields always yields at least one field, so fields[0] exists even on an empty line.
    const std::vector<std::string_view> fields = SplitLineFields(bytes.substr(start, end - start));
    start = end + 1;
    const bool alta = fields[0] == "A" && fields.size() == kRecordFields;
    const bool annulment = fields[0] == "N" && fields.size() == kAnnulmentFields;
    // Short-circuit order matters: fields[3] and fields[4] are read only once the size is 14 or
    // 10. Lines of any other kind, including P lines, are skipped.
    if ((!alta && !annulment) || fields[3] != number || fields[4] != issue_date) continue;
    if (annulment) {
      found.annulled = true;
    } else if (!found.recorded) {
      found.recorded = true;
      found.record_xml = fields[12];
    }
  }
  return found;
}

std::string RequestFileName(long long first, long long last) {
  // DigitsValue allows at most 15 digits, so the name fits; RequestFileName(1, 1000) gives
  // "R00000001-00001000.XML".
  char name[48];
  std::snprintf(name, sizeof name, "R%08lld-%08lld.XML", first, last);
  return name;
}

std::optional<RequestSpan> RequestSpanOf(std::string_view name) {
  constexpr std::string_view kPrefix = "R", kExtension = ".XML";
  if (name.size() < kPrefix.size() + kExtension.size() || name.substr(0, 1) != kPrefix ||
      name.substr(name.size() - kExtension.size()) != kExtension) {
    return std::nullopt;
  }
  const std::string_view positions =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
  const size_t dash = positions.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const long long first = DigitsValue(positions.substr(0, dash));
  const long long last = DigitsValue(positions.substr(dash + 1));
  // Formatting the parsed numbers again and comparing rejects names DigitsValue accepts but the
  // writer never makes: "R1-5.XML" reformats to "R00000001-00000005.XML" and is refused.
  if (first < 1 || last < first || RequestFileName(first, last) != name) return std::nullopt;
  return RequestSpan{first, last, std::string(name)};
}

IssuerFolder InspectIssuerFolder(FileSystem& fs, const std::string& folder, std::string_view issuer,
                                 bool keep_xml) {
  IssuerFolder result;
  const std::string store = folder + std::string(kChainStoreFileName);
  // The lambda moves `result` out, so every call to it must return at once.
  auto broken = [&](const std::string& path, long long line, std::string reason) {
    result.broken_path = path;
    result.broken_line = line;
    result.broken_reason = std::move(reason);
    return std::move(result);
  };
  // `folder` ends in its separator, which is dropped before asking the path's kind.
  if (fs.KindOf(folder.substr(0, folder.size() - 1)) != PathKind::kFolder) {
    return broken(folder, 0, "not a plain folder");
  }
  const PathKind kind = fs.KindOf(store);
  if (kind == PathKind::kFile) {
    if (fs.LinkCount(store) != 1) return broken(store, 0, "a file with more than one name");
    std::string why;
    std::optional<std::string> read = ReadChainStoreFile(fs, store, &why);
    if (!read) return broken(store, 0, why);
    result.bytes = std::move(*read);
  } else if (kind != PathKind::kMissing) {
    return broken(store, 0, "not a plain file");
  }
  result.reading = ReadChain(result.bytes, keep_xml);
  const ChainReading& reading = result.reading;
  if (reading.broken_line != 0) return broken(store, reading.broken_line, reading.broken_reason);
  // ReadChain already refuses records of another issuer than the first, so checking the first
  // record covers them all.
  if (!reading.records.empty() && reading.records.front().issuer_tax_number != issuer) {
    return broken(store, 1, "record of another issuer");
  }
  // The spans noted and the request files present, one chain of spans.
  std::vector<RequestSpan> spans = reading.requests;
  for (const DirectoryEntry& entry : fs.Find(folder + "R*.XML")) {
    std::optional<RequestSpan> span = RequestSpanOf(entry.name);
    if (!span || (entry.attributes & (kAttributeFolder | kAttributeDevice)) != 0) continue;
    // Spans match on first and last only; the file name a P line holds is not compared.
    const bool noted = std::any_of(spans.begin(), spans.end(), [&](const RequestSpan& known) {
      return known.first == span->first && known.last == span->last;
    });
    if (noted) continue;
    result.unnoted.push_back(*span);
    spans.push_back(std::move(*span));
  }
  // Sorting by first, then last, puts a span noted twice next to itself, as std::unique needs.
  std::sort(spans.begin(), spans.end(), [](const RequestSpan& a, const RequestSpan& b) {
    return a.first != b.first ? a.first < b.first : a.last < b.last;
  });
  std::sort(result.unnoted.begin(), result.unnoted.end(),
            [](const RequestSpan& a, const RequestSpan& b) { return a.first < b.first; });
  // A span noted twice (a note written again after a power cut) is one.
  spans.erase(std::unique(spans.begin(), spans.end(),
                          [](const RequestSpan& a, const RequestSpan& b) {
                            return a.first == b.first && a.last == b.last;
                          }),
              spans.end());
  // Each span must start right after the last. For example, spans 1-1000 and 1001-1500 give
  // written_through 1500; a next span starting at 900 overlaps, and one starting at 1600 leaves a
  // gap.
  for (const RequestSpan& span : spans) {
    if (span.first != result.written_through + 1) {
      return broken(folder + span.file_name, 0,
                    span.first <= result.written_through ? "request files overlap"
                                                         : "request files leave a gap");
    }
    result.written_through = span.last;
  }
  const long long whole_records = static_cast<long long>(reading.records.size());
  // With a torn tail, the record a request file holds past the whole lines may be in the tail, so
  // the folder is broken rather than the tail cut.
  if (result.written_through > whole_records) {
    return broken(store, 0,
                  reading.torn ? "torn tail may hold a record a request file holds"
                               : "lacks records its request files hold");
  }
  if (reading.torn) {
    if (!TailIsALineCutShort(std::string_view(result.bytes).substr(reading.whole_bytes))) {
      return broken(store, 0, "tail is not a line cut short");
    }
    // Only marked here; cutting the tail off the store is left to the caller.
    result.cut_tail = true;
  }
  return result;
}

std::optional<std::string> ReadChainStoreFile(FileSystem& fs, std::string_view path,
                                              std::string* why) {
  ReadFailure failure = ReadFailure::kNone;
  std::optional<std::string> bytes = ReadWholeFile(fs, path, kLargestChainStore, &failure);
  // `why` is set only on failure; on success it is left as it was.
  if (!bytes) *why = failure == ReadFailure::kTooLarge ? "too large to read" : "cannot be read";
  return bytes;
}

std::string ContentDigest(std::string_view content_xml) {
  // Same digest form as LineCheck: 16 upper-case hexadecimal digits of the SHA-256.
  return UpperHex(Sha256(content_xml)).substr(0, kLineCheckDigits);
}

std::string RecordLine(const StoredRecord& r) {
  if (r.annulment) {
    std::string line = "N\t" + std::to_string(r.position);
    // The field order must match ReadChain's indexes: kind, position and seven fields, plus the
    // check, make the 10 of an N line.
    for (const std::string* field :
         {&r.issuer_tax_number, &r.invoice_number, &r.issue_date, &r.previous_fingerprint,
          &r.generated_at, &r.fingerprint, &r.xml}) {
      line.push_back('\t');
      line.append(*field);
    }
    return WithCheck(std::move(line));
  }
  std::string line = "A\t" + std::to_string(r.position);
  // Kind, position and eleven fields, plus the check, make the 14 of an A line.
  for (const std::string* field :
       {&r.issuer_tax_number, &r.invoice_number, &r.issue_date, &r.invoice_type, &r.tax_total,
        &r.grand_total, &r.previous_fingerprint, &r.generated_at, &r.fingerprint, &r.content_digest,
        &r.xml}) {
    line.push_back('\t');
    line.append(*field);
  }
  return WithCheck(std::move(line));
}

std::string RequestLine(const RequestSpan& span) {
  return WithCheck("P\t" + std::to_string(span.first) + "\t" + std::to_string(span.last) + "\t" +
                   span.file_name);
}

ChainReading ReadChain(std::string_view bytes, bool keep_xml) {
  ChainReading reading;
  long long line_number = 0;
  size_t start = 0;
  // Returns a copy holding the records read so far together with the faulty line's number.
  auto broken = [&](const char* reason) {
    reading.broken_line = line_number;
    reading.broken_reason = reason;
    return reading;
  };
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) {
      // whole_bytes is left at the end of the last whole line, where InspectIssuerFolder takes the
      // tail from.
      reading.torn = true;
      break;
    }
    ++line_number;
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    const size_t last_tab = line.rfind('\t');
    if (last_tab == std::string_view::npos ||
        LineCheck(line.substr(0, last_tab)) != line.substr(last_tab + 1)) {
      return broken("check does not agree");
    }
    const std::vector<std::string_view> fields = SplitLineFields(line);
    if (fields[0] == "P") {
      if (fields.size() != kRequestFields) return broken("not a request line");
      const long long first = DigitsValue(fields[1]), last = DigitsValue(fields[2]);
      if (first < 1 || last < first) return broken("request span out of order");
      reading.requests.push_back(RequestSpan{first, last, std::string(fields[3])});
      // A request holds these records: their XML is needed no more.
      for (auto record = reading.records.rbegin();
           record != reading.records.rend() && record->position >= first; ++record) {
        if (record->position <= last) std::string().swap(record->xml);
      }
    } else if (fields[0] == "A" || fields[0] == "N") {
      const bool annulment = fields[0] == "N";
      if (fields.size() != (annulment ? kAnnulmentFields : kRecordFields)) {
        return broken("not a record line");
      }
      StoredRecord record;
      record.annulment = annulment;
      record.position = DigitsValue(fields[1]);
      record.issuer_tax_number = fields[2];
      record.invoice_number = fields[3];
      record.issue_date = fields[4];
      std::string_view xml;
      if (annulment) {
        record.previous_fingerprint = fields[5];
        record.generated_at = fields[6];
        record.fingerprint = fields[7];
        xml = fields[8];
      } else {
        record.invoice_type = fields[5];
        record.tax_total = fields[6];
        record.grand_total = fields[7];
        record.previous_fingerprint = fields[8];
        record.generated_at = fields[9];
        record.fingerprint = fields[10];
        record.content_digest = fields[11];
        xml = fields[12];
      }
      if (!reading.records.empty() &&
          record.issuer_tax_number != reading.records.front().issuer_tax_number) {
        return broken("record of another issuer");
      }
      // The first record must be position 1, and each later one must be the one before it plus 1.
      const long long expected = reading.records.empty() ? 1 : reading.records.back().position + 1;
      if (record.position != expected) return broken("position out of sequence");
      const std::string previous =
          reading.records.empty() ? std::string() : reading.records.back().fingerprint;
      if (record.previous_fingerprint != previous) return broken("link to the previous record");
      // The Huella is recomputed from the line's own fields, so a changed amount or date breaks
      // the chain at this line.
      if (StoredFingerprint(record) != record.fingerprint) return broken("Huella does not agree");
      const std::string own =
          annulment ? AnnulmentXmlEnding(record.fingerprint) : RecordXmlEnding(record.fingerprint);
      // The record XML must end with the element ending built from this line's Huella, tying the
      // XML to the fields.
      if (xml.size() < own.size() || xml.substr(xml.size() - own.size()) != own) {
        return broken("record XML of another Huella");
      }
      const std::string link = RecordXmlLink(previous);
      // The XML must also carry the link to the previous Huella; for the first record, `previous`
      // is empty.
      if (xml.find(link) == std::string_view::npos) return broken("record XML of another link");
      if (keep_xml) record.xml = xml;
      reading.records.push_back(std::move(record));
    } else {
      return broken("unknown line");
    }
    // Advanced only after a line passes every check, so a broken reading never counts the faulty
    // line as whole.
    reading.whole_bytes = start;
  }
  return reading;
}

std::string LineCheck(std::string_view text) {
  return UpperHex(Sha256(text)).substr(0, kLineCheckDigits);
}

std::vector<std::string_view> SplitLineFields(std::string_view line) {
  // An empty line yields one empty field, and "a\tb" yields two.
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

long long DigitsValue(std::string_view text) {
  // Fifteen digits keep the value below 10^15, far inside long long. Leading zeros are accepted,
  // so "007" gives 7.
  if (text.empty() || text.size() > 15) return -1;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace torvane
