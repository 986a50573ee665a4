/*
 * Keeps one billing-record chain per issuer tax number in chains_, with chain_ pointing at the one
 * in use. Each chain is loaded from its issuer's store file on first use and grown in memory by
 * Record and Annul. Prepare judges a receipt's record against the chain's digests and dates and
 * sets its refusal and digest, which Record then acts on. Finish alone puts anything on the disk:
 * first the stores' new lines, then request files of the unwritten records, then the store notes
 * naming those files. It then clears chains_, so Prepare and Record must come before Finish in
 * each run.
 */
#include "verifactu/billing_records.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/xml_writer.h"
#include "verifactu/record_time.h"

namespace torvane {
namespace {

// The temporary name, in the issuer's folder, given to ReplaceWholeFile when the store is
// rewritten without its torn tail.
constexpr std::string_view kStoreRepairName = "CADENA.TMP";
// The temporary name given to ReplaceWholeFile for every request file, whether new or mended.
constexpr std::string_view kRequestTemporaryName = "PETICIO.TMP";
// Bound to the "sfLR:" prefix of the request document's root, header and record wrappers.
constexpr std::string_view kRequestNamespace =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/SuministroLR.xsd";
// Bound to the "sf:" prefix that every record's own XML uses.
constexpr std::string_view kRecordNamespace =
    "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/"
    "tike/cont/ws/SuministroInformacion.xsd";

// The folder's own path, without the separator that ends `folder`.
std::string FolderPath(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

}  // namespace

// system_ is worked out once from the settings and firm, so every record and request of this
// object names the same billing system.
BillingRecords::BillingRecords(FileSystem& fs, Clock& clock, const std::string& root_directory,
                               const VerifactuSettings& settings, const FirmIdentity& firm,
                               RecordEvents& events)
    : fs_(fs),
      clock_(clock),
      root_(root_directory),
      settings_(settings),
      system_(BillingSystemOf(settings, firm)),
      events_(events) {}

// Leaves record and check_address untouched when the issuer is out of scope. Otherwise it fills
// both, even when the record is withheld, so a withheld invoice still has a record to report.
BillingRecords::Verdict BillingRecords::Prepare(const Receipt& receipt, BillingRecord* record,
                                                std::string* check_address) {
  if (!IssuerInScope(SpanishTaxNumber(receipt.owner_tax_number), settings_)) {
    return Verdict::kNotKept;
  }
  *record = MakeBillingRecord(receipt, system_);
  *check_address = CheckAddress(*record, settings_.environment);
  // Checked before OpenFor, so a bad date opens no chain and leaves the record without a digest.
  if (!IsRealDate(receipt.issue_date)) {
    record->refusal = {Refusal::Kind::kNotIssued, "issue date is not a date"};
    return Verdict::kWithhold;
  }
  // Must come before Judge, which reads chain_.
  OpenFor(*record);
  record->content_digest = ContentDigest(record->content_xml);
  record->refusal = Judge(*record);
  switch (record->refusal.kind) {
    case Refusal::Kind::kConflict:
    case Refusal::Kind::kNumberRecorded:
    case Refusal::Kind::kNotIssued:
      return Verdict::kWithhold;
    // Reserves the invoice in the chain at once, so a second receipt with the same number later in
    // this run is judged kSame, kConflict or kNumberRecorded against it.
    case Refusal::Kind::kNone:
      chain_->content_digests[record->invoice_number + "|" + record->issue_date] =
          record->content_digest;
      // emplace keeps the first date recorded for a number and never overwrites it.
      chain_->dates_by_number.emplace(record->invoice_number, record->issue_date);
      return Verdict::kRecord;
    // Both still lead to a record: Record reports nothing for kSame and reports kNotRecorded
    // through Report.
    case Refusal::Kind::kSame:
    case Refusal::Kind::kNotRecorded:
      return Verdict::kRecord;
  }
  // Reached only by a Kind value outside the enumerators.
  return Verdict::kRecord;
}

// For invoices that Prepare answered with kWithhold: it only reports the refusal.
void BillingRecords::Withheld(const BillingRecord& record, std::string_view invoice_file) {
  Report(record.refusal, record, invoice_file);
}

void BillingRecords::OpenFor(const BillingRecord& record) {
  // Switches chains only when the issuer changes; consecutive receipts of one owner reuse chain_.
  if (chain_ != nullptr && chain_->issuer == record.issuer_tax_number) return;
  // An issuer met again (two owners of one tax number) goes on with its
  // chain as this run left it.
  const auto [known, made] = chains_.try_emplace(record.issuer_tax_number);
  chain_ = &known->second;
  // Open runs only for a new entry; if it fails, the entry stays with usable false and Judge
  // refuses every record of that issuer.
  if (made) Open(record.issuer_tax_number, record.issuer_name);
}

// Order of checks, for a chain holding "A-7|03-02-2027" with digest d: A-7 dated 03-02-2027 with
// digest d gives kSame; with digest e it gives kConflict; A-7 dated 04-02-2027 gives
// kNumberRecorded with detail "03-02-2027".
BillingRecords::Refusal BillingRecords::Judge(const BillingRecord& record) const {
  if (!chain_->usable) return {Refusal::Kind::kNotRecorded, "chain store unusable"};
  const auto known = chain_->content_digests.find(record.invoice_number + "|" + record.issue_date);
  if (known != chain_->content_digests.end()) {
    return {
        known->second == record.content_digest ? Refusal::Kind::kSame : Refusal::Kind::kConflict,
        ""};
  }
  const auto number = chain_->dates_by_number.find(record.invoice_number);
  if (number != chain_->dates_by_number.end()) {
    return {Refusal::Kind::kNumberRecorded, number->second};
  }
  // The clock comes last, so an invoice the chain already holds is never blamed on the clock.
  if (!GenerationTimeFits(clock_.Now())) {
    return {Refusal::Kind::kNotIssued, "clock outside the years 1 to 9999"};
  }
  return {};
}

// Turns a refusal into its event; kNone and kSame emit nothing.
void BillingRecords::Report(const Refusal& refusal, const BillingRecord& record,
                            std::string_view invoice_file) {
  const std::string& issuer = record.issuer_tax_number;
  switch (refusal.kind) {
    case Refusal::Kind::kConflict:
      events_.RecordConflict(invoice_file, issuer, record.invoice_number, record.issue_date);
      break;
    case Refusal::Kind::kNumberRecorded:
      events_.NumberRecorded(invoice_file, issuer, record.invoice_number, record.issue_date,
                             refusal.detail);
      break;
    case Refusal::Kind::kNotIssued:
      events_.NotIssued(invoice_file, issuer, record.invoice_number, refusal.detail);
      break;
    case Refusal::Kind::kNotRecorded:
      events_.NotRecorded(invoice_file, issuer, record.invoice_number, refusal.detail);
      break;
    case Refusal::Kind::kNone:
    case Refusal::Kind::kSame:
      break;
  }
}

// Each early return leaves usable false, which Judge, Annul and Finish then honour. The folder is
// root_ + kChainStoreFolder + issuer + "\\"; FolderPath drops that final separator.
void BillingRecords::Open(const std::string& issuer, const std::string& issuer_name) {
  chain_->issuer = issuer;
  chain_->issuer_name = issuer_name;
  const std::string top = root_ + std::string(kChainStoreFolder);
  chain_->folder = top + issuer + "\\";
  // The top folder may be a link (the installation may keep the records
  // elsewhere), an issuer's folder must be a plain one; a folder made is on
  // the disk with the first records (Finish).
  if (!FolderReady(fs_, FolderPath(top), {.link_allowed = true}) ||
      !FolderReady(fs_, FolderPath(chain_->folder), {.link_allowed = false})) {
    events_.StoreBroken(chain_->folder, 0, "not a plain folder");
    return;
  }
  const std::string store = chain_->folder + std::string(kChainStoreFileName);
  // The inspection reads the store into records and spans and reports a broken line with its path,
  // line and reason.
  IssuerFolder found = InspectIssuerFolder(fs_, chain_->folder, issuer, true);
  if (found.broken()) {
    events_.StoreBroken(found.broken_path, found.broken_line, found.broken_reason);
    return;
  }
  ChainReading& reading = found.reading;
  if (found.cut_tail) {
    // Keeps only the first whole_bytes bytes; for example, a 1000-byte store with 960 whole bytes
    // loses 40, and StoreTorn reports those 40.
    const std::string_view whole = std::string_view(found.bytes).substr(0, reading.whole_bytes);
    if (!ReplaceWholeFile(fs_, chain_->folder + std::string(kStoreRepairName), store, whole)) {
      events_.StoreBroken(store, 0, "torn tail could not be cut off");
      return;
    }
    (void)fs_.SyncFolder(FolderPath(chain_->folder));
    events_.StoreTorn(store, static_cast<long long>(found.bytes.size() - reading.whole_bytes));
  }
  // Request files a run left before noting them are noted with the next
  // lines; their records are in no request file again. One that a power cut
  // left with a part of its bytes (a run syncs them once, at its end) is
  // written again whole, under its name.
  for (const RequestSpan& span : found.unnoted) {
    // Any request file that cannot be rebuilt leaves the whole chain unusable, since its spans
    // could not be noted truthfully.
    if (!RequestFileWhole(reading.records, span)) {
      events_.StoreBroken(chain_->folder + span.file_name, 0, "request file could not be mended");
      return;
    }
    // The span's note is appended to the store in Finish's first step, together with the run's
    // records.
    chain_->new_lines.append(RequestLine(span));
  }
  // Records at positions up to written_through are already in noted request files; later ones are
  // queued in unwritten for new files.
  chain_->written_through = found.written_through;
  for (StoredRecord& record : reading.records) {
    if (record.annulment) {
      // The invoice's own record stays what a rerun is judged against: its
      // number is never issued again.
      if (record.position > chain_->written_through) chain_->unwritten.push_back(std::move(record));
      continue;
    }
    chain_->content_digests[record.invoice_number + "|" + record.issue_date] =
        record.content_digest;
    chain_->dates_by_number.emplace(record.invoice_number, record.issue_date);
    if (record.position > chain_->written_through) chain_->unwritten.push_back(std::move(record));
  }
  if (!reading.records.empty()) {
    const StoredRecord& last =
        chain_->unwritten.empty() ? reading.records.back() : chain_->unwritten.back();
    chain_->last = ChainLink{false, last.issuer_tax_number, last.invoice_number, last.issue_date,
                             last.fingerprint};
    // An unreadable generation time gives 0, which lets any clock pass the ordering check in
    // Record and Annul.
    chain_->last_utc_seconds = UtcSecondsOf(last.generated_at).value_or(0);
    // An empty store keeps the Chain's defaults, so the next record is marked first.
    chain_->next_position = last.position + 1;
  }
  // Reached only when every step above succeeded.
  chain_->usable = true;
}

// Expects a record prepared by Prepare. Any refusal is only reported; kSame reports nothing.
void BillingRecords::Record(const BillingRecord& record, std::string_view invoice_file) {
  if (record.refusal.kind != Refusal::Kind::kNone) {
    Report(record.refusal, record, invoice_file);
    return;
  }
  // Opened again because Prepare calls for other issuers may have moved chain_ since this record
  // was prepared.
  OpenFor(record);
  // Checked again because time has passed since Prepare.
  if (!GenerationTimeFits(clock_.Now())) {
    events_.NotRecorded(invoice_file, record.issuer_tax_number, record.invoice_number,
                        "clock outside the years 1 to 9999");
    return;
  }
  const std::string generated_at = GenerationTimeText(clock_.Now());
  const long long utc_seconds = UtcSecondsOf(generated_at).value_or(0);
  // The chain's generation times must not go back: if the last record was made at 36005 UTC
  // seconds and the clock now gives 36003, the record is refused. The first record of a chain is
  // not checked.
  if (!chain_->last.first && utc_seconds < chain_->last_utc_seconds) {
    events_.NotRecorded(invoice_file, record.issuer_tax_number, record.invoice_number,
                        "clock behind the chain's last record");
    return;
  }
  StoredRecord stored;
  stored.position = chain_->next_position;
  stored.issuer_tax_number = record.issuer_tax_number;
  stored.invoice_number = record.invoice_number;
  stored.issue_date = record.issue_date;
  stored.invoice_type = record.invoice_type;
  stored.tax_total = record.tax_total;
  stored.grand_total = record.grand_total;
  // Empty for a chain's first record, which RegistroAltaXml marks as PrimerRegistro instead.
  stored.previous_fingerprint = chain_->last.first ? "" : chain_->last.fingerprint;
  stored.generated_at = generated_at;
  stored.content_digest = record.content_digest;
  // The fingerprint written here becomes chain_->last, the link of the chain's next record.
  stored.xml = RegistroAltaXml(record, chain_->last, system_, generated_at, &stored.fingerprint);
  // Only kept in memory until Finish appends it to the store.
  chain_->new_lines.append(RecordLine(stored));
  chain_->last = ChainLink{false, record.issuer_tax_number, record.invoice_number,
                           record.issue_date, stored.fingerprint};
  chain_->last_utc_seconds = utc_seconds;
  ++chain_->next_position;
  chain_->unwritten.push_back(std::move(stored));
}

BillingRecords::AnnulOutcome BillingRecords::Annul(const std::string& issuer,
                                                   std::string_view number,
                                                   std::string_view issue_date, std::string* why) {
  // Checked on the disk before touching chains_, so an issuer with no folder gets no chain entry
  // and no folder.
  const std::string folder = root_ + std::string(kChainStoreFolder) + issuer;
  if (fs_.KindOf(folder) != PathKind::kFolder) {
    *why = "no chain store of this issuer";
    return AnnulOutcome::kNoChain;
  }
  const auto [known, made] = chains_.try_emplace(issuer);
  chain_ = &known->second;
  // The name is left empty here and taken from the invoice's record below, before any request
  // header needs it.
  if (made) Open(issuer, "");
  if (!chain_->usable) {
    *why = "the chain store cannot take a record";
    return AnnulOutcome::kNotChained;
  }
  const std::string store = chain_->folder + std::string(kChainStoreFileName);
  // The invoice is looked up in the store's bytes on disk, where its record XML and any annulment
  // are found.
  const std::optional<std::string> bytes = ReadChainStoreFile(fs_, store, why);
  if (!bytes) return AnnulOutcome::kNotChained;
  const InvoiceInChain invoice = FindInvoice(*bytes, number, issue_date);
  if (!invoice.recorded) {
    *why = "the chain holds no record of this invoice";
    return AnnulOutcome::kNotRecorded;
  }
  // Catches an annulment made earlier in this run that the store does not hold yet.
  const bool annulled_now =
      std::any_of(chain_->unwritten.begin(), chain_->unwritten.end(), [&](const StoredRecord& r) {
        return r.annulment && r.invoice_number == number && r.issue_date == issue_date;
      });
  if (invoice.annulled || annulled_now) {
    *why = "the invoice is annulled already";
    return AnnulOutcome::kAlreadyAnnulled;
  }
  if (!GenerationTimeFits(clock_.Now())) {
    *why = "clock outside the years 1 to 9999";
    return AnnulOutcome::kNotChained;
  }
  const std::string generated_at = GenerationTimeText(clock_.Now());
  const long long utc_seconds = UtcSecondsOf(generated_at).value_or(0);
  // Unlike Record, there is no first-record exemption: an annulment always follows the invoice's
  // own record in the chain.
  if (utc_seconds < chain_->last_utc_seconds) {
    *why = "clock behind the chain's last record";
    return AnnulOutcome::kNotChained;
  }
  // This becomes the ObligadoEmision name in the request header Finish writes for this chain.
  chain_->issuer_name = ElementText(invoice.record_xml, "sf:NombreRazonEmisor");
  StoredRecord stored;
  stored.annulment = true;
  stored.position = chain_->next_position;
  stored.issuer_tax_number = issuer;
  stored.invoice_number = number;
  stored.issue_date = issue_date;
  stored.previous_fingerprint = chain_->last.fingerprint;
  stored.generated_at = generated_at;
  // system_xml is copied from the invoice's record, so the annulment names the same billing system
  // that record named.
  const Annulment annulment{issuer, std::string(number), std::string(issue_date),
                            std::string(ElementOf(invoice.record_xml, "sf:SistemaInformatico"))};
  stored.xml = RegistroAnulacionXml(annulment, chain_->last, generated_at, &stored.fingerprint);
  chain_->new_lines.append(RecordLine(stored));
  chain_->last =
      ChainLink{false, issuer, stored.invoice_number, stored.issue_date, stored.fingerprint};
  chain_->last_utc_seconds = utc_seconds;
  ++chain_->next_position;
  chain_->unwritten.push_back(std::move(stored));
  return AnnulOutcome::kAnnulled;
}

// Refuses a store path that is neither a file nor missing. It appends at the current end, and
// Close runs even after a failed write, with both results required for success.
bool BillingRecords::AppendToStore(const Chain& chain, std::string_view lines, bool sync) {
  const std::string store = chain.folder + std::string(kChainStoreFileName);
  const PathKind kind = fs_.KindOf(store);
  if (kind != PathKind::kFile && kind != PathKind::kMissing) return false;
  std::unique_ptr<File> file =
      fs_.Open(store, FileAccess::kWrite, FileSharing::kExclusive, FileCreation::kOpenOrCreate);
  if (file == nullptr || !file->IsRegularFile()) return false;
  const int64_t size = file->Size();
  bool ok = size >= 0 && file->Seek(size) && file->Write(lines);
  // Every call here passes sync false; Finish puts the bytes on the disk with SyncAll instead.
  if (sync) ok = ok && file->Sync();
  return file->Close() && ok;
}

std::string BillingRecords::RequestDocument(const Chain& chain,
                                            const std::vector<StoredRecord>& records, size_t first,
                                            size_t count) const {
  // One line for the declaration, the request's start, its header, each
  // record and its end.
  XmlWriter xml(XmlDialect::kCompact);
  xml.AddAttribute("version", "1.0");
  xml.AddAttribute("encoding", "UTF-8");
  xml.WriteInstruction("xml");
  xml.BreakLine();
  xml.AddAttribute("xmlns:sf", kRecordNamespace);
  xml.AddAttribute("xmlns:sfLR", kRequestNamespace);
  xml.StartElement("sfLR:RegFactuSistemaFacturacion");
  xml.BreakLine();
  xml.StartElement("sfLR:Cabecera");
  xml.StartElement("sf:ObligadoEmision");
  xml.WriteUtf8Element("sf:NombreRazon", chain.issuer_name);
  xml.WriteUtf8Element("sf:NIF", chain.issuer);
  xml.EndElement();  // ObligadoEmision
  xml.EndElement();  // Cabecera
  xml.BreakLine();
  // Writes records[first] through records[first + count - 1], each wrapped in its own
  // sfLR:RegistroFactura line.
  for (size_t i = first; i < first + count; ++i) {
    xml.StartElement("sfLR:RegistroFactura");
    xml.WriteFragment(records[i].xml);
    xml.EndElement();
    xml.BreakLine();
  }
  xml.Finish();
  return std::string(xml.text());
}

bool BillingRecords::RequestFileWhole(const std::vector<StoredRecord>& records,
                                      const RequestSpan& span) {
  // Span positions are 1-based indexes into records: span 5..8 gives first 4 and count 4. This
  // relies on records[i] holding position i + 1.
  const size_t first = static_cast<size_t>(span.first - 1);
  const size_t count = static_cast<size_t>(span.last - span.first + 1);
  const std::string document = RequestDocument(*chain_, records, first, count);
  const std::string path = chain_->folder + span.file_name;
  // At most the document's size is read, so a longer file fails to compare equal and is rewritten.
  const std::optional<std::string> present =
      ReadWholeFile(fs_, path, static_cast<int64_t>(document.size()));
  // A file already identical to the rebuilt document is left alone.
  if (present == document) return true;
  if (!ReplaceWholeFile(fs_, chain_->folder + std::string(kRequestTemporaryName), path, document)) {
    return false;
  }
  return fs_.SyncFolder(FolderPath(chain_->folder));
}

bool BillingRecords::WriteRequest(const Chain& chain, size_t first, size_t count,
                                  std::string* file_name) {
  const std::vector<StoredRecord>& records = chain.unwritten;
  *file_name = RequestFileName(records[first].position, records[first + count - 1].position);
  return ReplaceWholeFile(fs_, chain.folder + std::string(kRequestTemporaryName),
                          chain.folder + *file_name, RequestDocument(chain, records, first, count),
                          false);
}

void BillingRecords::Finish() {
  // Reset so a later OpenFor cannot reuse a pointer into chains_, which is cleared at the end.
  chain_ = nullptr;
  const std::string top = root_ + std::string(kChainStoreFolder);
  // 1. Every store's new lines, on the disk before any request file holds
  // them: one sync of all of them (and of the folders, which may be new),
  // then, only should that fail, one store at a time to tell which.
  std::vector<Chain*> appended;
  std::vector<std::string> to_sync;
  for (auto& [issuer, chain] : chains_) {
    if (!chain.usable || chain.new_lines.empty()) continue;
    if (!AppendToStore(chain, chain.new_lines, false)) {
      events_.StoreBroken(chain.folder + std::string(kChainStoreFileName), 0,
                          "could not be written");
      // A store whose lines could not be appended gets no request files this run.
      chain.usable = false;
    } else {
      appended.push_back(&chain);
      to_sync.push_back(chain.folder + std::string(kChainStoreFileName));
      to_sync.push_back(FolderPath(chain.folder));
    }
    // Released whether or not the append succeeded.
    std::string().swap(chain.new_lines);
  }
  to_sync.push_back(FolderPath(top));
  if (!appended.empty() && !fs_.SyncAll(to_sync)) {
    for (Chain* chain : appended) {
      const std::string store = chain->folder + std::string(kChainStoreFileName);
      // The retry syncs one store at a time, so only the stores that actually failed are marked
      // unusable.
      if (!fs_.SyncAll({store, FolderPath(chain->folder), FolderPath(top)})) {
        events_.StoreBroken(store, 0, "could not be put on the disk");
        chain->usable = false;
      }
    }
  }
  // 2. The request files, each whole under its name.
  std::map<std::string, std::string> notes;  // issuer: the P lines of its new request files
  std::map<std::string, std::vector<std::string>> written;  // issuer: its new request files
  for (auto& [issuer, chain] : chains_) {
    if (!chain.usable) continue;
    // Batches of kRecordsPerRequest records; if that were 100, 250 unwritten records would give
    // files of 100, 100 and 50.
    for (size_t first = 0; first < chain.unwritten.size(); first += kRecordsPerRequest) {
      const size_t count = std::min(kRecordsPerRequest, chain.unwritten.size() - first);
      std::string file_name;
      if (!WriteRequest(chain, first, count, &file_name)) {
        events_.RequestNotWritten(chain.folder + file_name, chain.issuer);
        // The remaining batches of this issuer are skipped; their records get no note, so they
        // stay unnoted in the store.
        break;
      }
      notes[issuer].append(
          RequestLine(RequestSpan{chain.unwritten[first].position,
                                  chain.unwritten[first + count - 1].position, file_name}));
      written[issuer].push_back(chain.folder + file_name);
      events_.RequestWritten(chain.folder + file_name, chain.issuer, static_cast<long long>(count));
    }
    // Released here whether or not every batch was written.
    std::vector<StoredRecord>().swap(chain.unwritten);
  }
  // 3. The request files' bytes and names on the disk before the stores say
  // which requests hold which records. An issuer whose files could not be
  // synced gets no note: the next run finds the files the store does not
  // note, mends any part a power cut left and notes them.
  to_sync.clear();
  for (const auto& [issuer, files] : written) {
    to_sync.insert(to_sync.end(), files.begin(), files.end());
    to_sync.push_back(FolderPath(chains_.at(issuer).folder));
  }
  if (!to_sync.empty() && !fs_.SyncAll(to_sync)) {
    for (const auto& [issuer, files] : written) {
      std::vector<std::string> own = files;
      own.push_back(FolderPath(chains_.at(issuer).folder));
      // An issuer whose own files fail to sync loses all its notes; the next run finds and notes
      // the files itself.
      if (!fs_.SyncAll(own)) notes.erase(issuer);
    }
  }
  // 4. Not synced: a note lost with a power cut is made again by the next
  // run from the request files present.
  for (const auto& [issuer, lines] : notes) {
    Chain& chain = chains_.at(issuer);
    // A failure is only reported here; no later step of this run uses the chain again.
    if (!AppendToStore(chain, lines, false)) {
      events_.StoreBroken(chain.folder + std::string(kChainStoreFileName), 0,
                          "could not be written");
    }
  }
  // Cleared so that any later call reopens each store from the disk.
  chains_.clear();
}

}  // namespace torvane
