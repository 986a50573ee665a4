// What every platform's signing shares.
#include <string_view>

#include "platform/signing.h"

namespace torvane {

// Maps each of the seven statuses to the phrase the report shows; with no default case, the switch
// names every enumerator itself.
std::string_view SigningKeyStatusText(SigningKeyStatus status) {
  switch (status) {
    case SigningKeyStatus::kLoaded:
      return "loaded";
    case SigningKeyStatus::kUnreadable:
      return "unreadable or wrong password";
    case SigningKeyStatus::kUnsupportedEncryption:
      return "the file's encryption (legacy PKCS#12, e.g. RC2) is not supported here";
    case SigningKeyStatus::kNoPrivateKey:
      return "no private RSA key with its certificate";
    case SigningKeyStatus::kWeakKey:
      // The 2048 is written out here, so it must change along with kSmallestRsaKeyBits.
      return "RSA key shorter than 2048 bits";
    case SigningKeyStatus::kNotYetValid:
      return "certificate not yet valid";
    case SigningKeyStatus::kExpired:
      return "certificate expired";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to SigningKeyStatus.
  return "unreadable";
}

}  // namespace torvane
