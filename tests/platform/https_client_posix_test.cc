// The HTTPS client against the stand-in of the tax agency's service
// (tests/verifactu/agency_standin_main.cc), which also gets its own checks
// here: its answers valid against RespuestaSuministro.xsd, its scripted
// verdicts and mishaps, and its log of accepted records.
#include "platform/https_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"
#include "tests/verifactu/agency_requests.h"

// Declared here so posix_spawn below can hand the test's own environment to the spawned program.
extern char** environ;

namespace torvane {
namespace {

std::string SchemaFolder() { return std::string(TORVANE_SCHEMA_DIR) + "/verifactu"; }

// One running stand-in, ended by Stop or at the end of the scope.
class StandIn {
 public:
  // Paths are built by joining folder and certificates directly to file names, so both must end
  // with a separator. port() stays 0 if spawning fails, if the program ends early, or if 200 polls
  // of 50 ms (about 10 s) pass without a port, and each test checks this with ASSERT_NE before
  // using it.
  StandIn(const std::string& folder, const std::string& certificates, const std::string& script)
      : folder_(folder) {
    testing::WriteNativeFile(folder + "script", script);
    // A port file left by an earlier run in the same folder would otherwise be read as this run's
    // port. KeepsItsConnectionAndResendsAfterALostAnswer restarts in the same folder.
    std::filesystem::remove(folder + "port");
    const std::string program = std::string(TORVANE_BINARY_DIR) + "/agency-standin";
    std::vector<std::string> arguments = {program,
                                          "--certificate",
                                          certificates + "server.pem",
                                          "--key",
                                          certificates + "server.key",
                                          "--client-ca",
                                          certificates + "ca.pem",
                                          "--port-file",
                                          folder + "port",
                                          "--log",
                                          folder + "log",
                                          "--script",
                                          folder + "script",
                                          "--schemas",
                                          SchemaFolder(),
                                          "--wait",
                                          "0"};
    std::vector<char*> argv;
    // argv points into the strings held by arguments, so arguments must outlive the posix_spawn
    // call. data() gives the non-const char* that argv needs.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // If spawning fails, pid_ = 0 makes the wait loop skip and makes Stop do nothing.
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int waited = 0; pid_ != 0 && port_ == 0 && waited < 200; ++waited) {
      // atoi gives 0 for a missing, empty or partly written file, so such a read just costs
      // another round.
      port_ = std::atoi(testing::ReadNativeFile(folder + "port").c_str());
      if (port_ != 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      int status = 0;
      // WNOHANG reaps a program that has already ended, without blocking. Clearing pid_ ends the
      // loop and keeps Stop from signalling a pid that was already reaped.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ADD_FAILURE() << "the stand-in ended at its start, status " << status;
        pid_ = 0;
      }
    }
  }
  ~StandIn() { Stop(); }

  int port() const { return port_; }
  // The log's lines, each split at its tabs.
  std::vector<std::vector<std::string>> Log() const {
    std::vector<std::vector<std::string>> lines;
    std::string text = testing::ReadNativeFile(folder_ + "log");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      std::vector<std::string> fields;
      std::string line = text.substr(start, end - start);
      // For "a\tb": tab=1 gives "a"; then at=2, and tab=npos gives "b" and ends the loop.
      for (size_t at = 0, tab;; at = tab + 1) {
        tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) break;
      }
      lines.push_back(fields);
    }
    return lines;
  }
  // Ends it with SIGTERM: it must end at once, and cleanly.
  void Stop() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stand-in status " << status;
  }

 private:
  std::string folder_;
  pid_t pid_ = 0;
  int port_ = 0;
};

class HttpsClientTest : public ::testing::Test {
 protected:
  // The certificates are made once for the whole suite, protected by kPassword. The folder sits
  // behind a static pointer so it lives across tests until TearDownTestSuite. Its files include
  // server.pem, server.key, ca.pem, client.p12, other-client.p12 and other-ca.pem.
  static void SetUpTestSuite() {
    certificates_ = new testing::ScopedTempDir();
    const std::string command = "bash " + std::string(TORVANE_SOURCE_DIR) +
                                "/tests/verifactu/make_standin_certificates.sh " +
                                certificates_->path() + " " + kPassword;
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  // A missing schema folder skips each test instead of failing it.
  void SetUp() override {
    if (!std::filesystem::exists(SchemaFolder() + "/SuministroLR.xsd")) {
      GTEST_SKIP() << "no schemas in " << SchemaFolder();
    }
  }

  static std::string Certificate(const std::string& name) { return certificates_->path() + name; }
  HttpsSettings Settings(const StandIn& stand_in) const {
    HttpsSettings settings;
    settings.url = "https://127.0.0.1:" + std::to_string(stand_in.port()) +
                   "/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP";
    settings.client_pkcs12 = testing::ReadNativeFile(Certificate("client.p12"));
    settings.client_password = kPassword;
    settings.trusted_roots_file = Certificate("ca.pem");
    settings.connect_timeout_seconds = 5;
    settings.answer_timeout_seconds = 10;
    return settings;
  }
  // A failed open is only a nonfatal expectation here and returns a null client, so callers
  // ASSERT_NE on the result.
  static std::unique_ptr<HttpsClient> Open(const HttpsSettings& settings) {
    OpenedHttpsClient opened = OpenHttpsClient(settings);
    EXPECT_EQ(opened.failure, HttpsFailure::kNone) << opened.detail;
    return std::move(opened.client);
  }
  // Whether the answer inside the SOAP body is valid against
  // RespuestaSuministro.xsd, by xmllint.
  bool ValidAnswer(const std::string& body) const {
    const std::string tag = "tikR:RespuestaRegFactuSistemaFacturacion";
    const size_t start = body.find("<" + tag);
    const size_t end = body.find("</" + tag + ">");
    if (start == std::string::npos || end == std::string::npos) return false;
    const std::string file = scratch_.path() + "answer.xml";
    testing::WriteNativeFile(file, body.substr(start, end + tag.size() + 3 - start));
    const std::string command = "XML_CATALOG_FILES=" + SchemaFolder() +
                                "/catalog.xml xmllint --nonet --noout --schema " + SchemaFolder() +
                                "/RespuestaSuministro.xsd " + file + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
  }

  // Shared by all tests. scratch_, in contrast, is fresh for each test because gtest builds a new
  // fixture per test, so each test gets its own script, port, log and answer.xml.
  static testing::ScopedTempDir* certificates_;
  testing::ScopedTempDir scratch_;
};

testing::ScopedTempDir* HttpsClientTest::certificates_ = nullptr;

// Each script line is a request number (or * for all others), an action and its options. Rows are
// posted in order on one client, so row n is request n. The "* accept wait=7" line is why every
// 200 answer carries TiempoEsperaEnvio 7.
TEST_F(HttpsClientTest, StandInAnswersAsTheAgencyAndRemembersWhatItAccepted) {
  StandIn stand_in(scratch_.path(), Certificate(""),
                   "# request action options\n"
                   "2 reject code=1109 invoices=A-2 text=El NIF no esta identificado\n"
                   "3 errors code=2005 text=Totales\n"
                   "4 fault-client code=4112 text=El titular del certificado no es el obligado\n"
                   "5 fault-server code=20009 text=Error interno en el servidor\n"
                   "* accept wait=7\n");
  ASSERT_NE(stand_in.port(), 0);
  std::unique_ptr<HttpsClient> client = Open(Settings(stand_in));
  ASSERT_NE(client, nullptr);
  struct Case {
    std::string request;
    int status;
    std::string state;       // EstadoEnvio, or the faultcode
    std::string records;     // EstadoRegistro of each line, or the faultstring's start
    std::string codes;       // CodigoErrorRegistro of the lines and of RegistroDuplicado
    std::string duplicates;  // EstadoRegistroDuplicado
  };
  // Where an element repeats, the expected string joins its values with commas, in document order.
  // For 500 rows, records is only a prefix of faultstring.
  const Case cases[] = {
      {StandInRequest({"A-1"}), 200, "Correcto", "Correcto", "", ""},
      {StandInRequest({"A-2", "A-3"}), 200, "ParcialmenteCorrecto", "Incorrecto,Correcto", "1109",
       ""},
      {StandInRequest({"A-4"}), 200, "ParcialmenteCorrecto", "AceptadoConErrores", "2005", ""},
      {StandInRequest({"A-5"}), 500, "env:Client", "Codigo[4112].", "", ""},
      {StandInRequest({"A-5"}), 500, "env:Server", "Codigo[20009].", "", ""},
      // Once recorded, never again: the stored record's state comes back.
      {StandInRequest({"A-1"}), 200, "Incorrecto", "Incorrecto", "3000", "Correcta"},
      {StandInRequest({"A-4", "A-6", "A-6"}), 200, "ParcialmenteCorrecto",
       "Incorrecto,Correcto,Incorrecto", "3000,2005,3000", "AceptadaConErrores,Correcta"},
      {StandInRequest({"A-7"}, kIssuer, "89890002K"), 200, "Incorrecto", "Incorrecto", "1108", ""},
      {StandInRequest({"A-8", "bad"}), 500, "env:Client", "Codigo[4102].", "", ""},
      {"<a/>", 500, "env:Client", "Codigo[4102].", "", ""},
      // Rejected before, accepted now.
      {StandInRequest({"A-2"}), 200, "Correcto", "Correcto", "", ""},
      // Annulled once; never again, nor what it does not hold; no alta after.
      {StandInRequest({"~A-3", "~A-3", "~Z-1"}), 200, "ParcialmenteCorrecto",
       "Correcto,Incorrecto,Incorrecto", "3001,3002", ""},
      {StandInRequest({"A-3"}), 200, "Incorrecto", "Incorrecto", "3000", "Anulada"},
  };
  // Counts from 1 so failure messages name the same request number as the script.
  int request = 0;
  for (const Case& c : cases) {
    ++request;
    const HttpsAnswer answer = client->Post("text/xml; charset=utf-8", c.request);
    ASSERT_EQ(answer.failure, HttpsFailure::kNone) << request << ": " << answer.detail;
    EXPECT_EQ(answer.http_status, c.status) << request;
    EXPECT_EQ(answer.content_type, "text/xml; charset=UTF-8") << request;
    const AnswerFields fields(answer.body);
    EXPECT_TRUE(fields.well_formed) << request;
    if (c.status != 200) {
      EXPECT_EQ(fields["faultcode"], c.state) << request;
      // rfind(prefix, 0) == 0 is a starts-with test.
      EXPECT_EQ(fields["faultstring"].rfind(c.records, 0), 0u) << request << ": " << answer.body;
      continue;
    }
    EXPECT_TRUE(ValidAnswer(answer.body)) << request << ": " << answer.body;
    EXPECT_EQ(fields["EstadoEnvio"], c.state) << request;
    EXPECT_EQ(fields["EstadoRegistro"], c.records) << request;
    EXPECT_EQ(fields["CodigoErrorRegistro"], c.codes) << request;
    EXPECT_EQ(fields["TiempoEsperaEnvio"], "7") << request;
    // CSV must be 16 characters unless EstadoEnvio is Incorrecto, in which case it is empty.
    EXPECT_EQ(fields["CSV"].size(), c.state == "Incorrecto" ? 0u : 16u) << request;
    EXPECT_EQ(fields["EstadoRegistroDuplicado"], c.duplicates) << request;
  }
  // Stopping first ends the program before its log is read, and checks that it exited cleanly.
  stand_in.Stop();
  // Every accepted record once, with its fingerprint, state and operation.
  std::map<std::string, std::string> accepted;
  for (const std::vector<std::string>& line : stand_in.Log()) {
    // Every log line must have 10 fields: issuer, invoice number, then column 3 equal to H (alta)
    // or X (annulment) plus the number, column 4 the state and column 5 the operation.
    ASSERT_EQ(line.size(), 10u);
    EXPECT_EQ(line[0], kIssuer);
    const bool annulment = line[5] == "Anulacion";
    EXPECT_EQ(line[3], (annulment ? "X" : "H") + line[1]);
    // emplace returns false for a key already present, so a record logged twice fails. Keying by
    // operation and number keeps the Alta and the Anulacion of A-3 apart.
    EXPECT_TRUE(accepted.emplace(line[5] + " " + line[1], line[4]).second)
        << line[1] << " accepted twice";
  }
  // A-5, A-7 and A-8 never appear. A-2 is there only from its later acceptance, and A-6 appears
  // once though it was sent twice.
  const std::map<std::string, std::string> expected = {
      {"Alta A-1", "Correcto"},           {"Alta A-2", "Correcto"}, {"Alta A-3", "Correcto"},
      {"Alta A-4", "AceptadoConErrores"}, {"Alta A-6", "Correcto"}, {"Anulacion A-3", "Correcto"}};
  EXPECT_EQ(accepted, expected);
}

// Script: request 1 gets a 401, request 2 is dropped, request 3 is answered after 5 s. Rows 4 to 6
// fail in the handshake and take no number.
TEST_F(HttpsClientTest, FailuresAreToldApart) {
  StandIn stand_in(scratch_.path(), Certificate(""),
                   "1 unauthorized\n2 drop-before\n3 accept delay=5\n");
  ASSERT_NE(stand_in.port(), 0);
  // Copies the base settings and applies one change to them.
  const auto with = [&](auto change) {
    HttpsSettings settings = Settings(stand_in);
    change(settings);
    return settings;
  };
  struct Case {
    const char* what;
    HttpsSettings settings;
    HttpsFailure failure;
    int status;
  };
  // Requests reach the stand-in in the order of the rows; those refused in
  // the handshake get no number.
  const Case cases[] = {
      {"refused certificate page", Settings(stand_in), HttpsFailure::kNone, 401},
      {"dropped connection", Settings(stand_in), HttpsFailure::kNoConnection, 0},
      {"slow answer", with([](HttpsSettings& s) { s.answer_timeout_seconds = 1; }),
       HttpsFailure::kTimedOut, 0},
      {"client certificate of another authority", with([&](HttpsSettings& s) {
         s.client_pkcs12 = testing::ReadNativeFile(Certificate("other-client.p12"));
       }),
       HttpsFailure::kHandshakeRefused, 0},
      {"server of another authority",
       with([&](HttpsSettings& s) { s.trusted_roots_file = Certificate("other-ca.pem"); }),
       HttpsFailure::kServerNotTrusted, 0},
      {"server not among the system's roots",
       with([](HttpsSettings& s) { s.trusted_roots_file.clear(); }),
       HttpsFailure::kServerNotTrusted, 0},
  };
  for (const Case& c : cases) {
    // Each row opens its own client, so one row's connection cannot carry over to the next.
    std::unique_ptr<HttpsClient> client = Open(c.settings);
    ASSERT_NE(client, nullptr) << c.what;
    const auto start = std::chrono::steady_clock::now();
    const HttpsAnswer answer = client->Post("text/xml", StandInRequest({"B-1"}));
    EXPECT_EQ(answer.failure, c.failure) << c.what << ": " << answer.detail;
    // detail must be empty exactly when there is no failure.
    EXPECT_EQ(answer.failure == HttpsFailure::kNone, answer.detail.empty()) << c.what;
    EXPECT_EQ(answer.http_status, c.status) << c.what;
    // Every row must end within 4 s; for the slow answer, the 1 s timeout must fire well before
    // the 5 s delay.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.what;
    if (c.status == 401) {
      // The 401 comes as a page whose content type starts with text/html.
      EXPECT_EQ(answer.content_type.rfind("text/html", 0), 0u) << c.what;
    }
  }
}

TEST_F(HttpsClientTest, UnusableClientCertificateIsToldBeforeConnecting) {
  StandIn stand_in(scratch_.path(), Certificate(""), "");
  const std::string pkcs12 = testing::ReadNativeFile(Certificate("client.p12"));
  const std::pair<std::string, std::string> unusable[] = {
      {pkcs12, "wrong"}, {pkcs12.substr(0, pkcs12.size() / 2), kPassword}, {"", ""}};
  for (const auto& [bytes, password] : unusable) {
    HttpsSettings settings = Settings(stand_in);
    settings.client_pkcs12 = bytes;
    settings.client_password = password;
    const OpenedHttpsClient opened = OpenHttpsClient(settings);
    EXPECT_EQ(opened.client, nullptr);
    EXPECT_EQ(opened.failure, HttpsFailure::kClientCertificateUnusable) << password;
  }
  stand_in.Stop();
  EXPECT_TRUE(stand_in.Log().empty());
}

TEST_F(HttpsClientTest, KeepsItsConnectionAndResendsAfterALostAnswer) {
  std::vector<std::vector<std::string>> log;
  {
    // drop-after on request 3, and on requests 5 and 6.
    StandIn stand_in(scratch_.path(), Certificate(""), "3 drop-after\n5-6 drop-after\n");
    ASSERT_NE(stand_in.port(), 0);
    std::unique_ptr<HttpsClient> client = Open(Settings(stand_in));
    ASSERT_NE(client, nullptr);
    // Returns the failure together with the parsed body, which is empty when nothing came back.
    const auto post = [&client](const std::vector<std::string>& numbers) {
      const HttpsAnswer answer = client->Post("text/xml", StandInRequest(numbers));
      return std::make_pair(answer.failure, AnswerFields(answer.body));
    };
    EXPECT_EQ(post({"C-1"}).second["EstadoRegistro"], "Correcto");
    EXPECT_EQ(post({"C-2"}).second["EstadoRegistro"], "Correcto");
    // Request 3 is recorded and its kept connection closed unanswered:
    // libcurl sends it once more on a new connection, as request 4, which
    // finds it recorded.
    const auto resent = post({"C-3"});
    EXPECT_EQ(resent.first, HttpsFailure::kNone);
    EXPECT_EQ(resent.second["CodigoErrorRegistro"], "3000");
    // Requests 5 and its resending 6 both lose their answer: a failure.
    EXPECT_EQ(post({"C-4"}).first, HttpsFailure::kNoConnection);
    // Sent again: already delivered.
    const auto again = post({"C-4", "C-5"});
    EXPECT_EQ(again.second["EstadoRegistro"], "Incorrecto,Correcto");
    EXPECT_EQ(again.second["CodigoErrorRegistro"], "3000");
    EXPECT_EQ(again.second["EstadoRegistroDuplicado"], "Correcta");
    stand_in.Stop();
    log = stand_in.Log();
  }
  // Five lines, one per invoice: the resent C-3 and C-4 add no line of their own.
  ASSERT_EQ(log.size(), 5u);
  // Column 8 is the connection: C-1 to C-3 went on one; C-4 and C-5 each on
  // a new one after a dropped connection.
  EXPECT_EQ(log[0][8], log[1][8]);
  EXPECT_EQ(log[1][8], log[2][8]);
  EXPECT_NE(log[2][8], log[3][8]);
  EXPECT_NE(log[3][8], log[4][8]);
  EXPECT_EQ(log[3][1], "C-4");
  EXPECT_EQ(log[4][1], "C-5");

  // A stand-in started again on the same log remembers what it accepted.
  StandIn restarted(scratch_.path(), Certificate(""), "");
  ASSERT_NE(restarted.port(), 0);
  std::unique_ptr<HttpsClient> client = Open(Settings(restarted));
  ASSERT_NE(client, nullptr);
  // C-1, accepted before the restart, must come back with the same code as any earlier duplicate
  // in this suite.
  EXPECT_EQ(
      AnswerFields(client->Post("text/xml", StandInRequest({"C-1"})).body)["CodigoErrorRegistro"],
      "3000");
}

}  // namespace
}  // namespace torvane
