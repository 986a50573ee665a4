// agency-standin: a stand-in of the tax agency's service for recording
// billing records, for the sender's tests and the benchmark. It listens on
// 127.0.0.1 only, over TLS 1.2 or later, and requires a client certificate
// issued by the given authority (else the handshake fails); it speaks
// HTTP/1.1 with keep-alive, accepts POST only, and serves each connection on
// its own thread. What it checks and answers, the script's format and the
// log's are described in agency_standin.h.
//
//   agency-standin --certificate SERVER.pem --key SERVER.key --client-ca CA.pem
//                  --port-file FILE --log FILE [--script FILE] [--schemas DIR]
//                  [--port N] [--wait SECONDS] [--presenter NIF]
//
//   --certificate, --key  the server's certificate (PEM, chain allowed) and key
//   --client-ca           PEM file of the authorities whose client certificates are accepted
//   --port-file           written (whole, by renaming) with the port once it listens
//   --log                 the accepted records, one line each (appended; read back at start)
//   --script              what to do per request (default: accept everything)
//   --schemas             folder of SuministroLR.xsd and catalog.xml (default:
//                         $TORVANE_SCHEMA_DIR/verifactu, else the build's schema folder)
//   --port                default 0: any free port
//   --wait                the answers' TiempoEsperaEnvio unless scripted (default 60)
//   --presenter           the answers' NIFPresentador (default: the ObligadoEmision's)
//
// tests/verifactu/make_standin_certificates.sh DIR PASSWORD makes a fitting
// set: DIR/server.pem, server.key and ca.pem for the stand-in, client.p12
// (and ca.pem as the roots to trust) for the sender. Example script:
//   # request  action        options
//   2          reject        code=1109 invoices=A-7,A-9 text=El NIF no esta identificado
//   3          fault-server  code=20009 text=Error interno en el servidor
//   4-5        drop-after
//   *          accept        wait=0
//
// It ends on SIGTERM or SIGINT: it stops listening, closes every connection
// (a held-back answer is not sent), writes the log out and exits 0. Exit 1:
// bad command line, schemas, certificates or port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "tests/verifactu/agency_standin.h"

namespace torvane::standin {
namespace {

constexpr size_t kLargestHeaderBytes = 64 * 1024;
constexpr size_t kLargestBodyBytes = size_t{64} << 20;
constexpr int kIdleSeconds = 60;  // an idle kept-alive connection is closed after this

int stop_pipe[2] = {-1, -1};

void OnStopSignal(int) {
  const char byte = 1;
  ssize_t ignored = write(stop_pipe[1], &byte, 1);
  (void)ignored;
}

// The stop that every connection's thread watches.
class Stopping {
 public:
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  bool stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }
  // Sleeps `seconds` unless stopped first; false when stopped.
  bool Sleep(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this] { return stopped_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

std::string StatusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

bool WriteAll(SSL* tls, std::string_view bytes) {
  while (!bytes.empty()) {
    const int written = SSL_write(tls, bytes.data(), static_cast<int>(bytes.size()));
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool SendReply(SSL* tls, const Reply& reply, bool keep_alive) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.http_status) + " " +
                     StatusText(reply.http_status) + "\r\nContent-Type: " + reply.content_type +
                     "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                     "\r\nConnection: " + (keep_alive ? "keep-alive" : "close") + "\r\n\r\n";
  return WriteAll(tls, head + reply.body);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// One HTTP request read off the connection.
struct Request {
  std::string method;
  bool keep_alive = true;
  bool has_length = false;
  bool expects_continue = false;
  size_t length = 0;
  std::string body;
};

// Reads the next request; false when the connection ended or is unusable
// (`*bad_status` then says which answer to send, or 0 for none).
bool ReadRequest(SSL* tls, std::string* pending, Request* request, int* bad_status) {
  *bad_status = 0;
  size_t header_end;
  char buffer[16384];
  while ((header_end = pending->find("\r\n\r\n")) == std::string::npos) {
    if (pending->size() > kLargestHeaderBytes) {
      *bad_status = 400;
      return false;
    }
    const int read = SSL_read(tls, buffer, sizeof buffer);
    if (read <= 0) return false;
    pending->append(buffer, static_cast<size_t>(read));
  }
  std::istringstream head(pending->substr(0, header_end));
  std::string line;
  std::getline(head, line);
  std::istringstream request_line(line);
  std::string target, version;
  request_line >> request->method >> target >> version;
  request->keep_alive = version == "HTTP/1.1";
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Lower(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    if (name == "content-length") {
      request->has_length = true;
      request->length = std::strtoull(value.c_str(), nullptr, 10);
    } else if (name == "connection") {
      const std::string lower = Lower(value);
      if (lower == "close") request->keep_alive = false;
      if (lower == "keep-alive") request->keep_alive = true;
    } else if (name == "expect") {
      request->expects_continue = Lower(value) == "100-continue";
    } else if (name == "transfer-encoding") {
      *bad_status = 411;  // chunked bodies are not taken
      return false;
    }
  }
  pending->erase(0, header_end + 4);
  if (request->method != "POST") {
    *bad_status = 405;
    return false;
  }
  if (!request->has_length) {
    *bad_status = 411;
    return false;
  }
  if (request->length > kLargestBodyBytes) {
    *bad_status = 413;
    return false;
  }
  if (request->expects_continue && pending->size() < request->length &&
      !WriteAll(tls, "HTTP/1.1 100 Continue\r\n\r\n")) {
    return false;
  }
  while (pending->size() < request->length) {
    const int read = SSL_read(tls, buffer, sizeof buffer);
    if (read <= 0) return false;
    pending->append(buffer, static_cast<size_t>(read));
  }
  request->body = pending->substr(0, request->length);
  pending->erase(0, request->length);
  return true;
}

class Server {
 public:
  Server(SSL_CTX* tls_context, AgencyService& service)
      : tls_context_(tls_context), service_(service) {}

  // Serves until SIGTERM or SIGINT.
  void Run(int listener) {
    pollfd watched[2] = {{listener, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
    while (true) {
      if (poll(watched, 2, 1000) < 0 && errno != EINTR) break;
      if (watched[1].revents != 0) break;
      Reap();
      if ((watched[0].revents & POLLIN) == 0) continue;
      const int socket = accept(listener, nullptr, nullptr);
      if (socket < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      Connection& connection = connections_.emplace_back();
      connection.socket = socket;
      connection.number = ++accepted_;
      connection.thread = std::thread(&Server::Serve, this, &connection);
    }
    close(listener);
    stopping_.Stop();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (Connection& connection : connections_) {
        if (connection.socket >= 0) shutdown(connection.socket, SHUT_RDWR);
      }
    }
    for (Connection& connection : connections_) connection.thread.join();
  }

 private:
  struct Connection {
    int socket = -1;
    long long number = 0;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void Reap() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (it->done) {
        it->thread.join();
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Ends the connection gently: what the peer sent and we did not read is
  // read away before closing, else the kernel answers it with a reset that
  // may destroy the peer's copy of our last words (a TLS alert that refuses
  // its certificate, most of all).
  static void Close(int socket) {
    shutdown(socket, SHUT_WR);
    const timeval linger{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &linger, sizeof linger);
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (read(socket, buffer, sizeof buffer) > 0 && std::chrono::steady_clock::now() < until) {
    }
  }

  void Serve(Connection* connection) {
    const int socket = connection->socket;
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const timeval idle{kIdleSeconds, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    SSL* tls = SSL_new(tls_context_);
    bool clean_end = false;
    if (tls != nullptr && SSL_set_fd(tls, socket) == 1 && SSL_accept(tls) == 1) {
      std::string pending;
      while (!stopping_.stopped()) {
        Request request;
        int bad_status = 0;
        if (!ReadRequest(tls, &pending, &request, &bad_status)) {
          if (bad_status != 0) {
            SendReply(tls, Reply{false, 0, bad_status, "text/plain", StatusText(bad_status)},
                      false);
            clean_end = true;
          }
          break;
        }
        const Reply reply = service_.Handle(request.body, connection->number);
        if (reply.delay_seconds > 0 && !stopping_.Sleep(reply.delay_seconds)) break;
        if (reply.drop) break;  // no answer, no TLS close: the connection just ends
        if (!SendReply(tls, reply, request.keep_alive)) break;
        if (!request.keep_alive) {
          clean_end = true;
          break;
        }
      }
    }
    if (clean_end) SSL_shutdown(tls);
    SSL_free(tls);
    ERR_clear_error();
    Close(socket);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      close(socket);
      connection->socket = -1;
    }
    connection->done = true;
  }

  SSL_CTX* tls_context_;
  AgencyService& service_;
  Stopping stopping_;
  std::mutex mutex_;  // guards connections_' sockets and the list
  std::list<Connection> connections_;
  long long accepted_ = 0;
};

int Usage(const char* why) {
  std::fprintf(stderr,
               "agency-standin: %s\nusage: agency-standin --certificate PEM --key PEM "
               "--client-ca PEM --port-file FILE --log FILE [--script FILE] [--schemas DIR] "
               "[--port N] [--wait SECONDS] [--presenter NIF]\n",
               why);
  return 1;
}

int Main(int argc, char** argv) {
  std::map<std::string, std::string> options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string_view(argv[i]).substr(0, 2) != "--") return Usage("bad argument");
    options[argv[i] + 2] = argv[i + 1];
  }
  if (argc % 2 == 0) return Usage("an option lacks its value");
  for (const char* required : {"certificate", "key", "client-ca", "port-file", "log"}) {
    if (options[required].empty())
      return Usage((std::string("--") + required + " missing").c_str());
  }
  std::string schemas = options["schemas"];
  if (schemas.empty()) {
    const char* folder = std::getenv("TORVANE_SCHEMA_DIR");
    schemas = std::string(folder != nullptr && *folder != '\0' ? folder : TORVANE_SCHEMA_DIR) +
              "/verifactu";
  }

  AgencyService service;
  std::string why;
  if (!service.Open(schemas, options["log"], &why)) return Usage(why.c_str());
  if (!options["script"].empty()) {
    std::ifstream file(options["script"]);
    std::stringstream text;
    text << file.rdbuf();
    std::vector<ScriptLine> lines;
    if (!file || !ParseScript(text.str(), &lines, &why)) {
      return Usage(why.empty() ? "cannot read the script" : why.c_str());
    }
    service.SetScript(std::move(lines));
  }
  if (!options["wait"].empty()) service.SetDefaultWait(std::atoi(options["wait"].c_str()));
  service.SetPresenter(options["presenter"]);

  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  static const unsigned char kSessionContext[] = "agency-standin";
  if (context == nullptr || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_use_certificate_chain_file(context, options["certificate"].c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, options["key"].c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_load_verify_locations(context, options["client-ca"].c_str(), nullptr) != 1 ||
      SSL_CTX_set_session_id_context(context, kSessionContext, sizeof kSessionContext - 1) != 1) {
    return Usage("the server certificate, its key or the client authority cannot be loaded");
  }
  SSL_CTX_set_client_CA_list(context, SSL_load_client_CA_file(options["client-ca"].c_str()));
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);

  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(options["port"].c_str())));
  socklen_t size = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return Usage("cannot listen on 127.0.0.1");
  }

  if (pipe(stop_pipe) != 0) return Usage("no pipe");
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const std::string port_file = options["port-file"];
  {
    std::ofstream out(port_file + ".new");
    out << ntohs(address.sin_port) << "\n";
    if (!out.flush() || std::rename((port_file + ".new").c_str(), port_file.c_str()) != 0) {
      return Usage("cannot write the port file");
    }
  }
  Server(context, service).Run(listener);
  SSL_CTX_free(context);
  return 0;
}

}  // namespace
}  // namespace torvane::standin

int main(int argc, char** argv) { return torvane::standin::Main(argc, argv); }
