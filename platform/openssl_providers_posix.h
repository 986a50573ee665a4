// OpenSSL's providers, loaded once a process for every user of OpenSSL on
// POSIX (the signing key, the HTTPS client's certificate).
#ifndef TORVANE_PLATFORM_OPENSSL_PROVIDERS_POSIX_H_
#define TORVANE_PLATFORM_OPENSSL_PROVIDERS_POSIX_H_

namespace torvane {

// Loads "legacy" (the ciphers of older PKCS#12 files) and "default" beside
// it, the first time it is called; true when the legacy provider is there.
bool LoadLegacyProvider();

}  // namespace torvane

#endif  // TORVANE_PLATFORM_OPENSSL_PROVIDERS_POSIX_H_
