// The chain store: one issuer's billing records, kept for good in root +
// "VERIFACTU\" + tax number + "\CADENA.TXT", a text file that only ever
// grows. Each line is one entry, its fields separated by TAB and the line
// ended by LF, UTF-8:
//
//   A <TAB> position <TAB> issuer <TAB> number <TAB> issue date <TAB> type
//     <TAB> CuotaTotal <TAB> ImporteTotal <TAB> previous Huella <TAB>
//     generation time <TAB> Huella <TAB> content digest <TAB> record XML
//     <TAB> check
//       One record. Positions count 1, 2, 3... without gaps; the previous
//       Huella is empty on the first record and the one of the line before
//       otherwise; the content digest is 16 hexadecimal digits of the
//       SHA-256 of the record's content (the part of the XML that comes from
//       the invoice), which tells a rerun of the same invoice from a
//       changed one; the record XML is the whole "sf:RegistroAlta" element.
//   N <TAB> position <TAB> issuer <TAB> number <TAB> issue date <TAB>
//     previous Huella <TAB> generation time <TAB> Huella <TAB> record XML
//     <TAB> check
//       One annulment record ("sf:RegistroAnulacion", its Huella that of an
//       annulment) of the invoice number and issue date, chained like the
//       records of invoices; it has no type, amounts or content digest.
//   P <TAB> first position <TAB> last position <TAB> request file <TAB> check
//       The records first to last were written to the request file (a name
//       in the same folder).
//
// check is the first 16 hexadecimal digits (upper case) of the SHA-256 of
// the line before its last TAB. A line is whole when it ends with LF and its
// check agrees; the store is read line by line and every record's Huella is
// recomputed and its link to the one before checked, in the fields and in
// the record XML (the first record says PrimerRegistro S, every other one
// names the Huella before it).
//
// The issuer's request files (R + first + "-" + last + ".XML") stand in the
// same folder until they are sent; the store notes each with a P line after
// the file is whole, so a run that stopped in between leaves a request file
// the store does not note yet. Every reader judges an issuer's folder the
// same way (InspectIssuerFolder): the spans the store notes and the request
// files present, taken together, must cover positions 1, 2, 3... without
// gap or overlap (no record in two request files), and no further than the
// store's records (a store lacking records its request files hold is not
// the chain the tax agency gets). A request file present but not noted is
// noted by the next run.
//
// A store whose last line lacks its LF was cut while it was being written:
// that tail ("torn") is cut off only when it cannot be a record a request
// file holds (no request reaches past the whole lines, and the tail is a
// line cut short: no CR, no whole line). Any other tail, and any other fault (a whole line whose
// check, position, link, Huella or issuer is wrong: every record of a store is of one issuer)
// breaks the chain at that line: no record may be chained onto it.
#ifndef TORVANE_VERIFACTU_CHAIN_STORE_H_
#define TORVANE_VERIFACTU_CHAIN_STORE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace torvane {

inline constexpr std::string_view kChainStoreFolder = "VERIFACTU\\";
inline constexpr std::string_view kChainStoreFileName = "CADENA.TXT";

// One record as the store keeps it.
struct StoredRecord {
  bool annulment = false;  // an N line: type, amounts and content digest empty
  long long position = 0;
  std::string issuer_tax_number;
  std::string invoice_number;
  std::string issue_date;
  std::string invoice_type;
  std::string tax_total;
  std::string grand_total;
  std::string previous_fingerprint;
  std::string generated_at;
  std::string fingerprint;
  std::string content_digest;
  std::string xml;
};

// Records first to last written to a request file.
struct RequestSpan {
  long long first = 0;
  long long last = 0;
  std::string file_name;
};

struct ChainReading {
  std::vector<StoredRecord> records;  // in position order
  std::vector<RequestSpan> requests;
  size_t whole_bytes = 0;     // the whole lines before a torn tail, or all
  bool torn = false;          // bytes after the last LF
  long long broken_line = 0;  // the first faulty whole line (1-based); 0: none
  std::string broken_reason;
};

// A store larger than this is not read: no owner's records come near it, and
// a damaged file (a sparse one, say) must not take the memory of the run.
inline constexpr int64_t kLargestChainStore = int64_t{1} << 30;

// The checked lines both stores of an issuer's folder are made of (this
// one and the answer store): fields separated by TAB, the last one the
// check of the line before it.
inline constexpr size_t kLineCheckDigits = 16;
// The check of a line's text: the first kLineCheckDigits hexadecimal digits
// (upper case) of its SHA-256.
std::string LineCheck(std::string_view text);
std::vector<std::string_view> SplitLineFields(std::string_view line);
// A count or position: digits only, no more than 15 of them; -1 otherwise.
long long DigitsValue(std::string_view text);

// The bytes of the store at `path` (ReadWholeFile, bounded by
// kLargestChainStore); nullopt with *why set to the reason the report gives:
// "too large to read", or "cannot be read" when it is missing, no regular
// file, or cannot be opened or read.
std::optional<std::string> ReadChainStoreFile(FileSystem& fs, std::string_view path,
                                              std::string* why);

// Reads a store's bytes. Records' XML is kept only when `keep_xml`, and only
// for records that no request span read before holds.
ChainReading ReadChain(std::string_view bytes, bool keep_xml);

// The store lines of a record and of a request span, LF included.
std::string RecordLine(const StoredRecord& record);
std::string RequestLine(const RequestSpan& span);

// What the store says of one invoice (issue date dd-mm-yyyy): whether an
// invoice's record of it is held (`recorded`, with its record XML) and
// whether an annulment of it is. `bytes` are a store's whole lines.
struct InvoiceInChain {
  bool recorded = false;
  bool annulled = false;
  std::string record_xml;
};
InvoiceInChain FindInvoice(std::string_view bytes, std::string_view number,
                           std::string_view issue_date);

// The content digest of a record's content XML.
std::string ContentDigest(std::string_view content_xml);

// The request file's name of records first to last, and the span a name
// tells (nullopt for any other name).
std::string RequestFileName(long long first, long long last);
std::optional<RequestSpan> RequestSpanOf(std::string_view file_name);

// An issuer's folder as every reader judges it; see the rules above.
struct IssuerFolder {
  std::string bytes;  // the store's bytes; empty when there is none yet
  ChainReading reading;
  std::vector<RequestSpan> unnoted;  // request files present the store does not note, in order
  long long written_through = 0;     // the last position a request file holds
  bool cut_tail = false;             // a torn tail that may be cut off
  // Why the folder is no chain records may be added to; empty when it is.
  std::string broken_path;
  long long broken_line = 0;  // 0: the file or folder itself
  std::string broken_reason;
  bool broken() const { return !broken_reason.empty(); }
};

// Judges `folder` (ending in its separator) of the issuer `issuer`: a
// plain folder, a store that is a plain file of one name (no link, no hard
// link) or none yet, a whole chain of that issuer, and request files that
// agree with it. Record XML is kept as ReadChain keeps it.
IssuerFolder InspectIssuerFolder(FileSystem& fs, const std::string& folder, std::string_view issuer,
                                 bool keep_xml);

}  // namespace torvane

#endif  // TORVANE_VERIFACTU_CHAIN_STORE_H_
