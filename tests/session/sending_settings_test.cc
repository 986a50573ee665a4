// How the records reach the tax agency: the certificate, the address and
// when kavsend starts, from Pexa.ini.
#include "session/sending_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/memory_file_system.h"

namespace torvane {
namespace {

// The shared tail of each default address; only the host differs by environment and seal.
constexpr char kPath[] = "/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP";

// Traced cases: with only [Facturae], its certificate is joined to the folder as R\Signa.p12. A
// [Verifactu] certificate wins, and an absolute path stays as is. Segell=1 turns host prewww1 into
// prewww10 in test and www1 into www10 in production. Adreca replaces the address whole, and
// CAServidor is joined to the folder. Enviament is read in any case; missing means manual and DEMA
// gives kUnknown.
TEST(SendingSettingsTest, CertificateAddressAndSendingFromTheProfile) {
  const struct {
    const char* profile;
    VerifactuEnvironment environment;
    const char* certificate;
    std::string address;
    const char* roots;
    SendingMode mode;
  } cases[] = {
      {"[Facturae]\r\nCertificat=Signa.p12\r\n", VerifactuEnvironment::kTest, "R\\Signa.p12",
       std::string("https://prewww1.aeat.es") + kPath, "", SendingMode::kManual},
      {"[Facturae]\r\nCertificat=Signa.p12\r\n[Verifactu]\r\nCertificat=C:\\CERT\\Envia.p12\r\n"
       "Segell=1\r\nEnviament=automatic\r\n",
       VerifactuEnvironment::kProduction, "C:\\CERT\\Envia.p12",
       std::string("https://www10.agenciatributaria.gob.es") + kPath, "", SendingMode::kAutomatic},
      {"[Verifactu]\r\nSegell=1\r\n", VerifactuEnvironment::kTest, "",
       std::string("https://prewww10.aeat.es") + kPath, "", SendingMode::kManual},
      {"[Verifactu]\r\nAdreca=https://127.0.0.1:8443/x\r\nCAServidor=Arrels.pem\r\n"
       "Enviament=MANUAL\r\n",
       VerifactuEnvironment::kProduction, "", "https://127.0.0.1:8443/x", "R\\Arrels.pem",
       SendingMode::kManual},
      {"[Verifactu]\r\nEnviament=DEMA\r\n", VerifactuEnvironment::kProduction, "",
       std::string("https://www1.agenciatributaria.gob.es") + kPath, "", SendingMode::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    // A fresh file system per case, with the R folder the settings are read from.
    MemoryFileSystem fs;
    fs.CreateFolder("R");
    fs.SetFile("R\\Pexa.ini", c.profile);
    const SendingSettings settings = ReadSendingSettings(fs, "R\\", c.environment);
    EXPECT_EQ(settings.certificate_path, c.certificate);
    EXPECT_EQ(settings.address, c.address);
    EXPECT_EQ(settings.server_roots_path, c.roots);
    EXPECT_EQ(settings.mode, c.mode);
  }
}

}  // namespace
}  // namespace torvane
