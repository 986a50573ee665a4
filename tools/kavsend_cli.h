// The kavsend command line: sends an installation's billing records to the
// tax agency and keeps its answers (verifactu/record_sender.h), or tells
// where each issuer stands.
//
//   kavsend [--no-wait] ROOT
//   kavsend --status ROOT
//   kavsend -h | --help | --version
//
// Settings: ROOT/Pexa.ini, section Verifactu (session/sending_settings.h);
// the certificate's password from KAVCERTPASS. One kavsend at a time per
// installation: it holds ROOT/KAVSEND.LCK (an operating-system lock, let
// go when it ends or dies). The issuer folders are read while it holds the
// run lock TORVANE1.LCK as well, waiting up to kRunLockPatience for a run
// that holds it (not at all with --no-wait or --status), and let go before
// anything is sent.
//
// The report KAVSEND.LOG goes to KAVTMP, else ROOT, made anew; its lines are
// described in tools/kavsend_report.h. `err` gets only what stops it, and,
// on a terminal, its progress. Exit codes: 0 nothing left unsent and nothing
// rejected; 2 something unsent, stopped or rejected, a broken store, another
// kavsend or a run holding the installation, or a command line that makes
// no sense; 3 the settings or the certificate cannot be used.
#ifndef TORVANE_TOOLS_KAVSEND_CLI_H_
#define TORVANE_TOOLS_KAVSEND_CLI_H_

#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/https_client.h"

namespace torvane::kavsend {

constexpr int kExitDone = 0;
constexpr int kExitIncomplete = 2;
constexpr int kExitSettings = 3;

inline constexpr long long kRunLockPatienceSeconds = 10 * 60;

struct Services {
  FileSystem& files;
  Clock& clock;
  Environment& environment;
  std::function<OpenedHttpsClient(const HttpsSettings&)> open_client;
  bool terminal = false;  // `err` is a terminal: progress is shown
};

// `arguments` without the program name.
int RunKavsend(std::span<const std::string> arguments, Services& services, std::ostream& out,
               std::ostream& err);

}  // namespace torvane::kavsend

#endif  // TORVANE_TOOLS_KAVSEND_CLI_H_
