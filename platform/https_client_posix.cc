// Posting over HTTPS with a client certificate on POSIX: libcurl built on
// OpenSSL. One easy handle per client, so that libcurl keeps the
// connection open between posts and opens a new one when the server closed
// it. The client's PKCS#12 is opened with OpenSSL first, so that unusable
// bytes or a wrong password are told apart from a handshake the server
// refused; libcurl then takes it from memory. No proxy is used (the
// address is the service's, or a stand-in's given in full).
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/https_client.h"
#include "platform/openssl_providers_posix.h"

namespace torvane {
namespace {

// The largest answer kept: a thousand answer lines are far below it.
constexpr size_t kLargestAnswerBytes = size_t{64} << 20;

// libcurl's global state, set up once before the first client.
bool CurlReady() {
  (void)LoadLegacyProvider();
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// Whether the PKCS#12 bytes open with the password and hold a certificate
// with its private key.
bool Pkcs12Usable(std::string_view pkcs12, const std::string& password) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(pkcs12.data());
  PKCS12* file = d2i_PKCS12(nullptr, &bytes, static_cast<long>(pkcs12.size()));
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* chain = nullptr;
  const bool usable =
      file != nullptr && PKCS12_parse(file, password.c_str(), &key, &certificate, &chain) == 1 &&
      key != nullptr && certificate != nullptr && X509_check_private_key(certificate, key) == 1;
  EVP_PKEY_free(key);
  X509_free(certificate);
  sk_X509_pop_free(chain, X509_free);
  PKCS12_free(file);
  ERR_clear_error();
  return usable;
}

size_t KeepAnswer(char* data, size_t size, size_t count, void* user_data) {
  auto* body = static_cast<std::string*>(user_data);
  const size_t bytes = size * count;
  if (body->size() + bytes > kLargestAnswerBytes) return 0;  // libcurl: CURLE_WRITE_ERROR
  body->append(data, bytes);
  return bytes;
}

// libcurl's error on a post, as our failure.
HttpsFailure FailureOf(CURLcode code, std::string_view message) {
  // A fatal TLS alert from the server, whether during the handshake or,
  // with TLS 1.3, at the first read after it: the server refused us.
  const bool alert = message.find("alert") != std::string_view::npos;
  switch (code) {
    case CURLE_OK:
      return HttpsFailure::kNone;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpsFailure::kTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpsFailure::kServerNotTrusted;
    case CURLE_SSL_CERTPROBLEM:
      return HttpsFailure::kClientCertificateUnusable;
    case CURLE_SSL_CONNECT_ERROR:
      return HttpsFailure::kHandshakeRefused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return alert ? HttpsFailure::kHandshakeRefused : HttpsFailure::kNoConnection;
    default:
      return HttpsFailure::kBroken;
  }
}

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeadersFree {
  void operator()(curl_slist* headers) const { curl_slist_free_all(headers); }
};

class CurlHttpsClient final : public HttpsClient {
 public:
  explicit CurlHttpsClient(CURL* easy) : easy_(easy) {
    curl_easy_setopt(easy_.get(), CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, KeepAnswer);
  }

  HttpsAnswer Post(std::string_view content_type, std::string_view body) override {
    HttpsAnswer answer;
    // "Expect:" off: the body goes at once, without waiting for "100 Continue".
    std::unique_ptr<curl_slist, HeadersFree> headers(
        curl_slist_append(nullptr, ("Content-Type: " + std::string(content_type)).c_str()));
    if (headers != nullptr) headers.reset(curl_slist_append(headers.release(), "Expect:"));
    if (headers == nullptr) {
      answer.failure = HttpsFailure::kBroken;
      answer.detail = "out of memory";
      return answer;
    }
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer.body);
    error_[0] = '\0';
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK) {
      answer.failure = FailureOf(code, error_);
      answer.detail = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
      if (code == CURLE_WRITE_ERROR) answer.detail = "answer larger than allowed";
      answer.body.clear();
      return answer;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    answer.http_status = static_cast<int>(status);
    char* type = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
      answer.content_type = type;
    }
    return answer;
  }

 private:
  std::unique_ptr<CURL, EasyFree> easy_;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

OpenedHttpsClient OpenHttpsClient(const HttpsSettings& settings) {
  OpenedHttpsClient opened;
  if (settings.url.rfind("https://", 0) != 0) {
    opened.failure = HttpsFailure::kBroken;
    opened.detail = "not an https address: " + settings.url;
    return opened;
  }
  if (!CurlReady()) {
    opened.failure = HttpsFailure::kBroken;
    opened.detail = "libcurl cannot be set up";
    return opened;
  }
  if (!Pkcs12Usable(settings.client_pkcs12, settings.client_password)) {
    opened.failure = HttpsFailure::kClientCertificateUnusable;
    opened.detail = "the client certificate (PKCS#12) does not open with its password";
    return opened;
  }
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (easy == nullptr) {
    opened.failure = HttpsFailure::kBroken;
    opened.detail = "libcurl cannot be set up";
    return opened;
  }
  CURL* e = easy.get();
  curl_blob certificate{const_cast<char*>(settings.client_pkcs12.data()),
                        settings.client_pkcs12.size(), CURL_BLOB_COPY};
  bool set =
      curl_easy_setopt(e, CURLOPT_URL, settings.url.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSLCERT_BLOB, &certificate) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSLCERTTYPE, "P12") == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_KEYPASSWD, settings.client_password.c_str()) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSLVERSION, long{CURL_SSLVERSION_TLSv1_2}) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long{settings.connect_timeout_seconds}) ==
          CURLE_OK &&
      curl_easy_setopt(e, CURLOPT_TIMEOUT, long{settings.answer_timeout_seconds}) == CURLE_OK;
  if (set && !settings.trusted_roots_file.empty()) {
    // These roots only: the system's folder of roots is not searched too.
    set = curl_easy_setopt(e, CURLOPT_CAINFO, settings.trusted_roots_file.c_str()) == CURLE_OK &&
          curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!set) {
    opened.failure = HttpsFailure::kBroken;
    opened.detail = "this libcurl lacks a needed option (7.85 or later, with OpenSSL)";
    return opened;
  }
  opened.client = std::make_unique<CurlHttpsClient>(easy.release());
  return opened;
}

}  // namespace torvane
