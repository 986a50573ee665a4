#include "driver/run_program.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "driver/fatal_open.h"
#include "driver/invoice_filing.h"
#include "driver/owner_walk.h"
#include "driver/publishing_handoff.h"
#include "driver/run_report.h"
#include "facturae/facturae_invoice.h"
#include "facturae/invoice_signature.h"
#include "platform/random.h"
#include "platform/signing.h"
#include "records/tables.h"
#include "session/facturae_settings.h"
#include "session/language_file.h"
#include "session/run_parameters.h"
#include "session/sending_settings.h"
#include "session/session_environment.h"
#include "session/tax_settings.h"
#include "session/verifactu_settings.h"
#include "verifactu/billing_records.h"

namespace torvane {
namespace {

// The program that sends the billing records, started from KAVEXE with
// Enviament=AUTOMATIC.
constexpr std::string_view kSenderProgramName = "kavsend";

// A PKCS#12 file is a few kilobytes; anything beyond this is no certificate.
constexpr int64_t kLargestCertificateFile = 1 << 20;

struct BufferRoom {
  uint8_t* data;
  int room;
};

template <size_t N>
BufferRoom Room(uint8_t (&buffer)[N]) {
  return BufferRoom{buffer, static_cast<int>(N)};
}

BufferRoom BufferOf(RunBuffers& buffers, int16_t file_number) {
  switch (file_number) {
    case kConceptsTable:
      return Room(buffers.concepts);
    case kRemittancesTable:
      return Room(buffers.remittances);
    case kOwnersTable:
      return Room(buffers.owners);
    case kEstatesTable:
      return Room(buffers.estates);
    case kUnitsTable:
      return Room(buffers.units);
    default:
      return Room(buffers.collections);
  }
}

// Tells the operator one line about a run that did not do all it should.
void TellOperator(std::ostream& operator_log, const std::string& line) {
  operator_log << "TORVANE1: " << line << std::endl;
}

// What the installation's Facturae settings make of the run: the format,
// and the signing key when 3.2.2 invoices are signed. `problem` is set
// (subject and reason) when the run must not start.
struct InvoiceFormat {
  FacturaeVersion version = FacturaeVersion::k30;
  VerifactuSettings verifactu;
  SendingMode sending = SendingMode::kManual;
  std::unique_ptr<SigningKey> signing_key;
  std::string problem_subject;
  std::string problem_reason;
};

// What the run stage is given: the session, the run's parameters, the
// installation's taxes, firm and invoice format.
struct RunInputs {
  const SessionEnvironment& session;
  const RunParameters& run;
  const TaxSettings& taxes;
  const FirmIdentity& firm;
  const InvoiceFormat& format;
};

// The run stage: everything between opening the tables and closing them.
// Returns the exit code.
int RunBatch(Platform& platform, std::ostream& operator_log, const RunInputs& inputs,
             TableRegistry& registry, RunBuffers& buffers, RunReport& report) {
  FileSystem& fs = platform.files;
  const SessionEnvironment& session = inputs.session;
  const RunParameters& run = inputs.run;
  const FirmIdentity& firm = inputs.firm;
  const VerifactuSettings& verifactu = inputs.format.verifactu;
  // The file list stays open, exclusively, for the whole walk. A list that
  // cannot be made stops the run before anything is written.
  const std::string file_list_name = session.TempDirectory + std::string(kFileListName);
  std::unique_ptr<File> file_list = fs.Open(file_list_name, FileAccess::kWrite,
                                            FileSharing::kExclusive, FileCreation::kCreateNew);
  if (file_list == nullptr) {
    report.NotComplete(file_list_name);
    TellOperator(operator_log,
                 DisplayPath(file_list_name) + " could not be created; no invoice was written");
    return kExitIncomplete;
  }

  LanguageTexts texts(fs, session.RootDirectory, session.Language, kProgramName);
  const std::string host = PublishingHost(fs, session.RootDirectory);
  FacturaeInvoiceWriter writer(inputs.format.version, firm, session.Language, host,
                               inputs.format.signing_key.get(), &platform.clock);
  std::optional<BillingRecords> billing_records;
  if (verifactu.mode == VerifactuMode::kRecords) {
    billing_records.emplace(fs, platform.clock, session.RootDirectory, verifactu, firm, report);
  }
  // The files are written by a second thread while the walk goes on; a
  // billing record is chained when its invoice's outcome comes back.
  InvoiceFiling filing(fs, session.RootDirectory, run, writer, file_list.get(),
                       InvoiceWriting::kBehind);
  const RunRecordBuffers record_buffers = buffers.ForRun();
  UnitInvoicing invoicing(registry, record_buffers, run, inputs.taxes, texts, filing, report,
                          billing_records ? &*billing_records : nullptr);
  OwnerAndUnitWalk(registry, record_buffers, run, invoicing, report);
  if (billing_records) billing_records->Finish();

  // Nothing incomplete is handed on: the archiver is prepared only when the
  // list and the report so far are whole.
  bool complete = file_list->Close();
  if (!complete) report.NotComplete(file_list_name);
  complete = complete && report.complete();
  std::string next(kNextStepProgramName);
  if (complete) {
    RandomGenerator random;
    const HandOff hand_off = PublishingHandOff(fs, platform.clock, random, session.RootDirectory,
                                               session.TempDirectory, firm);
    for (const std::string& profile : hand_off.incomplete_profiles) report.NotComplete(profile);
    complete = hand_off.incomplete_profiles.empty();
    next = hand_off.next_program;
  }
  // A program that cannot be started is told in the report, before its end.
  std::string next_path = session.ProgramDirectory + next;
  std::string not_startable = platform.processes.WhyNotStartable(next_path);
  if (!not_startable.empty()) report.NotChained(next_path, not_startable);
  // The sender goes on alone once the chain has been started and has ended,
  // so that this run's lock is let go right after.
  const std::string sender_path = session.ProgramDirectory + std::string(kSenderProgramName);
  bool send = inputs.format.sending == SendingMode::kAutomatic && report.requests_written() > 0;
  if (send) {
    const std::string why = platform.processes.WhyNotStartable(sender_path);
    if (!why.empty()) {
      report.SenderNotStarted(sender_path, why);
      send = false;
    }
  }
  report.End();
  const bool reported = report.complete();
  if (!reported && next != kNextStepProgramName) {
    // The archiver is never handed a run whose report is cut.
    WithdrawHandOff(fs, session.TempDirectory);
    next = kNextStepProgramName;
    next_path = session.ProgramDirectory + next;
    not_startable = platform.processes.WhyNotStartable(next_path);
  }
  const std::string report_name =
      DisplayPath(session.TempDirectory + std::string(kRunReportFileName));
  if (!complete || !reported) {
    TellOperator(operator_log,
                 std::string(complete ? "the run report" : "the file list or a profile") +
                     " could not be written completely; the archiver was not started");
  } else if (report.problems() > 0 && not_startable.empty()) {
    TellOperator(operator_log,
                 "some invoices were not written, listed or recorded; see " + report_name);
  }
  bool started = false;
  if (not_startable.empty()) started = platform.processes.RunAndWait(next_path);
  if (!started) {
    if (not_startable.empty()) not_startable = "it could not be started";
    const std::string unset = session.ProgramDirectory.empty() ? ", KAVEXE is not set" : "";
    TellOperator(operator_log, "the next program " + DisplayPath(next_path) + " was not started (" +
                                   not_startable + unset + "); see " + report_name);
  }
  bool sent = true;
  if (send && !platform.processes.StartDetached(sender_path, {session.RootDirectory})) {
    sent = false;
    TellOperator(operator_log, "the sender " + DisplayPath(sender_path) +
                                   " could not be started; run it to send the billing records");
  }
  return complete && reported && started && sent && report.problems() == 0 ? kExitComplete
                                                                           : kExitIncomplete;
}

// Why the certificate was not loaded, in the operator's words: a file that
// does not open without a password says that none was given.
std::string CertificateProblem(SigningKeyStatus status, const std::string& password) {
  if (status == SigningKeyStatus::kUnreadable && password.empty()) {
    return std::string(kCertificatePasswordVariable) +
           " is not set (the certificate's password), or the file is unreadable";
  }
  return std::string(SigningKeyStatusText(status));
}

InvoiceFormat ChooseInvoiceFormat(Platform& platform, const std::string& root_directory,
                                  const FirmIdentity& firm) {
  InvoiceFormat format;
  const FacturaeSettings settings = ReadFacturaeSettings(platform.files, root_directory);
  format.version = settings.version;
  if (settings.version == FacturaeVersion::kUnknown) {
    format.problem_subject = "Facturae Versio";
    format.problem_reason = "unknown version " + settings.version_text +
                            " (accepted: " + std::string(kAcceptedFacturaeVersions) + ")";
    return format;
  }
  format.verifactu = ReadVerifactuSettings(platform.files, root_directory);
  if (format.verifactu.mode == VerifactuMode::kUnknown) {
    format.problem_subject = "Verifactu Mode";
    format.problem_reason = "unknown mode " + format.verifactu.mode_text +
                            " (accepted: " + std::string(kAcceptedVerifactuModes) + ")";
    return format;
  }
  if (format.verifactu.mode == VerifactuMode::kRecords) {
    if (format.verifactu.environment == VerifactuEnvironment::kUnknown) {
      format.problem_subject = "Verifactu Entorn";
      format.problem_reason = "unknown environment " + format.verifactu.environment_text +
                              " (accepted: " + std::string(kAcceptedVerifactuEnvironments) + ")";
      return format;
    }
    if (settings.version != FacturaeVersion::k322) {
      format.problem_subject = "Verifactu Mode";
      format.problem_reason = "billing records need Facturae Versio 3.2.2";
      return format;
    }
    const SendingSettings sending =
        ReadSendingSettings(platform.files, root_directory, format.verifactu.environment);
    format.sending = sending.mode;
    if (format.sending == SendingMode::kUnknown) {
      format.problem_subject = "Verifactu Enviament";
      format.problem_reason = "unknown sending " + sending.mode_text +
                              " (accepted: " + std::string(kAcceptedSendingModes) + ")";
      return format;
    }
    const std::string problem = BillingSystemProblem(format.verifactu, firm);
    if (!problem.empty()) {
      format.problem_subject = "Verifactu Mode";
      format.problem_reason = problem;
      return format;
    }
  }
  if (settings.version != FacturaeVersion::k322 || settings.certificate_path.empty()) {
    return format;
  }
  format.problem_subject = settings.certificate_path;
  // Opened for shared reading: a certificate that another program holds
  // exclusively is refused, never read half-way.
  const std::optional<std::string> pkcs12 =
      ReadWholeFile(platform.files, settings.certificate_path, kLargestCertificateFile, nullptr,
                    FileSharing::kShareRead);
  if (!pkcs12) {
    format.problem_reason = "certificate file missing or unreadable";
    return format;
  }
  LoadedSigningKey loaded = LoadSigningKey(
      *pkcs12, platform.environment.Get(kCertificatePasswordVariable), platform.clock.UtcSeconds());
  if (loaded.status != SigningKeyStatus::kLoaded) {
    format.problem_reason =
        CertificateProblem(loaded.status, platform.environment.Get(kCertificatePasswordVariable));
    return format;
  }
  format.problem_subject.clear();
  format.signing_key = std::move(loaded.key);
  return format;
}

}  // namespace

std::unique_ptr<File> TakeRunLock(FileSystem& fs, const std::string& root_directory) {
  const std::string name = root_directory + std::string(kRunLockFileName);
  // A link at the lock's name is refused: the lock is never taken elsewhere.
  if (fs.KindOf(name) == PathKind::kLink) return nullptr;
  return fs.Open(name, FileAccess::kWrite, FileSharing::kExclusive, FileCreation::kOpenOrCreate);
}

void OpenRunTables(TableRegistry& registry, RunBuffers& buffers, const std::string& root_directory,
                   const FailedOpenHandler& on_failed_open) {
  for (const TableInfo& table : kRunTables) {
    const std::string path = root_directory + "DADES\\" + std::string(table.name);
    const BufferRoom buffer = BufferOf(buffers, table.file_number);
    const RecordStatus status =
        registry.OpenTable(table.file_number, path, buffer.data, buffer.room);
    if (TableOpenFailed(status)) on_failed_open(path, status);
  }
}

int RunProgram(Platform& platform, std::ostream& operator_log) {
  FileSystem& fs = platform.files;
  platform.console.HideCursor();
  const SessionEnvironment session = EstablishSession(fs, platform.environment);
  if (!session.RootDirectory.empty()) fs.ChangeDirectory(session.RootDirectory);

  // One run per installation: the lock is held until the process ends.
  const std::unique_ptr<File> run_lock = TakeRunLock(fs, session.RootDirectory);
  if (run_lock == nullptr) {
    TellOperator(operator_log,
                 "the run lock " +
                     DisplayPath(session.RootDirectory + std::string(kRunLockFileName)) +
                     " is held by another run or cannot be made; nothing was written");
    return kExitIncomplete;
  }

  // The report tells this run's story from its first step on.
  std::unique_ptr<File> report_file = RunReport::OpenReportFile(fs, session.TempDirectory);
  RunReport report(report_file.get());
  const RunParameters run =
      ReadRunParameters(fs, session.TempDirectory, platform.clock.Today().year);
  report.Begin(run.ReceiptDate, run.BatchReference);
  if (!run.FileRead)
    report.ParametersMissing(session.TempDirectory + std::string(kRunParameterFileName));

  // Invoices the installation's settings cannot make stop the run before
  // anything is opened or written.
  const FirmIdentity firm = ReadFirmIdentity(fs, session.RootDirectory);
  InvoiceFormat format = ChooseInvoiceFormat(platform, session.RootDirectory, firm);
  if (!format.problem_subject.empty()) {
    report.NotStarted(format.problem_subject, format.problem_reason);
    TellOperator(operator_log, DisplayPath(format.problem_subject) + ": " + format.problem_reason +
                                   "; nothing was written");
    if (report_file) (void)report_file->Close();
    return kExitSettings;
  }

  // Facturae 3.2.2 invoices and their billing records carry the run's date
  // as a date: a run date that is none (30/02, a missing parameter file)
  // would make every invoice invalid, so none is written.
  if (format.version == FacturaeVersion::k322 && !IsRealDate(run.ReceiptDate)) {
    const std::string parameters = session.TempDirectory + std::string(kRunParameterFileName);
    const std::string reason = "the run date " + IsoDateText(run.ReceiptDate) + " is not a date";
    report.NotStarted(parameters, reason);
    TellOperator(operator_log, DisplayPath(parameters) + ": " + reason + "; nothing was written");
    if (report_file) (void)report_file->Close();
    return kExitIncomplete;
  }

  RunBuffers buffers;
  // A table that cannot be opened ends the program through the message
  // window; nothing but the tables and the report is open at that point.
  WindowStack windows(platform.console, fs, session.TempDirectory);
  ColourState colour_state;
  TableRegistry registry(platform.record_manager, fs, platform.clock, session.RootDirectory);
  OpenRunTables(registry, buffers, session.RootDirectory,
                [&](const std::string& path, RecordStatus status) {
                  report.Fatal(path, StatusCode(status));
                  if (report_file) (void)report_file->Close();
                  EndRunAfterFailedOpen(windows, colour_state, session.ScreenColours,
                                        FatalOpenMessage(session.Language, path, status),
                                        [&] { (void)registry.CloseAllTables(); });
                });
  TaxSettings taxes = LoadTaxSettings(fs, session.RootDirectory);
  // 3.0 invoices keep their rounding; the formats whose taxes must agree
  // (3.2.2 and the billing records that need it) round halves up.
  taxes.rounding =
      format.version == FacturaeVersion::k322 ? TaxRounding::kHalfUp : TaxRounding::kHalfToEven;

  const RunInputs inputs{session, run, taxes, firm, format};
  int exit_code = RunBatch(platform, operator_log, inputs, registry, buffers, report);
  if (report_file && !report_file->Close()) exit_code = kExitIncomplete;
  (void)registry.CloseAllTables();
  return exit_code;
}

}  // namespace torvane
