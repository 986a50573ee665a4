// The billing-record settings of Pexa.ini: whether records are kept, where
// their check address points, and which individuals are in scope.
#include "session/verifactu_settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/memory_file_system.h"

namespace torvane {
namespace {

// Traced cases: no [Verifactu] section gives kOff and kTest. Section and key names match in any
// case, and spaces round the value are dropped. PersonesFisiques splits on commas and spaces,
// stops at the semicolon, uppercases, and drops the ES prefix. Unknown Mode and Entorn values each
// give kUnknown.
TEST(VerifactuSettingsTest, ModeEnvironmentAndIndividualsFromTheProfile) {
  const struct {
    const char* profile;
    VerifactuMode mode;
    VerifactuEnvironment environment;
    std::set<std::string> individuals;
  } cases[] = {
      {"[Iva0]\r\nNom=IVA\r\n", VerifactuMode::kOff, VerifactuEnvironment::kTest, {}},
      {"[Verifactu]\r\nMode=VERIFACTU\r\n",
       VerifactuMode::kRecords,
       VerifactuEnvironment::kTest,
       {}},
      {"[verifactu]\r\nmode = VERIFACTU \r\nEntorn=PRODUCCIO\r\n"
       "PersonesFisiques=12345678z, ES22222222J  X1234567L ; a comment\r\n",
       VerifactuMode::kRecords,
       VerifactuEnvironment::kProduction,
       {"12345678Z", "22222222J", "X1234567L"}},
      {"[Verifactu]\r\nMode=verifactu\r\nEntorn=Produccio\r\n",  // values in any case
       VerifactuMode::kRecords,
       VerifactuEnvironment::kProduction,
       {}},
      {"[Verifactu]\r\nMode=VERIFACTUX\r\nEntorn=REAL\r\n",
       VerifactuMode::kUnknown,
       VerifactuEnvironment::kUnknown,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    // A fresh file system per case; the folder passed ends in a backslash and holds Pexa.ini.
    MemoryFileSystem fs;
    fs.SetFile("C:\\KAV\\Pexa.ini", c.profile);
    const VerifactuSettings settings = ReadVerifactuSettings(fs, "C:\\KAV\\");
    EXPECT_EQ(settings.mode, c.mode);
    EXPECT_EQ(settings.environment, c.environment);
    EXPECT_EQ(settings.individuals, c.individuals);
  }
}

// Spaces are trimmed, letters uppercased and a leading ES removed, while a foreign prefix stays
// and ES1234 is returned whole.
TEST(VerifactuSettingsTest, SpanishTaxNumberDropsTheResidentPrefixOnly) {
  EXPECT_EQ(SpanishTaxNumber(" esb12345674 "), "B12345674");
  EXPECT_EQ(SpanishTaxNumber("B12345674"), "B12345674");
  EXPECT_EQ(SpanishTaxNumber("FR12345678901"), "FR12345678901");
  EXPECT_EQ(SpanishTaxNumber("ES1234"), "ES1234");
}

}  // namespace
}  // namespace torvane
