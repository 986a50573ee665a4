// The kavsend commands.
#include "tools/kavsend_cli.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "session/facturae_settings.h"
#include "session/sending_settings.h"
#include "session/session_environment.h"
#include "session/verifactu_settings.h"
#include "tools/kavsend_report.h"
#include "verifactu/record_sender.h"

namespace torvane::kavsend {
namespace {

constexpr std::string_view kVersion = "kavsend 1.0, the billing-record sender of TORVANE1\n";
constexpr std::string_view kUsage = "usage: kavsend [--no-wait] ROOT | --status ROOT\n";
constexpr std::string_view kHelp =
    "usage: kavsend [--no-wait] ROOT\n"
    "       kavsend --status ROOT\n"
    "       kavsend -h | --help | --version\n"
    "\n"
    "Sends the installation's VERI*FACTU billing records to the tax agency, the\n"
    "request files ROOT/VERIFACTU/<tax number>/R*.XML in chain order, one request\n"
    "at a time per issuer, waiting between two requests of an issuer as the agency\n"
    "says, and keeps every answer in RESPOSTES.TXT beside the chain store. A\n"
    "request answered is never sent again. Ends when nothing is left that may go.\n"
    "\n"
    "  --no-wait  send only what may go at once; leave the rest for the next start\n"
    "  --status   print, per issuer, the records made, accepted, accepted with\n"
    "             errors, rejected (codes and texts) and not sent, and when the\n"
    "             next request may go; sends nothing\n"
    "\n"
    "Settings: ROOT/Pexa.ini, section [Verifactu]: Certificat (else [Facturae]\n"
    "Certificat), Entorn, Segell, Adreca, CAServidor; the certificate's password\n"
    "in KAVCERTPASS. The report goes to KAVSEND.LOG in KAVTMP, else ROOT.\n"
    "Exit codes: 0 nothing left unsent and nothing rejected, 2 something unsent,\n"
    "stopped or rejected, 3 the settings or the certificate cannot be used.\n";

// Kavsend's own lock, one per root and apart from the installation's run lock. Send holds it for
// its whole run, so a second kavsend for the same root stops before it reads settings or writes a
// report. Status never takes it.
constexpr std::string_view kLockFileName = "KAVSEND.LCK";
// The size limit, 1 << 20 = 1,048,576 bytes, that ReadWholeFile is given for the certificate file.
constexpr int64_t kLargestCertificateFile = 1 << 20;
// Time between tries for the run lock. With a patience of 12 seconds, and a clock that advances by
// the sleeps, tries happen at 0, 5, 10 and 15 seconds. After the try at 15 the deadline has
// passed, so null is returned.
constexpr int kRunLockPollMilliseconds = 5000;

// A command line that makes no sense ends with the same code as an unfinished send, after the
// one-line message and the short usage.
int Usage(std::ostream& err, std::string_view message) {
  err << "kavsend: " << message << "\n" << kUsage << "kavsend --help tells more\n";
  return kExitIncomplete;
}

// Prints one "kavsend: " line and hands back the caller's exit code unchanged.
int Stop(std::ostream& err, std::string_view message, int code) {
  err << "kavsend: " << message << "\n";
  return code;
}

// Callers append file names directly, so the folder needs a trailing separator. "D:\KAV" becomes
// "D:\KAV\". A path already ending in \, / or : is left alone, and an empty path stays empty.
std::string WithSeparator(std::string path) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') {
    path.push_back('\\');
  }
  return path;
}

// Holds `name` exclusively (a link at the name is refused); null when
// another holds it or it cannot be made.
std::unique_ptr<File> TakeLock(FileSystem& fs, const std::string& name) {
  // Refusing a link keeps the lock name from pointing elsewhere. Exclusive sharing makes a second
  // open fail while the first File lives, so the lock lasts exactly as long as the returned
  // pointer.
  if (fs.KindOf(name) == PathKind::kLink) return nullptr;
  return fs.Open(name, FileAccess::kWrite, FileSharing::kExclusive, FileCreation::kOpenOrCreate);
}

// The run lock, waited for up to `patience_seconds`.
std::unique_ptr<File> TakeRunLock(Services& services, const std::string& root,
                                  long long patience_seconds) {
  const std::string name = root + std::string(kRunLockFileName);
  // A patience of 0 gives exactly one try, because the deadline is tested only after each attempt.
  const long long give_up = services.clock.UtcSeconds() + patience_seconds;
  while (true) {
    std::unique_ptr<File> lock = TakeLock(services.files, name);
    if (lock != nullptr || services.clock.UtcSeconds() >= give_up) return lock;
    services.clock.SleepMilliseconds(kRunLockPollMilliseconds);
  }
}

// Only the three counted outcomes reduce "not sent". For example, 10 records with 6 accepted, 1
// with errors and 1 rejected gives 2 not sent. Any other outcome in the map also counts as not
// sent.
std::string OutcomeCounts(const IssuerState& issuer) {
  long long accepted = 0, with_errors = 0, rejected = 0;
  for (const auto& [position, outcome] : issuer.summary.outcomes) {
    if (outcome == RecordOutcome::kAccepted) ++accepted;
    if (outcome == RecordOutcome::kAcceptedWithErrors) ++with_errors;
    if (outcome == RecordOutcome::kRejected) ++rejected;
  }
  const long long made = static_cast<long long>(issuer.chain.reading.records.size());
  return std::to_string(made) + " records, " + std::to_string(accepted) + " accepted, " +
         std::to_string(with_errors) + " accepted with errors, " + std::to_string(rejected) +
         " rejected, " + std::to_string(made - accepted - with_errors - rejected) + " not sent";
}

// One issuer's lines of --status.
void PrintStatus(const IssuerState& issuer, long long now, std::ostream& out) {
  // A broken issuer gets this one line and nothing else. A broken_line of 0 means no line is
  // named.
  if (issuer.broken()) {
    out << issuer.issuer << ": broken, nothing is sent: " << DisplayPath(issuer.broken_path);
    if (issuer.broken_line != 0) out << " line " << issuer.broken_line;
    out << ": " << issuer.broken_reason << "\n";
    return;
  }
  out << issuer.issuer << ": " << OutcomeCounts(issuer) << "; next request: ";
  if (issuer.pending.empty()) {
    out << "none\n";
  } else {
    // A next-allowed time at or before now prints as "now"; a later one prints as a timestamp.
    const long long next = issuer.NextAllowed(now);
    out << (next <= now ? std::string("now") : UtcTimestampText(next)) << " ("
        << issuer.pending.size()
        << (issuer.pending.size() == 1 ? " request file" : " request files") << " to send)\n";
  }
  // The deciding line of every record rejected or accepted with errors,
  // and a fault that stopped the issuer's next request.
  std::map<long long, const AnswerLine*> lines;
  // Only a fault answer whose span starts at the first pending request is shown. That is the
  // request that is still waiting; faults on requests answered later are passed over.
  const KeptAnswer* fault = nullptr;
  for (const KeptAnswer& answer : issuer.answers.answers) {
    if (answer.fault) {
      if (!issuer.pending.empty() && answer.span.first == issuer.pending.front().first) {
        fault = &answer;
      }
      continue;
    }
    if (!answer.complete) continue;
    for (const KeptLine& kept : answer.lines) {
      const auto outcome = issuer.summary.outcomes.find(kept.position);
      // A line is kept only when its outcome matches the record's summarized outcome, so answers
      // the summary no longer reflects are ignored. Because the map is keyed by position, a later
      // matching answer replaces an earlier one and the output comes out in position order.
      if (outcome != issuer.summary.outcomes.end() && OutcomeOf(kept.line) == outcome->second) {
        lines[kept.position] = &kept.line;
      }
    }
  }
  for (const auto& [position, line] : lines) {
    const RecordOutcome outcome = issuer.summary.outcomes.at(position);
    // Accepted lines are gathered too but skipped here. Records accepted with errors print as "to
    // correct".
    if (outcome != RecordOutcome::kRejected && outcome != RecordOutcome::kAcceptedWithErrors) {
      continue;
    }
    out << "  " << (outcome == RecordOutcome::kRejected ? "rejected" : "to correct") << ": "
        << (line->operation == "Anulacion" ? "annulment of " : "") << line->invoice_number << " "
        << line->issue_date << " " << line->code << " " << line->text << "\n";
  }
  if (fault != nullptr) {
    out << "  stopped by a SOAP fault at " << fault->received << ": " << fault->fault_code << " "
        << fault->fault_text << " (sent again at the next start)\n";
  }
}

// Status does not wait for the run lock. It does not take KAVSEND.LCK either, so it can run while
// a send is under way.
int Status(Services& services, const std::string& root, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<File> run_lock = TakeRunLock(services, root, 0);
  if (run_lock == nullptr) {
    return Stop(err,
                "a run holds the installation's run lock; nothing was read: ask again "
                "when it has ended",
                kExitIncomplete);
  }
  const std::vector<IssuerState> issuers = ReadIssuers(services.files, root, false);
  if (issuers.empty()) out << DisplayPath(root + std::string(kChainStoreFolder)) << ": no issuer\n";
  const long long now = services.clock.UtcSeconds();
  // Only a broken issuer makes the status incomplete; requests still pending do not change the
  // exit code.
  bool whole = true;
  for (const IssuerState& issuer : issuers) {
    PrintStatus(issuer, now, out);
    whole = whole && !issuer.broken();
  }
  out.flush();
  return whole ? kExitDone : kExitIncomplete;
}

int Send(Services& services, const std::string& root, bool no_wait, std::ostream& err) {
  FileSystem& fs = services.files;
  // This lock is taken first, so a refused second sender leaves no report and reads no settings.
  const std::unique_ptr<File> own_lock = TakeLock(fs, root + std::string(kLockFileName));
  if (own_lock == nullptr) {
    return Stop(err,
                "another kavsend is sending for " + DisplayPath(root) +
                    " (or its lock cannot be made); nothing was sent",
                kExitIncomplete);
  }
  // The settings, and the certificate, before anything else.
  const VerifactuSettings verifactu = ReadVerifactuSettings(fs, root);
  // The settings are checked in order: environment, certificate path, certificate file, then
  // CAServidor. The first failure ends with kExitSettings before any report is opened.
  if (verifactu.environment == VerifactuEnvironment::kUnknown) {
    return Stop(err,
                "Verifactu Entorn: unknown environment " + verifactu.environment_text +
                    " (accepted: " + std::string(kAcceptedVerifactuEnvironments) + ")",
                kExitSettings);
  }
  const SendingSettings sending = ReadSendingSettings(fs, root, verifactu.environment);
  if (sending.certificate_path.empty()) {
    return Stop(err,
                "no certificate to send with: set Certificat in section Verifactu (or "
                "Facturae) of Pexa.ini",
                kExitSettings);
  }
  const std::string certificate = DisplayPath(sending.certificate_path);
  HttpsSettings https;
  https.url = sending.address;
  std::optional<std::string> pkcs12 = ReadWholeFile(
      fs, sending.certificate_path, kLargestCertificateFile, nullptr, FileSharing::kShareRead);
  if (!pkcs12)
    return Stop(err, certificate + ": certificate file missing or unreadable", kExitSettings);
  https.client_pkcs12 = std::move(*pkcs12);
  // An unset password is not caught here. It only shows when open_client fails with
  // kClientCertificateUnusable.
  https.client_password = services.environment.Get(kCertificatePasswordVariable);
  if (!sending.server_roots_path.empty()) {
    // CAServidor must be a regular file; a folder or link at that path is refused.
    if (fs.KindOf(sending.server_roots_path) != PathKind::kFile) {
      return Stop(err, DisplayPath(sending.server_roots_path) + ": CAServidor is no file",
                  kExitSettings);
    }
    https.trusted_roots_file = DisplayPath(sending.server_roots_path);
  }
  // The report.
  std::string temp = services.environment.Get("KAVTMP");
  // An empty KAVTMP means ROOT, which already ends in a separator.
  temp = temp.empty() ? root : WithSeparator(temp);
  const std::string report_name = temp + std::string(kSendReportFileName);
  // The report is opened with kCreateNew and exclusive sharing. The result goes to SendReport
  // whether or not it opened, and messages are also written to err only when services.terminal is
  // set.
  std::unique_ptr<File> report_file =
      fs.Open(report_name, FileAccess::kWrite, FileSharing::kExclusive, FileCreation::kCreateNew);
  SendReport report(std::move(report_file), services.terminal ? &err : nullptr);
  report.Begin(UtcTimestampText(services.clock.UtcSeconds()), sending.address);
  SendResult result;
  // Every return after Begin goes through finish, so the report always gets its end and is closed.
  // A close failure turns success into kExitIncomplete but leaves other codes as they are.
  auto finish = [&](int code) {
    report.End(result);
    if (!report.Close()) {
      err << "kavsend: " << DisplayPath(report_name) << " could not be written completely\n";
      if (code == kExitDone) code = kExitIncomplete;
    }
    return code;
  };
  // The issuer folders, read while no run writes them.
  std::vector<IssuerState> issuers;
  {
    // The run lock lives only in this block and is released once the issuers are read, so runs are
    // held up only while reading. --no-wait gives it a single try.
    const std::unique_ptr<File> run_lock =
        TakeRunLock(services, root, no_wait ? 0 : kRunLockPatienceSeconds);
    if (run_lock == nullptr) {
      report.Stopped(DisplayPath(root + std::string(kRunLockFileName)), "held by a run");
      err << "kavsend: a run holds the installation's run lock; nothing was sent\n";
      return finish(kExitIncomplete);
    }
    issuers = ReadIssuers(fs, root, true);
  }
  // Broken issuers are reported and make the result incomplete, but the other issuers are still
  // sent.
  bool broken = false;
  bool due = false;
  for (const IssuerState& issuer : issuers) {
    if (issuer.broken()) {
      report.Broken(issuer);
      broken = true;
    }
    due = due || !issuer.pending.empty();
  }
  // With nothing pending, no connection is opened at all.
  if (!due) return finish(broken ? kExitIncomplete : kExitDone);
  OpenedHttpsClient opened = services.open_client(https);
  if (opened.client == nullptr) {
    const std::string reason =
        opened.failure == HttpsFailure::kClientCertificateUnusable
            ? "the certificate cannot be used (KAVCERTPASS unset or wrong, or a damaged file)"
            : "the sending settings cannot be used";
    report.Stopped(certificate, reason + (opened.detail.empty() ? "" : ": " + opened.detail));
    err << "kavsend: " << certificate << ": " << reason << "; nothing was sent\n";
    return finish(kExitSettings);
  }
  result = SendRequests(fs, services.clock, *opened.client, issuers, SendOptions{no_wait}, report);
  // Both kinds of stop, a refused certificate and an untrusted server, end with kExitSettings,
  // because the settings must change before a new start can help.
  if (result.stop != SendStop::kNone) {
    const bool certificate_refused = result.stop == SendStop::kCertificate;
    const std::string subject = certificate_refused ? certificate : sending.address;
    const std::string reason =
        certificate_refused ? "the tax agency refused the certificate (" + result.stop_detail +
                                  "); is it valid, qualified, and does it represent "
                                  "the owners?"
                            : "the server could not be trusted (" + result.stop_detail +
                                  "); check Adreca and CAServidor";
    report.Stopped(subject, reason);
    err << "kavsend: " << subject << ": " << reason << "; nothing more was sent\n";
    return finish(kExitSettings);
  }
  // Success needs no broken issuer, no request left unsent and no record rejected.
  const bool clean = !broken && result.requests_unsent == 0 && result.records_rejected == 0;
  return finish(clean ? kExitDone : kExitIncomplete);
}

}  // namespace

// Arguments are scanned in order, and flags may stand anywhere. Help and version answer as soon as
// they are met, though an unknown option met earlier wins. A lone "-" counts as a word.
int RunKavsend(std::span<const std::string> arguments, Services& services, std::ostream& out,
               std::ostream& err) {
  bool no_wait = false, status = false;
  std::vector<std::string> words;
  for (const std::string& argument : arguments) {
    if (argument == "-h" || argument == "--help") {
      out << kHelp;
      return kExitDone;
    }
    if (argument == "--version") {
      out << kVersion;
      return kExitDone;
    }
    if (argument == "--no-wait") {
      no_wait = true;
    } else if (argument == "--status") {
      status = true;
    } else if (argument.starts_with("-") && argument != "-") {
      return Usage(err, "unknown option " + argument);
    } else {
      words.push_back(argument);
    }
  }
  if (words.size() != 1) return Usage(err, "give one ROOT");
  // Both flags may not be given together.
  if (status && no_wait) return Usage(err, "--status sends nothing; --no-wait goes without it");
  const std::string root = WithSeparator(words[0]);
  // The appended separator is dropped so that the folder's own path is checked. Only a missing
  // path is refused here.
  if (services.files.KindOf(root.substr(0, root.size() - 1)) == PathKind::kMissing) {
    return Stop(err, words[0] + ": no such root folder", kExitSettings);
  }
  return status ? Status(services, root, out, err) : Send(services, root, no_wait, err);
}

}  // namespace torvane::kavsend
