/*
 * Serves a fixed set of generated pages over HTTP or HTTPS through libmicrohttpd, on the library's
 * own polling thread. A request first passes through OnRequest, which refuses any request with a
 * body once its header is complete. It then reaches Answer, which checks the client certificate,
 * the basic-auth password, the method and the path before serving the page. Pages are cached for
 * their freshness period and gzipped on demand. OnConnection tracks each TCP connection in a set
 * shared with a separate deadlines thread, which shuts down sockets whose request header has taken
 * too long.
 */
#include "platform/web/http_endpoint.h"

#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <thread>

#include "platform/mutex.h"
#include "platform/web/basic_auth.h"

namespace web {
namespace {

using Clock = std::chrono::steady_clock;
using Body = std::shared_ptr<const std::string>;

// The realm named in the challenge sent with a denied password.
constexpr char kRealm[] = "Pellorin";
constexpr char kTextPlain[] = "text/plain; charset=utf-8";
// The endpoint's thread yields to the program's: a flood of requests takes what is left over.
constexpr int kEndpointNice = 10;
// How often the deadlines thread wakes, so a header deadline is enforced up to this much late.
constexpr std::chrono::milliseconds kDeadlineCheck{250};
constexpr int kGzipLevel = 1;  // the fastest: a page is large, plain text, and made often

// One TCP connection, as the deadline of its request header sees it.
struct Connection {
  // Set to -1 when the library reported no socket.
  int fd = -1;
  bool waiting = true;  // for the header of a request
  // When waiting last changed, which is the start of the current wait for a header.
  Clock::time_point since;
  // Set once the socket is shut down, so later checks skip it.
  bool cut = false;
};

// A page's latest making, and its gzip copy once one was asked for.
struct Made {
  // When plain was made. gzip stays null until a gzip request comes, and is reset whenever plain
  // is remade.
  Clock::time_point at;
  Body plain;
  Body gzip;
};

// Compresses in a single deflate call into a buffer of deflateBound size, which lets Z_FINISH
// complete at once. Returns nullopt on a zlib failure, and the caller then sends plain text.
std::optional<std::string> Gzip(const std::string& text) {
  z_stream stream{};
  constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip header and trailer
  if (deflateInit2(&stream, kGzipLevel, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::nullopt;
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // total_out is the compressed size; the rest of the buffer is cut off.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

bool AcceptsGzip(MHD_Connection* connection) {
  const char* accepted =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  // Any Accept-Encoding value that contains the text gzip counts.
  return accepted && std::strstr(accepted, "gzip");
}

// A request with a body: none is taken, and none is read.
bool HasBody(MHD_Connection* connection) {
  const char* length =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  // A Content-Length other than "0", or any Transfer-Encoding header, marks a body.
  return (length && std::strcmp(length, "0") != 0) ||
         MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                     MHD_HTTP_HEADER_TRANSFER_ENCODING);
}

MHD_Response* BodyResponse(Body body) {
  // The shared_ptr lives on the heap until the library frees the response, so the page text
  // outlives the send even after the cache has been remade.
  auto* held = new Body(std::move(body));
  return MHD_create_response_from_buffer_with_free_callback_cls(
      (*held)->size(), const_cast<char*>((*held)->data()),
      [](void* cls) { delete static_cast<Body*>(cls); }, held);
}

MHD_Response* TextResponse(const char* text) {
  MHD_Response* response = MHD_create_response_from_buffer(
      std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kTextPlain);
  return response;
}

// Destroying after queueing drops only this reference, and the library keeps the response until it
// is sent. A null response yields MHD_NO, which ends the connection.
MHD_Result Queue(MHD_Connection* connection, unsigned status, MHD_Response* response) {
  if (!response) return MHD_NO;
  const MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

MHD_Result QueueText(MHD_Connection* connection, unsigned status, const char* text) {
  return Queue(connection, status, TextResponse(text));
}

// The client's certificate against the configured demand; a message when it falls short.
const char* ClientCertificateFault(MHD_Connection* connection, ClientAuth demand) {
  // kNone and kRequest let any client through; the other demands need a TLS session.
  if (demand == ClientAuth::kNone || demand == ClientAuth::kRequest) return nullptr;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
  if (!info || !info->tls_session) return "A client certificate is required.\n";
  auto session = static_cast<gnutls_session_t>(info->tls_session);
  unsigned count = 0;
  const bool given = gnutls_certificate_get_peers(session, &count) && count > 0;
  // kVerifyIfGiven lets a client without a certificate through; the other demands refuse it.
  if (!given)
    return demand == ClientAuth::kVerifyIfGiven ? nullptr : "A client certificate is required.\n";
  // kRequireAny accepts any certificate without verifying it; the remaining demand verifies it
  // against the trusted CAs.
  if (demand == ClientAuth::kRequireAny) return nullptr;
  unsigned status = 0;
  // A failed call or any nonzero status marks the certificate untrusted.
  if (gnutls_certificate_verify_peers2(session, &status) != GNUTLS_E_SUCCESS || status != 0)
    return "The client certificate is not trusted.\n";
  return nullptr;
}

void LowerThisThreadsPriority() {
  // Lowered only once per thread; the first connection seen on the library's thread triggers it.
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  // Given a thread id with PRIO_PROCESS, Linux sets the nice value of that one thread.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kEndpointNice);
}

}  // namespace

// Everything the callbacks and both threads share. Its address is each callback's closure, so it
// must outlive the daemon; the destructor ensures this by stopping the daemon first.
struct HttpEndpoint::State {
  std::optional<TlsConfig> tls;
  std::optional<PasswordCheck> passwords;
  std::vector<Page> pages;
  std::vector<Made> made;  // one per page; touched on the endpoint's thread only
  EndpointLimits limits;
  MHD_Daemon* daemon = nullptr;

  Mutex mutex;
  std::set<Connection*> connections GUARDED_BY(mutex);
  bool stopping GUARDED_BY(mutex) = false;
  // True until MHD_start_daemon returns; library messages are kept only during this time.
  bool starting GUARDED_BY(mutex) = true;
  std::string start_failure GUARDED_BY(mutex);
  // Notified by the destructor, so the deadlines thread leaves its wait at once instead of after
  // up to kDeadlineCheck.
  std::condition_variable wake;
  std::thread deadlines;

  // Cuts every connection that has waited too long for a request's header to complete.
  void EnforceDeadlines() {
    MutexLock lock(mutex);
    while (!stopping) {
      // Waits for kDeadlineCheck or until woken, then the loop condition is checked again under
      // the lock.
      lock.WaitUntil(wake, Clock::now() + kDeadlineCheck);
      const auto now = Clock::now();
      for (Connection* c : connections)
        if (c->waiting && !c->cut && now - c->since > limits.header_deadline) {
          shutdown(c->fd, SHUT_RDWR);  // the endpoint's thread sees the end and closes it
          c->cut = true;
        }
    }
  }

  // Finds our Connection through the socket context set in OnConnection. Resetting since means a
  // kept-alive connection's deadline runs from the end of its last request.
  void SetWaiting(MHD_Connection* connection, bool waiting) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context) return;
    MutexLock lock(mutex);
    auto* c = static_cast<Connection*>(info->socket_context);
    c->waiting = waiting;
    c->since = Clock::now();
  }

  Body PageBody(std::size_t index, bool gzip) {
    Made& m = made[index];
    const Page& page = pages[index];
    const auto now = Clock::now();
    // Remade when there is none yet or when it is older than fresh_for; the remake also drops the
    // old gzip copy.
    if (!m.plain || now - m.at >= page.fresh_for) {
      m = {now, std::make_shared<const std::string>(page.make()), nullptr};
    }
    if (gzip && !m.gzip) {
      // A failed gzip leaves m.gzip null, and Answer then falls back to plain.
      if (auto packed = Gzip(*m.plain))
        m.gzip = std::make_shared<const std::string>(std::move(*packed));
    }
    return gzip ? m.gzip : m.plain;
  }

  MHD_Result Answer(MHD_Connection* connection, const char* url, const char* method) {
    // Order of checks: certificate, then password, then method and path, so a refused client gets
    // the same answer whatever path it asked for.
    if (tls) {
      if (const char* fault = ClientCertificateFault(connection, tls->client_auth))
        return QueueText(connection, MHD_HTTP_FORBIDDEN, fault);
    }
    if (passwords) {
      char* password = nullptr;
      char* user = MHD_basic_auth_get_username_password(connection, &password);
      // A missing user or password counts as denied without spending a bcrypt check.
      const PasswordCheck::Verdict verdict =
          user && password ? passwords->Check(user, password) : PasswordCheck::Verdict::kDenied;
      MHD_free(user);
      MHD_free(password);
      if (verdict == PasswordCheck::Verdict::kBusy) {
        MHD_Response* response = TextResponse("Too many password checks; try again shortly.\n");
        // One second: at any rate of one or more checks per second, a whole check is refilled by
        // then.
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, "1");
        return Queue(connection, MHD_HTTP_TOO_MANY_REQUESTS, response);
      }
      if (verdict == PasswordCheck::Verdict::kDenied) {
        MHD_Response* response = TextResponse("Unauthorized.\n");
        // The library sends 401 along with a WWW-Authenticate challenge for kRealm.
        const MHD_Result result = MHD_queue_basic_auth_fail_response(connection, kRealm, response);
        MHD_destroy_response(response);
        return result;
      }
    }
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
      MHD_Response* response = TextResponse("Only GET and HEAD are answered here.\n");
      MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
      return Queue(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    }
    // Paths must match exactly.
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].path != url) continue;
      const bool gzip = AcceptsGzip(connection);
      Body body = PageBody(i, gzip);
      // Whether the body really is the gzip copy; this is false when the client accepts gzip but
      // compression failed.
      const bool packed = gzip && body;
      if (!body) body = PageBody(i, false);
      MHD_Response* response = BodyResponse(std::move(body));
      MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                              pages[i].content_type.c_str());
      // Vary is sent in every case, so caches keep the plain and gzip answers apart.
      MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
      if (packed) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
      return Queue(connection, MHD_HTTP_OK, response);
    }
    return QueueText(connection, MHD_HTTP_NOT_FOUND, "Not found.\n");
  }
};

namespace {

using State = HttpEndpoint::State;

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char*, size_t* upload_size, void** request) {
  auto* state = static_cast<State*>(cls);
  // On the first call for a request, *request is null. It is set to a non-null marker so that
  // later calls skip this branch.
  if (!*request) {
    // The header is complete. A request with a body is refused before any of it is read (the
    // connection is then closed); any other is answered at the next call, once the library
    // holds the whole request: an answer queued now would close a kept-alive connection.
    static int header_seen;
    *request = &header_seen;
    // The header is complete, so the deadline no longer applies to this connection.
    state->SetWaiting(connection, false);
    if (HasBody(connection))
      return QueueText(connection, MHD_HTTP_BAD_REQUEST, "A request here has no body.\n");
    return MHD_YES;
  }
  // Any upload data offered is marked consumed without being kept.
  if (*upload_size) {
    *upload_size = 0;
    return MHD_YES;
  }
  // The final call, with no upload data: the whole request is in, so it is answered.
  return state->Answer(connection, url, method);
}

void OnRequestEnd(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
  // The request is over, so the connection waits for its next header, with the deadline starting
  // now.
  static_cast<State*>(cls)->SetWaiting(connection, true);
}

void OnConnection(void* cls, MHD_Connection* connection, void** socket_context,
                  MHD_ConnectionNotificationCode code) {
  auto* state = static_cast<State*>(cls);
  // STARTED makes a new Connection and registers it with the deadlines thread; any other code
  // means the connection closed.
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    LowerThisThreadsPriority();
    auto* c = new Connection;
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    c->fd = info ? info->connect_fd : -1;
    c->since = Clock::now();
    *socket_context = c;
    MutexLock lock(state->mutex);
    state->connections.insert(c);
    return;
  }
  // Unregistered under the lock before it is freed, so the deadlines thread never reads a freed
  // Connection.
  auto* c = static_cast<Connection*>(*socket_context);
  if (!c) return;
  {
    MutexLock lock(state->mutex);
    state->connections.erase(c);
  }
  delete c;
  *socket_context = nullptr;
}

// What the library says while it starts is kept for the message of a failed start; afterwards
// it is dropped: each bad connection of a flood would otherwise write a line.
void OnLibraryMessage(void* cls, const char* format, va_list arguments) {
  auto* state = static_cast<State*>(cls);
  char line[512];
  // Messages are cut to the 511 characters that fit the buffer.
  std::vsnprintf(line, sizeof line, format, arguments);
  MutexLock lock(state->mutex);
  // Once the start is over, every message is dropped; during the start, only the last one is kept.
  if (!state->starting) return;
  state->start_failure = line;
  // Trailing newlines and full stops are stripped, so the message reads cleanly after ": " in the
  // error.
  while (!state->start_failure.empty() &&
         (state->start_failure.back() == '\n' || state->start_failure.back() == '.'))
    state->start_failure.pop_back();
}

}  // namespace

std::unique_ptr<HttpEndpoint> HttpEndpoint::Start(int listen_fd, const WebConfig& config,
                                                  std::vector<Page> pages, std::string* error,
                                                  const EndpointLimits& limits) {
  auto state = std::make_unique<State>();
  state->tls = config.tls;
  // Passwords are checked only when users are configured; otherwise requests skip basic
  // authentication.
  if (!config.users.empty())
    state->passwords.emplace(config.users, limits.password_checks_per_second);
  // made is sized before pages moves in, with one slot per page.
  state->made.resize(pages.size());
  state->pages = std::move(pages);
  state->limits = limits;

  // Runs one internal polling thread on epoll, and ITC lets MHD_stop_daemon wake it.
  unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG;
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_LISTEN_SOCKET, listen_fd, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, limits.connections, nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connections_per_address, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.idle_timeout.count()), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits.request_bytes), nullptr},
      {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&OnConnection), state.get()},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&OnRequestEnd), state.get()},
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&OnLibraryMessage), state.get()},
  };
  if (state->tls) {
    flags |= MHD_USE_TLS;
    const TlsConfig& tls = *state->tls;
    // These point into state->tls, which lives as long as the daemon.
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(tls.cert_pem.c_str())});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(tls.key_pem.c_str())});
    if (!tls.priorities.empty())
      options.push_back(
          {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(tls.priorities.c_str())});
    if (!tls.client_ca_pem.empty())  // the library then asks every client for its certificate
      options.push_back(
          {MHD_OPTION_HTTPS_MEM_TRUST, 0, const_cast<char*>(tls.client_ca_pem.c_str())});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});

  // No port is given: the daemon uses listen_fd from the options.
  state->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &OnRequest, state.get(),
                                   MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
  {
    MutexLock lock(state->mutex);
    // Start is over, so later library messages are dropped.
    state->starting = false;
    if (!state->daemon) {
      *error = "the HTTP server did not start" +
               (state->start_failure.empty() ? "" : ": " + state->start_failure);
      return nullptr;
    }
  }
  // Started only after the daemon is running, so a failed start leaves no thread to join.
  state->deadlines = std::thread([s = state.get()] { s->EnforceDeadlines(); });
  return std::unique_ptr<HttpEndpoint>(new HttpEndpoint(std::move(state)));
}

HttpEndpoint::HttpEndpoint(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The library's thread ends first (every connection closed), then the deadlines' thread.
HttpEndpoint::~HttpEndpoint() {
  // Stopping the daemon closes every connection through OnConnection before stopping is set, so
  // the deadlines thread then finds an empty set and ends.
  MHD_stop_daemon(state_->daemon);
  {
    MutexLock lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  state_->deadlines.join();
}

bool HttpEndpoint::Tls() const { return state_->tls.has_value(); }

}  // namespace web
