// Reads section "Verifactu" of the installation profile.
#include "session/verifactu_settings.h"

#include <string>
#include <string_view>

#include "base/text_lines.h"
#include "session/profile_file.h"

namespace torvane {
namespace {

constexpr char kInstallationProfile[] = "Pexa.ini";
constexpr char kSection[] = "Verifactu";
constexpr std::string_view kResidentPrefix = "ES";
constexpr size_t kNifLength = 9;

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string SpanishTaxNumber(std::string_view tax_number) {
  std::string number = Trimmed(tax_number);
  for (char& c : number) c = Upper(c);
  // The prefix is cut only when the whole text is eleven characters long: "esb12345674" becomes
  // "ESB12345674" and then "B12345674", while "ES123" stays as it is.
  if (number.size() == kResidentPrefix.size() + kNifLength &&
      std::string_view(number).substr(0, kResidentPrefix.size()) == kResidentPrefix) {
    number.erase(0, kResidentPrefix.size());
  }
  return number;
}

VerifactuSettings ReadVerifactuSettings(FileSystem& fs, const std::string& root_directory) {
  const std::string profile = root_directory + kInstallationProfile;
  auto value = [&](std::string_view key) {
    return Trimmed(ReadProfileValue(fs, profile, kSection, key));
  };
  VerifactuSettings settings;
  // Values, like the profile's keys, are taken in any letter case.
  auto upper = [](std::string text) {
    for (char& c : text) c = Upper(c);
    return text;
  };
  settings.mode_text = value("Mode");
  const std::string mode = upper(settings.mode_text);
  // An absent or empty Mode means no billing records.
  if (mode.empty()) {
    settings.mode = VerifactuMode::kOff;
  } else if (mode == "VERIFACTU") {
    settings.mode = VerifactuMode::kRecords;
  } else {
    settings.mode = VerifactuMode::kUnknown;
  }
  settings.environment_text = value("Entorn");
  const std::string environment = upper(settings.environment_text);
  // An empty Entorn falls to the test environment, like PROVES.
  if (environment.empty() || environment == "PROVES") {
    settings.environment = VerifactuEnvironment::kTest;
  } else if (environment == "PRODUCCIO") {
    settings.environment = VerifactuEnvironment::kProduction;
  } else {
    settings.environment = VerifactuEnvironment::kUnknown;
  }
  const std::string listed = value("PersonesFisiques");
  size_t start = 0;
  // Splits on commas, spaces and tabs. Between adjacent separators the piece is empty and is
  // skipped: "A, B" gives "A", then "", then "B". The set merges a number written with and without
  // "ES".
  while (start < listed.size()) {
    size_t end = listed.find_first_of(", \t", start);
    if (end == std::string::npos) end = listed.size();
    const std::string number =
        SpanishTaxNumber(std::string_view(listed).substr(start, end - start));
    if (!number.empty()) settings.individuals.insert(number);
    // After the last piece, end equals the size, so start passes it and the loop stops.
    start = end + 1;
  }
  settings.producer_name = value("Productor");
  // This value is normalised like the listed numbers, so both compare in the same form.
  settings.producer_tax_number = SpanishTaxNumber(value("ProductorNIF"));
  settings.installation_number = value("Instalacio");
  return settings;
}

}  // namespace torvane
