// The installation's billing-record settings, read once from root +
// "Pexa.ini", section "Verifactu". Without the section (or with "Mode"
// empty) the run keeps no billing records and nothing changes.
//
//   Mode=VERIFACTU        keep a chained billing record for every invoice of
//                         an owner in scope (any other value stops the run)
// Values are taken in any letter case, as the keys are.
//   Entorn=PROVES         the tax agency's test check address (the default)
//   Entorn=PRODUCCIO      the production check address
//   PersonesFisiques=...  tax numbers of the individuals in scope, separated
//                         by commas or blanks (";" starts a comment), with or without
//                         the "ES" prefix. Companies and other entities are
//                         always in scope; renting is an economic activity
//                         of an individual only in some cases, which the
//                         program cannot tell, so individuals are named.
//   Productor=...         the billing system's producer, name and tax number
//   ProductorNIF=...      (the administering firm when absent)
//   Instalacio=...        the installation's number (the firm's tax number
//                         when absent)
#ifndef TORVANE_SESSION_VERIFACTU_SETTINGS_H_
#define TORVANE_SESSION_VERIFACTU_SETTINGS_H_

#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace torvane {

enum class VerifactuMode {
  kOff,
  kRecords,  // "VERIFACTU"
  kUnknown,  // a "Mode" the program does not know: the run stops
};

enum class VerifactuEnvironment {
  kTest,        // "PROVES" or absent
  kProduction,  // "PRODUCCIO"
  kUnknown,     // the run stops
};

// The values accepted, for the message that refuses another.
inline constexpr std::string_view kAcceptedVerifactuModes = "VERIFACTU, or no Mode";
inline constexpr std::string_view kAcceptedVerifactuEnvironments = "PROVES or PRODUCCIO";

struct VerifactuSettings {
  VerifactuMode mode = VerifactuMode::kOff;
  std::string mode_text;  // as read, blanks trimmed
  VerifactuEnvironment environment = VerifactuEnvironment::kTest;
  std::string environment_text;
  std::set<std::string> individuals;  // nine-character tax numbers, upper case
  std::string producer_name;          // code page 850; empty: the firm's
  std::string producer_tax_number;    // empty: the firm's
  std::string installation_number;    // empty: the firm's tax number
};

VerifactuSettings ReadVerifactuSettings(FileSystem& fs, const std::string& root_directory);

// The tax number without the "ES" prefix of a resident ("ESB12345674" gives
// "B12345674"), blanks trimmed and letters upper-cased.
std::string SpanishTaxNumber(std::string_view tax_number);

}  // namespace torvane

#endif  // TORVANE_SESSION_VERIFACTU_SETTINGS_H_
