// Posting a request over HTTPS with a client certificate (mutual TLS), for
// the sender of billing records. One file per platform: libcurl with
// OpenSSL on POSIX, WinHTTP on Windows. The server's certificate is always
// verified, TLS 1.2 or later only, no redirect is followed, and there are
// time-outs for the connection and for the answer.
#ifndef TORVANE_PLATFORM_HTTPS_CLIENT_H_
#define TORVANE_PLATFORM_HTTPS_CLIENT_H_

#include <memory>
#include <string>
#include <string_view>

namespace torvane {

struct HttpsSettings {
  std::string url;              // "https://host[:port]/path"
  std::string client_pkcs12;    // the client certificate and its key, PKCS#12 bytes
  std::string client_password;  // opens client_pkcs12
  // Native path of a PEM file of the roots to trust instead of the
  // system's; empty: the system's roots.
  std::string trusted_roots_file;
  int connect_timeout_seconds = 30;
  int answer_timeout_seconds = 120;  // from the request's start to the answer's end
};

enum class HttpsFailure {
  kNone,                       // an HTTP answer came (any status)
  kClientCertificateUnusable,  // the PKCS#12 bytes or their password cannot be used
  kNoConnection,               // name not resolved, connection refused or reset before an answer
  kTimedOut,                   // no connection, or no whole answer, within its time-out
  kServerNotTrusted,           // the server's certificate or name did not verify
  kHandshakeRefused,           // the server refused the TLS handshake (our certificate, most often)
  kBroken,                     // anything else: a cut or malformed answer
};

struct HttpsAnswer {
  HttpsFailure failure = HttpsFailure::kNone;
  int http_status = 0;       // when failure is kNone
  std::string content_type;  // the answer's Content-Type, when failure is kNone
  std::string body;          // the answer's body, when failure is kNone
  std::string detail;        // a few words on a failure, for the report
};

// One client keeps its connection open between posts (keep-alive) and
// opens a new one when the server closed it. One thread at a time.
//
// A post on a kept connection that ends without a byte of answer is sent
// once more on a new connection, inside the same Post (libcurl's rule, and
// WinHTTP's, for a connection the server closed while it was idle): the
// server may so receive the same body twice. The agency answers the second
// with 3000 (RegistroDuplicado) for the records it recorded from the first.
// When the second loses its answer too, the failure is kNoConnection.
class HttpsClient {
 public:
  virtual ~HttpsClient() = default;
  virtual HttpsAnswer Post(std::string_view content_type, std::string_view body) = 0;
};

struct OpenedHttpsClient {
  std::unique_ptr<HttpsClient> client;  // null when the settings cannot be used
  HttpsFailure failure = HttpsFailure::kNone;
  std::string detail;
};

OpenedHttpsClient OpenHttpsClient(const HttpsSettings& settings);

}  // namespace torvane

#endif  // TORVANE_PLATFORM_HTTPS_CLIENT_H_
