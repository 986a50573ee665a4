/*
 * Tests of BillingRecords, run against an in-memory file system and a fake clock, checking what it
 * writes into the issuer's chain store and numbered request files and which events it reports. The
 * fixture's Run builds one BillingRecords per run, calls Prepare on each receipt, then Record or
 * Withheld by verdict, and calls Finish last. EventLog turns each callback into one text line, so
 * a test compares the whole sequence in order. Many tests damage the store or request files
 * between runs, then check that the next run either carries the chain on or reports it broken and
 * leaves its bytes as they were. Annulment tests go through the same chain and also check
 * fingerprints, refusals and schema validity.
 */
#include "verifactu/billing_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/memory_file_system.h"
#include "tests/test_support.h"

namespace torvane {
namespace {

// kRoot is the root handed to BillingRecords; kStore is where the tests expect the issuer's store,
// in a folder named by the owner tax number without its first two characters.
constexpr char kRoot[] = "C:\\KAV\\";
constexpr char kStore[] = "C:\\KAV\\VERIFACTU\\B12345674\\CADENA.TXT";

// Each callback adds one line to lines, in call order; the unnamed arguments are left out, so
// expectations compare only file names, invoice numbers, counts and reasons.
class EventLog : public RecordEvents {
 public:
  // records is how many records the request file holds, e.g. 3 for R00000001-00000003.XML.
  void RequestWritten(std::string_view file_name, std::string_view, long long records) override {
    lines.push_back("request " + std::string(file_name) + " " + std::to_string(records));
  }
  void RecordConflict(std::string_view, std::string_view, std::string_view number,
                      std::string_view) override {
    lines.push_back("conflict " + std::string(number));
  }
  void NumberRecorded(std::string_view, std::string_view, std::string_view number,
                      std::string_view issue_date, std::string_view recorded_date) override {
    lines.push_back("number used " + std::string(number) + " " + std::string(issue_date) + " " +
                    std::string(recorded_date));
  }
  void NotIssued(std::string_view, std::string_view, std::string_view number,
                 std::string_view reason) override {
    lines.push_back("not issued " + std::string(number) + ": " + std::string(reason));
  }
  void NotRecorded(std::string_view, std::string_view, std::string_view number,
                   std::string_view reason) override {
    lines.push_back("not recorded " + std::string(number) + ": " + std::string(reason));
  }
  void RequestNotWritten(std::string_view file_name, std::string_view) override {
    lines.push_back("request not written " + std::string(file_name));
  }
  // bytes is the length of the cut tail: the torn test appends "A\t2\tB1234", which is 9 bytes,
  // and expects "torn 9".
  void StoreTorn(std::string_view, long long bytes) override {
    lines.push_back("torn " + std::to_string(bytes));
  }
  void StoreBroken(std::string_view file, long long line, std::string_view reason) override {
    lines.push_back("broken " + std::string(file) + " " + std::to_string(line) + ": " +
                    std::string(reason));
  }
  std::vector<std::string> lines;
};

// number 1 gives invoice number "10000001". With the default cents of 100000, the single
// VAT-bearing concept gives a VatAmount of 21000, which is the 1210.00 total seen in the QR
// address (1000.00 + 210.00).
Receipt ReceiptNumbered(int number, double cents = 100000,
                        CalendarDate date = CalendarDate{2027, 1, 1}) {
  Receipt receipt;
  receipt.owner_tax_number = "ESB12345674";
  receipt.owner_name = "LLOGUERS DEL NORD, S.L.";
  receipt.tenant_tax_number = "ES11111111H";
  receipt.tenant_name = "SOLER*ANNA";
  receipt.issue_date = date;
  receipt.figures.InvoiceNumber = std::to_string(10000000 + number);
  receipt.figures.ConceptAmounts[0] = cents;
  receipt.figures.ConceptBearsVat[0] = true;
  receipt.figures.ConceptTotal = cents;
  receipt.figures.VatName = "IVA";
  receipt.figures.VatBase = cents;
  receipt.figures.VatRate = 21;
  // A double product; 100000 * 0.21 is 21000, and the tests use only round amounts.
  receipt.figures.VatAmount = cents * 0.21;
  return receipt;
}

// Each test starts from a memory disk holding only C:\KAV, with settings in records mode.
class BillingRecordsTest : public ::testing::Test {
 protected:
  BillingRecordsTest() {
    settings_.mode = VerifactuMode::kRecords;
    (void)fs_.CreateFolder("C:");
    (void)fs_.CreateFolder("C:\\KAV");
  }

  // One run that invoices the receipts numbered first to last.
  void Run(int first, int last, double cents = 100000) {
    // A new BillingRecords for each Run, so anything carried from one run to the next must come
    // from the file system, as it would for separate program runs.
    BillingRecords records(fs_, clock_, kRoot, settings_, firm_, events_);
    for (int number = first; number <= last; ++number) {
      BillingRecord record;
      std::string address;
      const std::string invoice = "invoice" + std::to_string(number);
      // Prepare fills record and address and gives the verdict. The switch has no default, so a
      // new Verdict value would not be handled silently.
      switch (records.Prepare(ReceiptNumbered(number, cents, date_), &record, &address)) {
        case BillingRecords::Verdict::kNotKept:
          // FAIL returns from Run, so there is no fall-through into kRecord and Finish is not
          // reached.
          FAIL() << "not kept";
        case BillingRecords::Verdict::kRecord:
          records.Record(record, invoice);
          break;
        case BillingRecords::Verdict::kWithhold:
          records.Withheld(record, invoice);
          break;
      }
    }
    // Called once, after every invoice has its outcome; the store lines and request files the
    // tests inspect are there only after it.
    records.Finish();
  }

  // Removes the issuer's folder and all it holds.
  void RemoveRecords() {
    // Every entry is removed before the folder, because RemoveFolder's result is ignored and the
    // folder may not exist on first use.
    const std::string folder = "C:\\KAV\\VERIFACTU\\B12345674";
    for (const DirectoryEntry& entry : fs_.Find(folder + "\\*.*")) {
      ASSERT_TRUE(fs_.RemoveFile(folder + "\\" + entry.name));
    }
    (void)fs_.RemoveFolder(folder);
  }

  // A missing store reads as an empty string and so counts 0 records.
  long long StoredRecords() {
    const std::string store = fs_.GetFile(kStore).value_or("");
    return ReadChain(store, false).records.size();
  }

  MemoryFileSystem fs_;
  testing::FakeClock clock_;
  VerifactuSettings settings_;
  FirmIdentity firm_;
  EventLog events_;
  CalendarDate date_{2027, 1, 1};  // the run's date
};

// Records 1 to 3 go into one request file and record 4 into a second. A rerun of 1 to 4 finds each
// invoice already in the chain with the same content, so it reports nothing and stores nothing.
TEST_F(BillingRecordsTest, RunsChainOnAndRerunsAddNothing) {
  Run(1, 3);
  Run(4, 4);
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000001-00000003.XML 3",
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000004-00000004.XML 1"}));
  const ChainReading reading = ReadChain(fs_.GetFile(kStore).value_or(""), true);
  ASSERT_EQ(reading.records.size(), 4u);
  EXPECT_EQ(reading.broken_line, 0);
  // The chain links each record to the one before it by fingerprint.
  EXPECT_EQ(reading.records[3].previous_fingerprint, reading.records[2].fingerprint);
  const std::string request =
      fs_.GetFile("C:\\KAV\\VERIFACTU\\B12345674\\R00000004-00000004.XML").value_or("");
  // The request file carries the record's XML exactly as the store keeps it.
  EXPECT_NE(request.find(reading.records[3].xml), std::string::npos);

  events_.lines.clear();
  Run(1, 4);
  EXPECT_TRUE(events_.lines.empty());
  EXPECT_EQ(StoredRecords(), 4);
}

// Invoice 2 comes back with 1200.00 instead of 1000.00: it gets a conflict and no record, while
// the new invoice 3 is recorded, leaving 3 in the store.
TEST_F(BillingRecordsTest, ChangedContentIsAConflictAndGetsNoRecord) {
  Run(1, 2);
  events_.lines.clear();
  Run(2, 3, 120000);
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "conflict 10000002",
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000003-00000003.XML 1"}));
  EXPECT_EQ(StoredRecords(), 3);
}

// An invoice whose record could not be valid, or whose number the chain
// holds under another date, is withheld: no record, and Prepare says so
// before the file is written.
TEST_F(BillingRecordsTest, InvoicesThatCannotHaveAValidRecordAreWithheld) {
  // Puts 10000001, issued 01-01-2027, in the chain for the last case to collide with.
  Run(1, 1);
  struct Case {
    const char* name;
    CalendarDate run_date;
    int clock_year;
    int number;
    const char* line;
  };
  // 30 February and month 13 are no dates; the third case moves only the clock's year; the fourth
  // reissues invoice 1 on 01-02-2027. The expected line gives the new issue date first, then the
  // date recorded, both as DD-MM-YYYY.
  const Case cases[] = {
      {"a run date that is no date",
       {2027, 2, 30},
       2027,
       2,
       "not issued 10000002: issue date is not a date"},
      {"a month 13", {2027, 13, 1}, 2027, 2, "not issued 10000002: issue date is not a date"},
      {"the clock at year 10000",
       {2027, 1, 1},
       10000,
       2,
       "not issued 10000002: clock outside the years 1 to 9999"},
      {"a number recorded under another date",
       {2027, 2, 1},
       2027,
       1,
       "number used 10000001 01-02-2027 01-01-2027"},
  };
  const std::string before = fs_.GetFile(kStore).value_or("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    date_ = c.run_date;
    clock_.now.date.year = c.clock_year;
    events_.lines.clear();
    Run(c.number, c.number);
    EXPECT_EQ(events_.lines, std::vector<std::string>{c.line});
    // An optional is compared, so the store must still exist with the same bytes after every
    // refused case.
    EXPECT_EQ(fs_.GetFile(kStore), before);
  }
}

// The files are written behind the walk: several invoices are prepared
// before the first one's outcome is told, and each is judged against those
// prepared before it, recorded or not yet.
TEST_F(BillingRecordsTest, InvoicesPreparedBeforeTheirOutcomesAreJudgedAgainstEachOther) {
  // One BillingRecords for all four Prepare calls, so each Prepare is judged against those made
  // before it, before any outcome is told.
  BillingRecords records(fs_, clock_, kRoot, settings_, firm_, events_);
  struct Prepared {
    BillingRecord record;
    BillingRecords::Verdict verdict;
  };
  std::vector<Prepared> prepared;
  const auto prepare = [&](int number, CalendarDate date) {
    Prepared p;
    std::string address;
    p.verdict = records.Prepare(ReceiptNumbered(number, 100000, date), &p.record, &address);
    prepared.push_back(std::move(p));
  };
  prepare(1, {2027, 1, 1});
  // The duplicate's verdict is not checked: it goes through Record like the first, and the
  // expected count of 2 shows it adds nothing.
  prepare(1, {2027, 1, 1});  // the same invoice again: no second record
  prepare(1, {2027, 2, 1});  // its number under another date: withheld
  prepare(2, {2027, 1, 1});
  // Only the third is expected to be withheld; the loop below sends it to Withheld and the rest to
  // Record.
  EXPECT_EQ(prepared[2].verdict, BillingRecords::Verdict::kWithhold);
  for (const Prepared& p : prepared) {
    if (p.verdict == BillingRecords::Verdict::kWithhold) {
      records.Withheld(p.record, "invoice");
    } else {
      records.Record(p.record, "invoice");
    }
  }
  records.Finish();
  // Only the withheld one reports, and one request file covers positions 1 and 2, for invoices
  // 10000001 and 10000002.
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "number used 10000001 01-02-2027 01-01-2027",
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000001-00000002.XML 2"}));
  EXPECT_EQ(StoredRecords(), 2);
}

TEST_F(BillingRecordsTest, ClockBehindTheChainMakesNoRecord) {
  Run(1, 1);
  // Moves the clock to an hour before the time stamped on record 1, so invoice 2 would sort before
  // the chain's last record.
  clock_.now.hour -= 1;
  events_.lines.clear();
  Run(2, 2);
  ASSERT_EQ(events_.lines.size(), 1u);
  EXPECT_EQ(events_.lines[0], "not recorded 10000002: clock behind the chain's last record");
  EXPECT_EQ(StoredRecords(), 1);
}

TEST_F(BillingRecordsTest, AThousandRecordsARequestFile) {
  // 1001 invoices in one run: the first request file stops at 1000 records and the last one goes
  // into a second file.
  Run(1, 1001);
  // The store's lines on the disk before the request files, and these
  // before the notes: one sync each.
  EXPECT_EQ(fs_.sync_calls, 2);
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000001-00001000.XML 1000",
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00001001-00001001.XML 1"}));
}

// A run that stopped after the store and before its request file: the next
// run that comes to the owner writes the request, and chains on.
TEST_F(BillingRecordsTest, RecordsInNoRequestFileGoIntoTheNext) {
  // Run(1, 2) writes the store, a request file for 1 to 2 and a P note. Cutting the note and
  // removing the file leaves records that no request holds.
  Run(1, 2);
  std::string store = fs_.GetFile(kStore).value_or("");
  // erase(pos) cuts from the start of the last P line to the end of the store.
  store.erase(store.rfind("P\t"));
  fs_.SetFile(kStore, store);
  ASSERT_TRUE(fs_.RemoveFile("C:\\KAV\\VERIFACTU\\B12345674\\R00000001-00000002.XML"));
  events_.lines.clear();
  // Invoice 2 is already in the chain and 3 is new, so one request file covers 1 to 3, holding 3
  // records.
  Run(2, 3);
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000001-00000003.XML 3"}));
}

TEST_F(BillingRecordsTest, TornTailIsCutAndBrokenChainGetsNoRecord) {
  Run(1, 1);
  // A record line with no line end; the next run cuts these 9 bytes and appends record 2 after
  // them.
  fs_.SetFile(kStore, fs_.GetFile(kStore).value_or("") + "A\t2\tB1234");
  events_.lines.clear();
  Run(2, 2);
  ASSERT_EQ(events_.lines.size(), 2u);
  EXPECT_EQ(events_.lines[0], "torn 9");
  EXPECT_EQ(StoredRecords(), 2);
  EXPECT_EQ(ReadChain(fs_.GetFile(kStore).value_or(""), false).torn, false);

  std::string store = fs_.GetFile(kStore).value_or("");
  store[store.find("\t10000001\t") + 2] = '9';
  fs_.SetFile(kStore, store);
  events_.lines.clear();
  Run(3, 3);
  EXPECT_EQ(events_.lines,
            (std::vector<std::string>{std::string("broken ") + kStore + " 1: check does not agree",
                                      "not recorded 10000003: chain store unusable"}));
}

// The trailing backslash lets kFolder + a file name form a path.
constexpr char kFolder[] = "C:\\KAV\\VERIFACTU\\B12345674\\";

// The request files in the issuer's folder hold positions 1 to the store's
// last, each exactly once, and the store notes every one of them.
void ExpectOneChain(MemoryFileSystem& fs) {
  std::vector<RequestSpan> spans;
  // Each R*.XML name must parse as a span, and the number of RegistroFactura elements inside must
  // equal last - first + 1.
  for (const DirectoryEntry& entry : fs.Find(std::string(kFolder) + "R*.XML")) {
    const std::optional<RequestSpan> span = RequestSpanOf(entry.name);
    ASSERT_TRUE(span.has_value()) << entry.name;
    const std::string request = fs.GetFile(kFolder + entry.name).value_or("");
    size_t held = 0;
    // Searching resumes one past each hit, so every opening tag counts once.
    for (size_t at = request.find("<sfLR:RegistroFactura>"); at != std::string::npos;
         at = request.find("<sfLR:RegistroFactura>", at + 1)) {
      ++held;
    }
    EXPECT_EQ(static_cast<long long>(held), span->last - span->first + 1) << entry.name;
    spans.push_back(*span);
  }
  std::sort(spans.begin(), spans.end(),
            [](const RequestSpan& a, const RequestSpan& b) { return a.first < b.first; });
  // Once sorted by first, each span must begin right after the one before it, e.g. 1-3 then 4-5. A
  // gap or an overlap fails, and through ends at the last position, which must equal the store's
  // record count.
  long long through = 0;
  for (const RequestSpan& span : spans) {
    EXPECT_EQ(span.first, through + 1) << span.file_name;
    through = span.last;
  }
  // The folder must also read as whole, with an empty unnoted list.
  const IssuerFolder folder = InspectIssuerFolder(fs, kFolder, "B12345674", false);
  EXPECT_FALSE(folder.broken()) << folder.broken_reason;
  EXPECT_TRUE(folder.unnoted.empty());
  EXPECT_EQ(through, static_cast<long long>(folder.reading.records.size()));
}

// Wherever a run stopped, and whichever run comes next (the same month
// again or the next one), every record ends up in exactly one request file.
TEST_F(BillingRecordsTest, KillPointsLeaveOneChainWhateverRunComesNext) {
  // The request file that the first Run(1, 3) of each pass writes.
  const std::string request = std::string(kFolder) + "R00000001-00000003.XML";
  struct KillPoint {
    const char* name;
    bool note_kept;     // the store's P line
    bool request_kept;  // the request file
    const char* tail;   // a line cut short at the store's end
    bool request_cut;   // a power cut kept a part of the request file's bytes
  };
  // Each row rebuilds one state a stopped run could leave: the P note cut off, the request file
  // removed or cut to its first 100 bytes, or a partial line left at the store's end.
  const KillPoint kill_points[] = {
      {"after the records, before the request file", false, false, "", false},
      {"after the request file, before its note (or the note lost)", false, true, "", false},
      {"a power cut before the request file's bytes were synced", false, true, "", true},
      {"while the next records were appended", true, true, "A\t4\tB1234", false},
      {"after the note", true, true, "", false},
  };
  for (const KillPoint& kill : kill_points) {
    for (const bool next_month : {false, true}) {
      SCOPED_TRACE(std::string(kill.name) + (next_month ? ", next month" : ", same month"));
      // A fresh folder for every combination, so no pass sees another's files.
      RemoveRecords();
      Run(1, 3);
      std::string store = fs_.GetFile(kStore).value_or("");
      // Removes the note the same way as the single-stop test: from the last P line to the end.
      if (!kill.note_kept) store.erase(store.rfind("P\t"));
      fs_.SetFile(kStore, store + kill.tail);
      if (!kill.request_kept) {
        ASSERT_TRUE(fs_.RemoveFile(request));
      }
      if (kill.request_cut) fs_.SetFile(request, fs_.GetFile(request).value_or("").substr(0, 100));
      events_.lines.clear();
      if (next_month) {
        Run(4, 5);
      } else {
        Run(1, 3);
      }
      // rfind with position 0 tests for a prefix: no kill point may leave the folder reported as
      // broken.
      for (const std::string& line : events_.lines) EXPECT_NE(line.rfind("broken", 0), 0u) << line;
      ExpectOneChain(fs_);
      EXPECT_EQ(StoredRecords(), next_month ? 5 : 3);
      // And a run after that finds nothing left to do.
      events_.lines.clear();
      // A third run over the same invoices finds everything in place and reports nothing.
      Run(1, next_month ? 5 : 3);
      EXPECT_TRUE(events_.lines.empty());
    }
  }
}

// A store that may lack records its request files hold, or that another
// name can change, is never cut, repaired or added to: its bytes stay and
// the invoices get no record.
TEST_F(BillingRecordsTest, DamagedStoresAreBrokenAndKept) {
  // apply gets the store's bytes as the first run left them; reason is the expected "line: reason"
  // after the store's path.
  struct Damage {
    const char* name;
    void (*apply)(MemoryFileSystem& fs, const std::string& store);
    const char* reason;
  };
  const Damage damages[] = {
      {"300 bytes cut off, into a record a request holds",
       [](MemoryFileSystem& fs, const std::string& store) {
         // Three hundred bytes from the end reach back into a record line that request 1-3 holds,
         // so the cut cannot be dropped as a plain torn tail.
         fs.SetFile(kStore, store.substr(0, store.size() - 300));
       },
       "0: torn tail may hold a record a request file holds"},
      {"every LF become CR",
       [](MemoryFileSystem& fs, const std::string& store) {
         std::string crs = store;
         // With no line feed left, the expectation is the same torn-tail reason as the cut store.
         std::replace(crs.begin(), crs.end(), '\n', '\r');
         fs.SetFile(kStore, crs);
       },
       "0: torn tail may hold a record a request file holds"},
      {"emptied", [](MemoryFileSystem& fs, const std::string&) { fs.SetFile(kStore, ""); },
       "0: lacks records its request files hold"},
      {"its last record line removed",
       [](MemoryFileSystem& fs, const std::string& store) {
         // last is the start of the last record line (one past its preceding line feed). Joining
         // the text before it to the text after its own line feed removes exactly that line.
         const size_t last = store.rfind("\nA\t") + 1;
         fs.SetFile(kStore, store.substr(0, last) + store.substr(store.find('\n', last) + 1));
       },
       "0: lacks records its request files hold"},
      {"a second name elsewhere (hard link)",
       [](MemoryFileSystem& fs, const std::string&) { fs.SetLinkCount(kStore, 2); },
       "0: a file with more than one name"},
  };
  // Each damage starts from a fresh folder and a store of 3 records in one request file, then
  // invoice 4 is tried.
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    RemoveRecords();
    Run(1, 3);
    damage.apply(fs_, fs_.GetFile(kStore).value_or(""));
    const std::string damaged = fs_.GetFile(kStore).value_or("");
    events_.lines.clear();
    Run(4, 4);
    EXPECT_EQ(events_.lines,
              (std::vector<std::string>{std::string("broken ") + kStore + " " + damage.reason,
                                        "not recorded 10000004: chain store unusable"}));
    // The damaged bytes stay as they are, and no second request file appears.
    EXPECT_EQ(fs_.GetFile(kStore), damaged);
    EXPECT_EQ(fs_.Find(std::string(kFolder) + "R*.XML").size(), 1u);
  }
}

// A disk that cannot put the store's new lines on it: no request file
// holds them, and the next run writes them. A run that adds nothing syncs
// nothing.
TEST_F(BillingRecordsTest, RecordsNotOnTheDiskGoIntoNoRequestFile) {
  // Every sync fails, so the store's new lines are not known to be on the disk and no request file
  // may name them.
  fs_.sync_fails = true;
  Run(1, 2);
  EXPECT_EQ(events_.lines, (std::vector<std::string>{std::string("broken ") + kStore +
                                                     " 0: could not be put on the disk"}));
  EXPECT_TRUE(fs_.Find(std::string(kFolder) + "R*.XML").empty());
  fs_.sync_fails = false;
  events_.lines.clear();
  // With syncing back, the next run puts the two unsynced records and invoice 3 into one request
  // file of 3.
  Run(3, 3);
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000001-00000003.XML 3"}));
  ExpectOneChain(fs_);
  // A rerun that adds no record must not call sync at all.
  const int syncs = fs_.sync_calls;
  Run(1, 3);
  EXPECT_EQ(fs_.sync_calls, syncs);
}

// Two request files that would hold a record twice are a broken folder.
TEST_F(BillingRecordsTest, OverlappingRequestFilesAreBroken) {
  Run(1, 3);
  // An empty file whose name claims positions 2 to 4 overlaps the real file for 1 to 3.
  fs_.SetFile(std::string(kFolder) + "R00000002-00000004.XML", "");
  Run(4, 4);
  EXPECT_EQ(events_.lines.back(), "not recorded 10000004: chain store unusable");
  // The broken event is the one just before the last; back() is the refusal for invoice 4.
  EXPECT_EQ(events_.lines[events_.lines.size() - 2],
            std::string("broken ") + kFolder + "R00000002-00000004.XML 0: request files overlap");
}

TEST_F(BillingRecordsTest, LinkInPlaceOfTheIssuerFolderIsRefused) {
  ASSERT_TRUE(fs_.CreateFolder("C:\\KAV\\VERIFACTU"));
  // Something that is not a plain folder stands at the issuer folder's path; the expected event
  // names it with a trailing backslash.
  fs_.SetLink("C:\\KAV\\VERIFACTU\\B12345674");
  Run(1, 1);
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "broken C:\\KAV\\VERIFACTU\\B12345674\\ 0: not a plain folder",
                               "not recorded 10000001: chain store unusable"}));
}

TEST_F(BillingRecordsTest, StoreThatIsNoFileIsNotRead) {
  ASSERT_TRUE(fs_.CreateFolder("C:\\KAV\\VERIFACTU"));
  ASSERT_TRUE(fs_.CreateFolder("C:\\KAV\\VERIFACTU\\B12345674"));
  // A store marked as a device is reported as unreadable and is not read.
  fs_.SetFile(kStore, "", kAttributeDevice);
  Run(1, 1);
  EXPECT_EQ(events_.lines,
            (std::vector<std::string>{std::string("broken ") + kStore + " 0: cannot be read",
                                      "not recorded 10000001: chain store unusable"}));
}

// A damaged store of a size no run could hold (a sparse file, say) is
// refused without reading it.
TEST(ChainStoreFileTest, HugeStoreIsRefusedUnread) {
  // A real temporary directory and the default file system, because the file is resized on disk.
  testing::ScopedTempDir dir;
  const std::string path = dir.path() + "CADENA.TXT";
  // The temporary stream writes one 'A' and closes at the end of the statement, before the resize.
  std::ofstream(path).put('A');
  // One byte over kLargestChainStore; resize_file extends the file without writing its new bytes.
  std::filesystem::resize_file(path, static_cast<uintmax_t>(kLargestChainStore) + 1);
  std::string why;
  EXPECT_FALSE(ReadChainStoreFile(FileSystem::Default(), path, &why).has_value());
  EXPECT_EQ(why, "too large to read");
  std::filesystem::resize_file(path, 1);
  // Shrunk back to 1 byte, the same file reads as "A", so only the size caused the refusal.
  EXPECT_EQ(ReadChainStoreFile(FileSystem::Default(), path, &why), std::string("A"));
}

TEST_F(BillingRecordsTest, IndividualsOnlyWhenNamed) {
  BillingRecords records(fs_, clock_, kRoot, settings_, firm_, events_);
  Receipt receipt = ReceiptNumbered(1);
  // An owner tax number the tests treat as an individual's: Prepare does not keep it until
  // settings name it.
  receipt.owner_tax_number = "ES12345678Z";
  BillingRecord record;
  std::string address;
  EXPECT_EQ(records.Prepare(receipt, &record, &address), BillingRecords::Verdict::kNotKept);
  // The same records object gives a different verdict after this insert, so BillingRecords reads
  // settings_ when Prepare runs. The name is stored without the two-letter prefix.
  settings_.individuals.insert("12345678Z");
  EXPECT_EQ(records.Prepare(receipt, &record, &address), BillingRecords::Verdict::kRecord);
  // The address carries the owner number without its prefix, the invoice number, the date as
  // DD-MM-YYYY and the total with VAT, 1210.00.
  EXPECT_EQ(address,
            "https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=12345678Z&numserie=10000001"
            "&fecha=01-01-2027&importe=1210.00");
}

// Annulments: made through the same chain as the run's records.
class AnnulmentTest : public BillingRecordsTest {
 protected:
  // Like Run: one BillingRecords per annulment, with Finish called before the outcome is returned.
  BillingRecords::AnnulOutcome Annul(const std::string& issuer, const std::string& number,
                                     const std::string& date, std::string* why) {
    BillingRecords records(fs_, clock_, kRoot, settings_, firm_, events_);
    const BillingRecords::AnnulOutcome outcome = records.Annul(issuer, number, date, why);
    records.Finish();
    return outcome;
  }
  ChainReading Chain() { return ReadChain(fs_.GetFile(kStore).value_or(""), true); }
};

TEST_F(AnnulmentTest, ChainsOntoTheLastRecordAndGoesIntoItsOwnRequest) {
  Run(1, 2);
  // A minute later than the records, so the annulment's time stamp differs from theirs.
  clock_.now.minute = 41;
  events_.lines.clear();
  std::string why;
  ASSERT_EQ(Annul("B12345674", "10000001", "01-01-2027", &why),
            BillingRecords::AnnulOutcome::kAnnulled)
      << why;
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000003-00000003.XML 1"}));
  const ChainReading reading = Chain();
  ASSERT_EQ(reading.broken_line, 0) << reading.broken_reason;
  ASSERT_EQ(reading.records.size(), 3u);
  const StoredRecord& annulment = reading.records[2];
  EXPECT_TRUE(annulment.annulment);
  // Worked by hand: SHA-256 of
  // "IDEmisorFactura=B12345674&NumSerieFactura=10000002&FechaExpedicionFactura=01-01-2027
  //  &TipoFactura=F1&CuotaTotal=210.00&ImporteTotal=1210.00&Huella=<the first's>
  //  &FechaHoraHusoGenRegistro=2009-12-31T11:40:00+01:00" (one line), and then of
  // "IDEmisorFacturaAnulada=B12345674&NumSerieFacturaAnulada=10000001
  //  &FechaExpedicionFacturaAnulada=01-01-2027&Huella=E5ECA574...2C7A
  //  &FechaHoraHusoGenRegistro=2009-12-31T11:41:00+01:00".
  EXPECT_EQ(reading.records[1].fingerprint,
            "E5ECA574B52D6ABE4C33011BE395C9B4A36FE43C71358E89B072E2BAE0752C7A");
  // The annulment's fingerprint depends on record 2's, so a change in either hashed string shows
  // up in both checks.
  EXPECT_EQ(annulment.fingerprint,
            "CA5AAA0151CC27CA3FE3E09FE7388A958FC4CD55592FEE148EEE887F180DE498");
  const std::string request =
      fs_.GetFile("C:\\KAV\\VERIFACTU\\B12345674\\R00000003-00000003.XML").value_or("");
  // The annulment names invoice 10000001 but chains onto 10000002, the last record in the chain.
  EXPECT_NE(request.find("<sfLR:RegistroFactura><sf:RegistroAnulacion><sf:IDVersion>1.0"
                         "</sf:IDVersion><sf:IDFactura><sf:IDEmisorFacturaAnulada>B12345674"
                         "</sf:IDEmisorFacturaAnulada><sf:NumSerieFacturaAnulada>10000001"
                         "</sf:NumSerieFacturaAnulada><sf:FechaExpedicionFacturaAnulada>01-01-2027"
                         "</sf:FechaExpedicionFacturaAnulada></sf:IDFactura><sf:Encadenamiento>"
                         "<sf:RegistroAnterior><sf:IDEmisorFactura>B12345674</sf:IDEmisorFactura>"
                         "<sf:NumSerieFactura>10000002</sf:NumSerieFactura>"),
            std::string::npos)
      << request;
  EXPECT_NE(request.find("<sf:NombreRazon>LLOGUERS DEL NORD, S.L.</sf:NombreRazon>"),
            std::string::npos);
  // The annulment's request repeats the SistemaInformatico element of an ordinary record.
  EXPECT_NE(request.find(std::string(ElementOf(reading.records[1].xml, "sf:SistemaInformatico"))),
            std::string::npos);

  // A rerun of the month leaves the annulled invoice recorded as it was; the
  // next invoice chains onto the annulment.
  events_.lines.clear();
  // Invoices 1 and 2 are in the chain already, with 1 left as recorded; invoice 3 takes position 4
  // after the annulment.
  Run(1, 3);
  EXPECT_EQ(events_.lines, (std::vector<std::string>{
                               "request C:\\KAV\\VERIFACTU\\B12345674\\R00000004-00000004.XML 1"}));
  const ChainReading after = Chain();
  ASSERT_EQ(after.records.size(), 4u);
  EXPECT_EQ(after.records[3].previous_fingerprint, annulment.fingerprint);
}

TEST_F(AnnulmentTest, RefusalsChainNothing) {
  Run(1, 2);
  std::string why;
  ASSERT_EQ(Annul("B12345674", "10000002", "01-01-2027", &why),
            BillingRecords::AnnulOutcome::kAnnulled);
  const std::string store = fs_.GetFile(kStore).value_or("");
  std::string flipped = store;
  // Turns the tab before F1 into 'X', so that line's check no longer agrees.
  flipped[flipped.find("\tF1\t")] = 'X';
  // The cases are a number never recorded, a recorded number with another date, the invoice
  // annulled above, an issuer with no store, and the store made unreadable. Only the last reports
  // an event.
  const struct {
    const char* issuer;
    const char* number;
    const char* date;
    std::string store;
    BillingRecords::AnnulOutcome outcome;
    const char* why;
  } cases[] = {
      {"B12345674", "10000003", "01-01-2027", store, BillingRecords::AnnulOutcome::kNotRecorded,
       "the chain holds no record of this invoice"},
      {"B12345674", "10000001", "01-02-2027", store, BillingRecords::AnnulOutcome::kNotRecorded,
       "the chain holds no record of this invoice"},
      {"B12345674", "10000002", "01-01-2027", store, BillingRecords::AnnulOutcome::kAlreadyAnnulled,
       "the invoice is annulled already"},
      {"A58818501", "10000001", "01-01-2027", store, BillingRecords::AnnulOutcome::kNoChain,
       "no chain store of this issuer"},
      {"B12345674", "10000001", "01-01-2027", flipped, BillingRecords::AnnulOutcome::kNotChained,
       "the chain store cannot take a record"},
  };
  for (const auto& c : cases) {
    fs_.SetFile(kStore, c.store);
    events_.lines.clear();
    why.clear();
    EXPECT_EQ(Annul(c.issuer, c.number, c.date, &why), c.outcome) << c.number << " " << c.date;
    EXPECT_EQ(why, c.why);
    // No refusal changes the store's bytes.
    EXPECT_EQ(fs_.GetFile(kStore).value_or(""), c.store) << c.why;
    const bool broken = c.outcome == BillingRecords::AnnulOutcome::kNotChained;
    EXPECT_EQ(events_.lines.size(), broken ? 1u : 0u) << c.why;
  }
  EXPECT_EQ(events_.lines[0], "broken " + std::string(kStore) + " 1: check does not agree");
  // Twice in one go: the second is refused.
  fs_.SetFile(kStore, store);
  // One object annulling twice before any Finish: the second call still sees the first annulment.
  BillingRecords records(fs_, clock_, kRoot, settings_, firm_, events_);
  EXPECT_EQ(records.Annul("B12345674", "10000001", "01-01-2027", &why),
            BillingRecords::AnnulOutcome::kAnnulled);
  EXPECT_EQ(records.Annul("B12345674", "10000001", "01-01-2027", &why),
            BillingRecords::AnnulOutcome::kAlreadyAnnulled);
}

// The request file of an annulment is valid against the agency's schema
// (SuministroLR.xsd), when TORVANE_SCHEMA_DIR has it and xmllint is there.
TEST_F(AnnulmentTest, RequestIsValidAgainstTheSchema) {
  // TORVANE_SCHEMA_DIR is fixed when the test is compiled; without the schema the test is skipped,
  // not failed.
  const std::string schemas = std::string(TORVANE_SCHEMA_DIR) + "/verifactu";
  if (!std::filesystem::exists(schemas + "/SuministroLR.xsd")) {
    GTEST_SKIP() << "schema check skipped: no SuministroLR.xsd in " << schemas;
  }
  // A non-zero status from the shell means xmllint could not be run.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "schema check skipped: xmllint is not installed";
  }
  // The firm identity gets a tax number and name before any run.
  firm_.fields[kFirmTaxNumber] = "ESA58818501";
  firm_.fields[kFirmRegisteredName] = "ADMINISTRACIONS FINQUES, S.A.";
  Run(1, 2);
  std::string why;
  ASSERT_EQ(Annul("B12345674", "10000001", "01-01-2027", &why),
            BillingRecords::AnnulOutcome::kAnnulled);
  testing::ScopedTempDir temp;
  const std::string request = temp.path() + "request.xml";
  // Binary mode writes the request's bytes unchanged.
  std::ofstream(request, std::ios::binary)
      << fs_.GetFile("C:\\KAV\\VERIFACTU\\B12345674\\R00000003-00000003.XML").value_or("");
  // The catalog lets xmllint find the imported schemas locally, and --nonet stops it fetching any
  // over the network. Messages go to a file that is shown if validation fails.
  const std::string command =
      "XML_CATALOG_FILES='" + schemas + "/catalog.xml' xmllint --nonet --noout --schema '" +
      schemas + "/SuministroLR.xsd' '" + request + "' 2>'" + temp.path() + "messages.txt'";
  EXPECT_EQ(std::system(command.c_str()), 0)
      << testing::ReadNativeFile(temp.path() + "messages.txt");
}

}  // namespace
}  // namespace torvane
