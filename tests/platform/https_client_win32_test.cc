// The HTTPS client on Windows (WinHTTP) against agency-standin, the stand-in
// of the tax agency's service. The stand-in is a POSIX program:
// tests/e2e/https_client_win32_test.sh starts it, with
//   2 unauthorized
//   3 accept delay=5
// as its script, and runs this test under Wine with TORVANE_STANDIN_PORT
// and TORVANE_STANDIN_CERTIFICATES (the Windows path of the folder that
// make_standin_certificates.sh filled); without them it says SKIPPED.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/https_client.h"
#include "tests/test_support.h"
#include "tests/verifactu/agency_requests.h"

namespace torvane {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

TEST(HttpsClientWin32Test, PostsToTheStandInAndTellsFailuresApart) {
  const std::string port = Variable("TORVANE_STANDIN_PORT");
  const std::string certificates = Variable("TORVANE_STANDIN_CERTIFICATES");
  if (port.empty() || certificates.empty()) {
    GTEST_SKIP() << "no stand-in (tests/e2e/https_client_win32_test.sh starts one)";
  }
  const auto settings = [&](const char* client, const char* roots, int answer_timeout) {
    HttpsSettings made;
    // By name: Wine's check of the server's name reads only the DNS names
    // of its certificate, not its IP addresses.
    made.url = "https://localhost:" + port + "/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP";
    made.client_pkcs12 = testing::ReadNativeFile(certificates + "\\" + client);
    made.client_password = kPassword;
    if (*roots != '\0') made.trusted_roots_file = certificates + "\\" + roots;
    made.connect_timeout_seconds = 5;
    made.answer_timeout_seconds = answer_timeout;
    return made;
  };
  struct Case {
    const char* what;
    HttpsSettings settings;
    HttpsFailure failure;
    int status;
    const char* state;  // EstadoEnvio
  };
  // In the order the stand-in numbers the requests; those refused in the
  // handshake get no number.
  const Case cases[] = {
      {"accepted", settings("client.p12", "ca.pem", 10), HttpsFailure::kNone, 200, "Correcto"},
      {"refused certificate page", settings("client.p12", "ca.pem", 10), HttpsFailure::kNone, 401,
       ""},
      {"slow answer", settings("client.p12", "ca.pem", 1), HttpsFailure::kTimedOut, 0, ""},
      {"server of another authority", settings("client.p12", "other-ca.pem", 10),
       HttpsFailure::kServerNotTrusted, 0, ""},
      {"server not among the system's roots", settings("client.p12", "", 10),
       HttpsFailure::kServerNotTrusted, 0, ""},
      {"client certificate of another authority", settings("other-client.p12", "ca.pem", 10),
       HttpsFailure::kHandshakeRefused, 0, ""},
  };
  // Wine's WinHTTP tells an untrusted server only as a failed secure
  // channel, which cannot be told apart from a refused handshake.
  const bool wine = std::getenv("WINEPREFIX") != nullptr;
  int number = 0;
  for (const Case& c : cases) {
    if (wine && std::string(c.what) == "server not among the system's roots") continue;
    OpenedHttpsClient opened = OpenHttpsClient(c.settings);
    ASSERT_NE(opened.client, nullptr) << c.what << ": " << opened.detail;
    const auto start = std::chrono::steady_clock::now();
    const HttpsAnswer answer =
        opened.client->Post("text/xml", StandInRequest({"W-" + std::to_string(++number)}));
    EXPECT_EQ(answer.failure, c.failure) << c.what << ": " << answer.detail;
    EXPECT_EQ(answer.http_status, c.status) << c.what;
    EXPECT_EQ(AnswerFields(answer.body)["EstadoEnvio"], c.state) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.what;
  }
  // A kept connection: two more posts on one client.
  OpenedHttpsClient opened = OpenHttpsClient(settings("client.p12", "ca.pem", 10));
  ASSERT_NE(opened.client, nullptr) << opened.detail;
  for (const char* invoice : {"W-7", "W-8"}) {
    const HttpsAnswer answer = opened.client->Post("text/xml", StandInRequest({invoice}));
    EXPECT_EQ(answer.failure, HttpsFailure::kNone) << invoice << ": " << answer.detail;
    EXPECT_EQ(AnswerFields(answer.body)["EstadoRegistro"], "Correcto") << invoice;
  }
}

TEST(HttpsClientWin32Test, UnusableClientCertificateIsToldBeforeConnecting) {
  HttpsSettings settings;
  settings.url = "https://127.0.0.1:9/";
  const std::pair<std::string, std::string> unusable[] = {{"not a PKCS#12 file", kPassword},
                                                          {"", ""}};
  for (const auto& [bytes, password] : unusable) {
    settings.client_pkcs12 = bytes;
    settings.client_password = password;
    const OpenedHttpsClient opened = OpenHttpsClient(settings);
    EXPECT_EQ(opened.client, nullptr);
    EXPECT_EQ(opened.failure, HttpsFailure::kClientCertificateUnusable) << bytes;
  }
}

}  // namespace
}  // namespace torvane
