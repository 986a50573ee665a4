// How the installation's billing records reach the tax agency, read from
// root + "Pexa.ini", section "Verifactu" (beside the keys of
// session/verifactu_settings.h):
//
//   Certificat=FILE    the PKCS#12 certificate that sends (relative to the
//                      root, or absolute); absent: [Facturae] Certificat.
//                      Its password comes from KAVCERTPASS.
//   Segell=1           the certificate is a seal certificate, which the
//                      agency takes at other hosts
//   Adreca=URL         the whole address to send to, in place of the one
//                      Entorn and Segell choose (a stand-in, a proxy)
//   CAServidor=FILE    a PEM file of the roots to trust for the server, in
//                      place of the system's (relative to the root, or absolute)
//   Enviament=AUTOMATIC  the run starts kavsend at its end when it wrote
//                      request files; MANUAL or absent: the operator or a
//                      schedule runs it. Any other value stops the run.
#ifndef TORVANE_SESSION_SENDING_SETTINGS_H_
#define TORVANE_SESSION_SENDING_SETTINGS_H_

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "session/verifactu_settings.h"

namespace torvane {

enum class SendingMode { kManual, kAutomatic, kUnknown };

inline constexpr std::string_view kAcceptedSendingModes = "AUTOMATIC, MANUAL, or no Enviament";

struct SendingSettings {
  std::string certificate_path;  // empty: none named
  bool seal = false;
  std::string address;  // the URL requests go to
  std::string server_roots_path;
  SendingMode mode = SendingMode::kManual;
  std::string mode_text;
};

// The agency's address of the environment and kind of certificate.
std::string AgencyAddress(VerifactuEnvironment environment, bool seal);

SendingSettings ReadSendingSettings(FileSystem& fs, const std::string& root_directory,
                                    VerifactuEnvironment environment);

}  // namespace torvane

#endif  // TORVANE_SESSION_SENDING_SETTINGS_H_
