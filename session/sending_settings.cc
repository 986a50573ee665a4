/*
 * Reads how billing records are sent from the installation profile's Verifactu section, each value
 * found by ReadProfileValue and blank-trimmed. The certificate falls back to the Facturae
 * section's key, and the address falls back to AgencyAddress, so Segell is read before Adreca.
 * Relative file names are joined to the root directory, and the sending mode is matched in any
 * letter case.
 */
#include "session/sending_settings.h"

#include <string>
#include <string_view>

#include "base/text_lines.h"
#include "session/profile_file.h"

namespace torvane {
namespace {

constexpr char kInstallationProfile[] = "Pexa.ini";
constexpr char kSection[] = "Verifactu";
constexpr char kFacturaeSection[] = "Facturae";
constexpr std::string_view kServicePath = "/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP";

// "/x", "\x" and "C:..." name a file on their own; anything else is below
// the root directory.
bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  const char drive = path[0];
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  // A drive letter counts only with its colon: "C:x" is absolute, while a lone "C" or "1:" is
  // relative.
  return path.size() >= 2 && letter && path[1] == ':';
}

std::string FileOf(const std::string& root_directory, std::string_view name) {
  // An empty name stays empty so that "none named" survives, rather than turning into the root
  // directory itself.
  if (name.empty()) return "";
  // The join is plain concatenation: root "D:\KAV\" and "certs\a.p12" give "D:\KAV\certs\a.p12".
  return IsAbsolutePath(name) ? std::string(name) : root_directory + std::string(name);
}

}  // namespace

std::string AgencyAddress(VerifactuEnvironment environment, bool seal) {
  std::string_view host;
  if (environment == VerifactuEnvironment::kProduction) {
    host = seal ? "www10.agenciatributaria.gob.es" : "www1.agenciatributaria.gob.es";
  } else {
    host = seal ? "prewww10.aeat.es" : "prewww1.aeat.es";
  }
  return "https://" + std::string(host) + std::string(kServicePath);
}

SendingSettings ReadSendingSettings(FileSystem& fs, const std::string& root_directory,
                                    VerifactuEnvironment environment) {
  const std::string profile = root_directory + kInstallationProfile;
  auto value = [&](const char* section, std::string_view key) {
    return std::string(TrimBlanks(ReadProfileValue(fs, profile, section, key)));
  };
  SendingSettings settings;
  std::string certificate = value(kSection, "Certificat");
  if (certificate.empty()) certificate = value(kFacturaeSection, "Certificat");
  settings.certificate_path = FileOf(root_directory, certificate);
  // Only the exact text "1" turns the seal on; "01" or "yes" leave it off.
  settings.seal = value(kSection, "Segell") == "1";
  settings.address = value(kSection, "Adreca");
  // An Adreca value replaces the chosen agency address whole, path included.
  if (settings.address.empty()) settings.address = AgencyAddress(environment, settings.seal);
  settings.server_roots_path = FileOf(root_directory, value(kSection, "CAServidor"));
  settings.mode_text = value(kSection, "Enviament");
  std::string mode = settings.mode_text;
  // Only ASCII letters are upper-cased, so "automatic" and "Manual" match. mode_text keeps the
  // spelling as read for the refusal message.
  for (char& c : mode) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (mode == "AUTOMATIC") {
    settings.mode = SendingMode::kAutomatic;
  } else if (mode.empty() || mode == "MANUAL") {
    settings.mode = SendingMode::kManual;
  } else {
    // A value that is neither known mode becomes kUnknown.
    settings.mode = SendingMode::kUnknown;
  }
  return settings;
}

}  // namespace torvane
