// Posting over HTTPS with a client certificate on Windows: WinHTTP, with
// the certificate imported from the PKCS#12 bytes by PFXImportCertStore.
// One WinHTTP session per client, which keeps its connection between posts.
// No proxy is used (the address is the service's, or a stand-in's given in
// full), no redirect is followed, TLS 1.2 or later only.
//
// With a file of roots to trust, WinHTTP is told to accept a server whose
// authority it does not know (its other checks stay: name, dates, usage),
// and the chain is then verified here against those roots alone, with an
// exclusive chain engine, before the body is sent: the request's headers go
// first, the body only to a server that passed.
//
// The private key is imported into the user's key store (the system's TLS
// needs a key it can reach from outside this process) and deleted again
// when the client is let go.
#include <windows.h>

#include <ncrypt.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/https_client.h"

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
// Headers without this flag get it defined here, so the session setup can ask for TLS 1.3 and fall
// back to TLS 1.2 alone when the system refuses the pair.
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

namespace torvane {
namespace {

// The largest answer kept: a thousand answer lines are far below it.
constexpr size_t kLargestAnswerBytes = size_t{64} << 20;

// What a secure failure's flags say about the server's certificate.
constexpr DWORD kServerCertificateFlags =
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE;

// Converts text in `code_page` to UTF-16 in two passes: the first call only measures, the second
// fills a string of exactly that size. A failed measurement yields an empty string, not an error,
// so a caller cannot tell unconvertible input from empty input.
std::wstring Wide(std::string_view text, UINT code_page) {
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) {
    MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        size);
  }
  return wide;
}

// The reverse of Wide, always to UTF-8. It takes an explicit length so that a buffer without a
// terminator, such as a header WinHTTP filled, can be converted. A failed conversion also gives an
// empty string.
std::string Narrow(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr,
                        nullptr);
  }
  return narrow;
}

// Builds the detail text of a failure from the failing step and its code, e.g.
// ErrorText("sending", 42) gives "sending failed (WinHTTP error 42)".
std::string ErrorText(const char* what, DWORD error) {
  return std::string(what) + " failed (WinHTTP error " + std::to_string(error) + ")";
}

// Lets a unique_ptr own an HINTERNET, so session, connection and request handles are closed on
// every early return below.
struct HandleClose {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleClose>;

// The certificate with its private key, from the PKCS#12 bytes; the key's
// container is deleted when it is let go.
class ClientCertificate {
 public:
  ClientCertificate() = default;
  // Not copyable, since the destructor deletes the key container and closes the store; a copy
  // would do both twice.
  ClientCertificate(const ClientCertificate&) = delete;
  ClientCertificate& operator=(const ClientCertificate&) = delete;
  // The imported key is deleted first, then the certificate and the store are released. key_ stays
  // 0 when the provider owns the handle, so only a key handed over to this object is deleted.
  ~ClientCertificate() {
    if (key_ != 0) DeleteKey();
    if (certificate_ != nullptr) CertFreeCertificateContext(certificate_);
    if (store_ != nullptr) CertCloseStore(store_, 0);
  }

  // Accepts only bytes PFXIsPFXBlob recognises and imports them into a new store, with the key
  // placed in the user's key set. It keeps the first certificate whose private key can be acquired
  // without a prompt. It returns false for empty input, a wrong password or a store with no usable
  // key; a store opened before such a failure stays held until the destructor closes it.
  bool Import(std::string_view pkcs12, const std::string& password) {
    // The blob points at the caller's bytes rather than a copy; the const_cast only satisfies the
    // API's non-const pointer type.
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(pkcs12.size()),
                         reinterpret_cast<BYTE*>(const_cast<char*>(pkcs12.data()))};
    if (pkcs12.empty() || !PFXIsPFXBlob(&blob)) return false;
    // The password is widened through the system's ANSI code page, not UTF-8.
    store_ = PFXImportCertStore(&blob, Wide(password, CP_ACP).c_str(), CRYPT_USER_KEYSET);
    if (store_ == nullptr) return false;
    // Each call to CertEnumCertificatesInStore releases the context it was passed, so the loop
    // holds one context at a time. Leaving the loop early therefore means releasing the current
    // one by hand, as done before the return below.
    for (PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(store_, nullptr);
         certificate != nullptr; certificate = CertEnumCertificatesInStore(store_, certificate)) {
      BOOL caller_frees = FALSE;
      // CRYPT_ACQUIRE_SILENT_FLAG makes a key that would need a prompt count as unusable. The
      // NCRYPT flag lets a CNG key come back too; key_spec_ then tells DeleteKey which API owns
      // it.
      if (CryptAcquireCertificatePrivateKey(
              certificate, CRYPT_ACQUIRE_SILENT_FLAG | CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, nullptr,
              &key_, &key_spec_, &caller_frees)) {
        if (!caller_frees) key_ = 0;  // not ours to delete
        // Duplicated so the certificate outlives the enumeration; the enumeration's own reference
        // is released on the next line.
        certificate_ = CertDuplicateCertificateContext(certificate);
        CertFreeCertificateContext(certificate);
        return true;
      }
    }
    return false;
  }

  // The certificate WinHTTP is given for every request; it is null until Import succeeds.
  PCCERT_CONTEXT context() const { return certificate_; }

 private:
  // Removes the key from the user's store, not just the handle. A CNG key is deleted directly. For
  // a CryptoAPI key, the container name, provider name and provider type are read first; the
  // handle is then released, and the container is deleted by reopening it with CRYPT_DELETEKEYSET.
  // If any of the three reads fails, nothing is deleted, but the handle is still released.
  void DeleteKey() {
    if (key_spec_ == CERT_NCRYPT_KEY_SPEC) {
      NCryptDeleteKey(key_, 0);  // frees the handle too
      return;
    }
    char container[MAX_PATH];
    char provider_name[MAX_PATH];
    DWORD provider_type = 0;
    DWORD size = sizeof container;
    bool named =
        CryptGetProvParam(key_, PP_CONTAINER, reinterpret_cast<BYTE*>(container), &size, 0);
    size = sizeof provider_name;
    named =
        named && CryptGetProvParam(key_, PP_NAME, reinterpret_cast<BYTE*>(provider_name), &size, 0);
    size = sizeof provider_type;
    named = named &&
            CryptGetProvParam(key_, PP_PROVTYPE, reinterpret_cast<BYTE*>(&provider_type), &size, 0);
    CryptReleaseContext(key_, 0);
    // With CRYPT_DELETEKEYSET no usable handle comes back, so `deleted` is not released
    // afterwards.
    HCRYPTPROV deleted = 0;
    if (named) {
      CryptAcquireContextA(&deleted, container, provider_name, provider_type, CRYPT_DELETEKEYSET);
    }
  }

  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT certificate_ = nullptr;
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key_ = 0;
  DWORD key_spec_ = 0;
};

// The roots of a PEM file, and a chain engine that trusts those alone.
class TrustedRoots {
 public:
  TrustedRoots() = default;
  // Not copyable: the destructor frees the chain engine and the store it was built on.
  TrustedRoots(const TrustedRoots&) = delete;
  TrustedRoots& operator=(const TrustedRoots&) = delete;
  // The engine is freed before the store of roots it was configured with.
  ~TrustedRoots() {
    if (engine_ != nullptr) CertFreeCertificateChainEngine(engine_);
    if (roots_ != nullptr) CertCloseStore(roots_, 0);
  }

  // Reads the whole file, then decodes each BEGIN/END CERTIFICATE block into an in-memory store. A
  // block that fails to decode or to be added is skipped, and a BEGIN with no END after it ends
  // the scan. Load fails when the file does not open or when no certificate was added, so an empty
  // or unreadable file is never taken as an empty set of roots.
  bool Load(const std::string& pem_file) {
    std::ifstream in(pem_file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Copying through the buffer leaves the file stream's own state alone, so this check catches a
    // file that did not open.
    if (!in) return false;
    roots_ = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (roots_ == nullptr) return false;
    const std::string pem = text.str();
    const std::string_view end_line = "-----END CERTIFICATE-----";
    int count = 0;
    for (size_t start = pem.find("-----BEGIN CERTIFICATE-----"); start != std::string::npos;
         start = pem.find("-----BEGIN CERTIFICATE-----", start + 1)) {
      const size_t end = pem.find(end_line, start);
      if (end == std::string::npos) break;
      // The block runs from BEGIN through the end of the END marker, the framed form
      // CRYPT_STRING_BASE64HEADER decodes.
      const std::string block = pem.substr(start, end + end_line.size() - start);
      // The first call, with no buffer, only measures the DER size; the second decodes into a
      // buffer of exactly that size.
      DWORD size = 0;
      if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        continue;
      }
      std::string der(size, '\0');
      // With CERT_STORE_ADD_ALWAYS, a certificate listed twice is added twice, and both copies
      // count.
      if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                               CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                               &size, nullptr, nullptr) &&
          CertAddEncodedCertificateToStore(roots_, X509_ASN_ENCODING,
                                           reinterpret_cast<const BYTE*>(der.data()), size,
                                           CERT_STORE_ADD_ALWAYS, nullptr)) {
        ++count;
      }
    }
    if (count == 0) return false;
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof config;
    // hExclusiveRoot makes the engine treat only this store's certificates as roots, leaving the
    // system's root store out.
    config.hExclusiveRoot = roots_;
    if (CertCreateCertificateChainEngine(&config, &engine_)) return true;
    // Systems before Windows 8 (and Wine) know the structure without its
    // last field, dwExclusiveFlags.
    config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
    return CertCreateCertificateChainEngine(&config, &engine_);
  }

  // Whether the server's certificate chains to one of the roots, for TLS
  // server use under `host`.
  bool Trusts(PCCERT_CONTEXT server, const std::wstring& host) const {
    // Builds the chain with the exclusive engine and requires the server-auth usage. The server
    // certificate's own store is passed so the intermediates the server sent can be used. The SSL
    // policy check then adds the host name match. Trust needs both the policy call to succeed and
    // dwError to be 0, because a failing chain is reported in status, not in the call's return
    // value.
    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(engine_, server, nullptr, server->hCertStore, &parameters, 0,
                                 nullptr, &chain)) {
      return false;
    }
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    const bool trusted =
        CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
        status.dwError == 0;
    CertFreeCertificateChain(chain);
    return trusted;
  }

 private:
  HCERTSTORE roots_ = nullptr;
  HCERTCHAINENGINE engine_ = nullptr;
};

// Keeps the flags of the last secure failure of a request.
void CALLBACK OnSecureFailure(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                              DWORD length) {
  // WinHTTP passes the request's context value here, which is the address of Post's local
  // secure_flags. For a secure failure, `information` points to a DWORD of
  // WINHTTP_CALLBACK_STATUS_FLAG_* bits. A later failure on the same request overwrites an earlier
  // one. Other statuses and a missing context are ignored.
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 && information != nullptr &&
      length >= sizeof(DWORD)) {
    *reinterpret_cast<DWORD*>(context) = *static_cast<DWORD*>(information);
  }
}

// WinHTTP's error on a post, as our failure.
HttpsFailure FailureOf(DWORD error, DWORD secure_flags) {
  // Sorts WinHTTP and socket errors into a time-out, no connection, an untrusted server, a refused
  // handshake or an unusable client certificate; any other code is kBroken.
  switch (error) {
    // Wine's WinHTTP passes some socket errors on as they are.
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return HttpsFailure::kTimedOut;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNREFUSED:
    case WSAECONNRESET:
      return HttpsFailure::kNoConnection;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      // A bare ERROR_WINHTTP_SECURE_FAILURE is refined by the callback's flags: with flags 0 it
      // counts as a refused handshake, and with WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA set it
      // counts as an untrusted server. Each specific certificate error is an untrusted server
      // whatever the flags.
      return error == ERROR_WINHTTP_SECURE_FAILURE && (secure_flags & kServerCertificateFlags) == 0
                 ? HttpsFailure::kHandshakeRefused
                 : HttpsFailure::kServerNotTrusted;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return HttpsFailure::kHandshakeRefused;
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return HttpsFailure::kClientCertificateUnusable;
    default:
      return HttpsFailure::kBroken;
  }
}

// An answer that stopped coming after its headers: too late, or cut.
HttpsFailure CutAnswer(DWORD error) {
  // Uses FailureOf only to recognise a time-out; every other error after the headers, a reset
  // connection included, becomes kBroken.
  return FailureOf(error, 0) == HttpsFailure::kTimedOut ? HttpsFailure::kTimedOut
                                                        : HttpsFailure::kBroken;
}

// Built once per successful OpenHttpsClient and owns the session and connection handles for all
// its posts. host_ feeds the name check of the chain policy, and path_ is the target of every
// POST. certificate_ must outlive every request, since each request is given its context. roots_
// is null when no roots file was configured, and then WinHTTP's own checks alone decide trust.
class WinHttpClient final : public HttpsClient {
 public:
  WinHttpClient(Handle session, Handle connection, std::wstring host, std::wstring path,
                std::unique_ptr<ClientCertificate> certificate, std::unique_ptr<TrustedRoots> roots)
      : session_(std::move(session)),
        connection_(std::move(connection)),
        host_(std::move(host)),
        path_(std::move(path)),
        certificate_(std::move(certificate)),
        roots_(std::move(roots)) {}

  // Each post opens a fresh request on the kept connection and sets the client certificate and the
  // no-redirect policy. With own roots, it also lets WinHTTP accept an unknown authority. It then
  // sends, with at most one retry, and reads the status, the content type and the body. Every
  // failure goes through `fail`, which clears any partly read body, so a failed answer carries no
  // bytes; http_status is set only on success.
  HttpsAnswer Post(std::string_view content_type, std::string_view body) override {
    HttpsAnswer answer;
    const auto fail = [&answer](HttpsFailure failure, std::string detail) {
      answer.failure = failure;
      answer.detail = std::move(detail);
      answer.body.clear();
      return answer;
    };
    // SendOnce passes the body length as a DWORD; this check keeps its casts exact.
    if (body.size() > 0xFFFFFFFFu) return fail(HttpsFailure::kBroken, "request too large");
    Handle request(WinHttpOpenRequest(connection_.get(), L"POST", path_.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      WINHTTP_FLAG_SECURE));
    if (request == nullptr) {
      return fail(HttpsFailure::kBroken, ErrorText("WinHttpOpenRequest", GetLastError()));
    }
    // secure_flags lives on this frame, and the request handle, with its callback, is closed when
    // `request` goes out of scope as Post returns.
    DWORD secure_flags = 0;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&secure_flags);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    // Only secure-failure notifications are asked for.
    WinHttpSetStatusCallback(request.get(), OnSecureFailure, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                             0);
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    // Used only when own roots are set: WinHTTP then accepts an unknown authority, and SendOnce
    // checks the chain against the roots before the body goes out.
    DWORD unknown_ca = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    // A request that cannot take the certificate, the redirect policy or the security flag is
    // never sent.
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_CLIENT_CERT_CONTEXT,
                          const_cast<CERT_CONTEXT*>(certificate_->context()),
                          sizeof(CERT_CONTEXT)) ||
        !WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never) ||
        (roots_ != nullptr && !WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS,
                                                &unknown_ca, sizeof unknown_ca))) {
      return fail(HttpsFailure::kBroken, ErrorText("WinHttpSetOption", GetLastError()));
    }
    // The only added header; the content type arrives as UTF-8 and is widened for WinHTTP.
    const std::wstring headers = L"Content-Type: " + Wide(content_type, CP_UTF8) + L"\r\n";
    // WinHTTP asks for the request once more (ERROR_WINHTTP_RESEND_REQUEST)
    // when the kept connection turned out to be closed.
    bool untrusted = false;
    // Starting from the resend error enters the loop. It runs at most twice, and the second pass
    // happens only when the first asked for a resend. Success or any other error ends it.
    DWORD error = ERROR_WINHTTP_RESEND_REQUEST;
    for (int attempt = 0; attempt < 2 && error == ERROR_WINHTTP_RESEND_REQUEST; ++attempt) {
      error = SendOnce(request.get(), headers, body, &untrusted);
    }
    // Checked before the error, which SendOnce set to ERROR_WINHTTP_SECURE_INVALID_CA in this
    // case, so an untrusted chain gets its own detail instead of a mapped WinHTTP error.
    if (untrusted) {
      return fail(HttpsFailure::kServerNotTrusted,
                  "the server's certificate does not chain to the trusted roots");
    }
    if (error != ERROR_SUCCESS) {
      // secure_flags holds whatever the callback recorded during either attempt, or 0.
      return fail(FailureOf(error, secure_flags), ErrorText("sending", error));
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    // A status line that is missing or not numeric ends the post as kBroken.
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return fail(HttpsFailure::kBroken, "the answer has no status");
    }
    // A content type longer than this buffer makes the query fail, and content_type then stays
    // empty. size is in bytes on both sides of the call, hence the division for Narrow.
    wchar_t type[256];
    size = sizeof type;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX,
                            type, &size, WINHTTP_NO_HEADER_INDEX)) {
      answer.content_type = Narrow(type, size / sizeof(wchar_t));
    }
    // Reads until WinHTTP reports no more data. The body grows by what is announced and shrinks
    // back when a read returns less.
    while (true) {
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(request.get(), &available)) {
        error = GetLastError();
        return fail(CutAnswer(error), ErrorText("receiving", error));
      }
      if (available == 0) break;
      // Checked before growing, so the body never passes 64 MiB: with 63 MiB kept and 2 MiB
      // announced, the answer is refused.
      if (answer.body.size() + available > kLargestAnswerBytes) {
        return fail(HttpsFailure::kBroken, "answer larger than allowed");
      }
      const size_t start = answer.body.size();
      answer.body.resize(start + available);
      DWORD read = 0;
      if (!WinHttpReadData(request.get(), answer.body.data() + start, available, &read)) {
        error = GetLastError();
        return fail(CutAnswer(error), ErrorText("receiving", error));
      }
      answer.body.resize(start + read);
    }
    // Any status code, an error status included, is returned as an answer rather than a failure.
    answer.http_status = static_cast<int>(status);
    return answer;
  }

 private:
  // Sends the request and waits for the answer's headers: ERROR_SUCCESS,
  // or the error. The headers and the handshake go first, and the body only
  // once the server passed (*untrusted when it did not).
  DWORD SendOnce(HINTERNET request, const std::wstring& headers, std::string_view body,
                 bool* untrusted) const {
    // Only the headers go with this call, with the body's full length announced. That way the TLS
    // handshake is done and the server's certificate can be read before any body byte is written.
    if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(body.size()), 0)) {
      return GetLastError();
    }
    if (roots_ != nullptr) {
      PCCERT_CONTEXT server = nullptr;
      DWORD size = sizeof server;
      // WinHTTP hands back its own reference to the certificate context, which is released below
      // whether or not the chain passed.
      const bool trusted =
          WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) &&
          server != nullptr && roots_->Trusts(server, host_);
      if (server != nullptr) CertFreeCertificateContext(server);
      if (!trusted) {
        *untrusted = true;
        // The body has not been written; returning this error also stops Post's retry loop.
        return ERROR_WINHTTP_SECURE_INVALID_CA;
      }
    }
    // Writes in chunks of at most 1 MiB: a 2.5 MiB body goes out as 1 MiB, 1 MiB and 0.5 MiB when
    // each write takes all it is given. A write that takes zero bytes counts as a lost connection,
    // so the loop cannot spin.
    for (size_t sent = 0; sent < body.size();) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(body.size() - sent, 1u << 20));
      if (!WinHttpWriteData(request, body.data() + sent, chunk, &written)) return GetLastError();
      if (written == 0) return ERROR_WINHTTP_CONNECTION_ERROR;
      sent += written;
    }
    // Waits for the answer's headers. A closed kept connection can surface here as
    // ERROR_WINHTTP_RESEND_REQUEST, which Post retries.
    return WinHttpReceiveResponse(request, nullptr) ? ERROR_SUCCESS : GetLastError();
  }

  // Declared before connection_, so destruction closes the connection before the session it was
  // made on.
  Handle session_;
  Handle connection_;
  std::wstring host_;
  std::wstring path_;
  std::unique_ptr<ClientCertificate> certificate_;
  std::unique_ptr<TrustedRoots> roots_;
};

}  // namespace

// Checks the address, imports the client certificate and loads any roots file. It then sets up one
// WinHTTP session with TLS, redirect and time-out options, and a connection to the host. Each
// stage's failure returns at once with its own HttpsFailure; `opened.client` is set only when all
// stages succeed. WinHttpConnect only records the host and port, so nothing reaches the network
// here.
OpenedHttpsClient OpenHttpsClient(const HttpsSettings& settings) {
  OpenedHttpsClient opened;
  const auto fail = [&opened](HttpsFailure failure, std::string detail) {
    opened.failure = failure;
    opened.detail = std::move(detail);
    return std::move(opened);
  };
  const std::wstring url = Wide(settings.url, CP_UTF8);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks WinHttpCrackUrl for pointers into `url` instead of
  // copies, so host and path are copied out below while `url` is still alive.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return fail(HttpsFailure::kBroken, "not an https address: " + settings.url);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  auto certificate = std::make_unique<ClientCertificate>();
  // Imported before any WinHTTP handle exists, so a bad certificate or password fails without
  // opening a session.
  if (!certificate->Import(settings.client_pkcs12, settings.client_password)) {
    return fail(HttpsFailure::kClientCertificateUnusable,
                "the client certificate (PKCS#12) does not open with its password");
  }
  std::unique_ptr<TrustedRoots> roots;
  // An empty setting leaves trust to WinHTTP's own checks. A set file that yields no certificate
  // fails the open rather than falling back to them.
  if (!settings.trusted_roots_file.empty()) {
    roots = std::make_unique<TrustedRoots>();
    if (!roots->Load(settings.trusted_roots_file)) {
      return fail(HttpsFailure::kServerNotTrusted,
                  "no certificate can be read from " + settings.trusted_roots_file);
    }
  }

  // With WINHTTP_ACCESS_TYPE_NO_PROXY, every request goes straight to the host.
  Handle session(WinHttpOpen(L"kavsend", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0));
  if (session == nullptr) {
    return fail(HttpsFailure::kBroken, ErrorText("WinHttpOpen", GetLastError()));
  }
  // TLS 1.3 where the system has it, else 1.2 alone.
  DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  // The comma expression sets protocols to TLS 1.2 alone and retries only when the first call
  // failed; `tls` is false only when both calls fail.
  const bool tls = WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                                    sizeof protocols) ||
                   (protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2,
                    WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                                     sizeof protocols));
  // Seconds become milliseconds. connect_ms serves as both the name-resolution and the connect
  // time-out, and answer_ms as both the send and the receive time-out; e.g. 10 seconds to connect
  // gives 10000 ms for each of the first two.
  const int connect_ms = settings.connect_timeout_seconds * 1000;
  const int answer_ms = settings.answer_timeout_seconds * 1000;
  // The wait for the answer's headers has its own time-out beside those of
  // each send and receive.
  DWORD answer_wait = static_cast<DWORD>(answer_ms);
  // Any setting that fails aborts with the last error; Handle closes the session on that return.
  if (!tls ||
      !WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never) ||
      !WinHttpSetTimeouts(session.get(), connect_ms, connect_ms, answer_ms, answer_ms) ||
      !WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answer_wait,
                        sizeof answer_wait)) {
    return fail(HttpsFailure::kBroken, ErrorText("setting up WinHTTP", GetLastError()));
  }
  // parts.nPort is the port given in the address, or 443 when it gives none.
  Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (connection == nullptr) {
    return fail(HttpsFailure::kBroken, ErrorText("WinHttpConnect", GetLastError()));
  }
  // host is copied because it is const; the session and connection move into the client, which
  // keeps them for every later Post.
  opened.client =
      std::make_unique<WinHttpClient>(std::move(session), std::move(connection), host,
                                      std::move(path), std::move(certificate), std::move(roots));
  return opened;
}

}  // namespace torvane
