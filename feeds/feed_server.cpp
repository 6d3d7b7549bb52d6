/*
 * Answers HTTP requests for feeds, an index page, an OPML list and a health check through a
 * libmicrohttpd daemon. A feed request first starts the harvests that are due; while they run its
 * connection is suspended, and a waiter thread resumes it when they end or its time is up. The
 * handler then runs again and answers from the coordinator's snapshots, through a cache of
 * rendered bodies. Bind starts the daemon and the waiter, Run blocks until Stop has finished, and
 * Stop takes the parts down in a fixed order.
 */
#include "feeds/feed_server.h"

#include <microhttpd.h>

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "feeds/conditional_request.h"
#include "feeds/connection_deadlines.h"
#include "feeds/feed_address.h"
#include "feeds/feed_path.h"
#include "feeds/feed_writers.h"
#include "feeds/index_page.h"
#include "feeds/opml_writer.h"
#include "feeds/served_feed.h"
#include "feeds/time_text.h"

namespace harvester {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Every limit of the server in one place (the table in feeds/README.md).
// Connections: in all, and from one client address (on loopback every local program shares
// 127.0.0.1, so one address may take half).
constexpr unsigned kMaxConnections = 512;
constexpr unsigned kMaxConnectionsPerAddress = 256;
// Memory of one connection: the request head is read into it, so a longer head is refused
// while it is still being read (431), whatever the checks below would say of it.
constexpr std::size_t kConnectionMemory = 32 * 1024;
// Measured on the raw target, its query included.
constexpr std::size_t kMaxRequestTarget = 8192;  // 414
constexpr std::size_t kMaxHeaderLine = 8192;     // 400
constexpr std::size_t kMaxHeaderCount = 64;      // 431
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxBodyBytes = 1024;  // 413; readers send GET requests without a body
// The library does not apply this timeout to a suspended connection, so a request may wait longer
// than this for a harvest.
constexpr unsigned kIdleSeconds = 5;         // no byte either way: the connection is closed
constexpr std::chrono::seconds kAnswerDeadline{30};  // to take a whole answer
constexpr std::size_t kMaxFeedEntries = 500;
constexpr std::size_t kMaxHarvestErrorBytes = 1024;

// poll(): with epoll, a connection accepted as others closed at the limit was seen to sit
// unread until its idle timeout.
#ifdef _WIN32
constexpr unsigned kPolling = MHD_USE_AUTO;
#else
constexpr unsigned kPolling = MHD_USE_POLL;
#endif

constexpr const char* kText = "text/plain; charset=utf-8";

// One finished feed body with its validators. It is complete before it enters the cache and is not
// changed afterwards, so requests can go on sending it after the cache has replaced it.
struct RenderedFeed {
  std::string key;  // the generations it was built from
  std::string body;
  std::string entityTag;
  FeedTime lastModified{};
};

// One request, from its request line to its answer's end (the library's per-request pointer).
struct Request {
  std::string target;
  std::string client;
  std::string method;
  // Taken when the request line arrives, so the logged time leaves out the idle time before it on
  // a kept-alive connection.
  SteadyClock::time_point start = SteadyClock::now();
  // The library calls the access handler several times for one request; this makes the head's
  // checks run once.
  bool headRead = false;  // the access handler has seen it
  bool waited = false;    // it was suspended for a harvest and is back
  int status = 0;         // 0: the library answered (or dropped) it without us
  // The size of the body that was queued, zero for HEAD; an answer cut off midway still logs its
  // full size.
  std::size_t bytes = 0;
};

// A body the library sends straight from memory kept alive by its owner (the library only
// reads the buffer).
template <class Owner>
MHD_Response* ResponseOver(std::shared_ptr<Owner> owner, const std::string& body) {
  // A shared_ptr cannot travel through the library's void pointer, so a copy on the heap does, and
  // the release callback deletes it when the response is destroyed. The body must belong to the
  // owner, or nothing would keep its bytes alive.
  auto* keep = new std::shared_ptr<Owner>(std::move(owner));
  const auto release = [](void* cls) { delete static_cast<std::shared_ptr<Owner>*>(cls); };
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      body.size(), const_cast<char*>(body.data()), release, keep);
  // No response means no release callback, so the copy is deleted here.
  if (response == nullptr) delete keep;
  return response;
}

// The client's numeric address for the log; "-" when the library has none or the family is neither
// IPv4 nor IPv6.
std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "-";
  char text[INET6_ADDRSTRLEN] = "-";
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

// A missing header and an empty one look the same here. The Host check needs the difference and so
// asks the library directly.
std::string HeaderValue(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value == nullptr ? std::string() : value;
}

// The request's headers against the count and size limits.
struct HeaderTally {
  std::size_t count = 0;
  std::size_t bytes = 0;
  std::size_t longestLine = 0;
};
MHD_Result CountHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char*,
                       size_t valueSize) {
  (void)key;
  auto* tally = static_cast<HeaderTally*>(cls);
  // The 4 stands for the colon, the space and the line end: "Host" with the value "x" counts 4 + 1
  // + 4 = 9 bytes.
  const std::size_t line = keySize + valueSize + 4;
  ++tally->count;
  tally->bytes += line;
  tally->longestLine = std::max(tally->longestLine, line);
  // Any other result would end the iteration and leave the later headers uncounted.
  return MHD_YES;
}

}  // namespace

// The whole server behind the public class. The library's thread runs the callbacks, the waiter
// thread runs WakeWaiting, and callers use Run, Stop and SetSources; what they share sits behind
// the mutexes declared at the end.
struct FeedServer::Impl {
  // Members are initialized in the order they are declared, so the clock and the sources can read
  // the config and the coordinator can use all three. The default clock gives whole seconds, as
  // HTTP dates do: a change at 12:00:00.4 would count as later than the 12:00:00 a reader sends
  // back.
  explicit Impl(FeedServerConfig configIn)
      : config(std::move(configIn)),
        clock(config.clock ? config.clock
                           : [] { return std::chrono::floor<std::chrono::seconds>(
                                      std::chrono::system_clock::now()); }),
        sources(std::make_shared<const std::vector<FeedSource>>(config.sources)),
        coordinator(Numbers(*sources), config.harvest, clock, config.minInterval,
                    [this] { HarvestsChanged(); }) {}

  // The threads must end before the members go, since their callbacks use nearly all of them.
  ~Impl() { Stop(); }

  static std::vector<int> Numbers(const std::vector<FeedSource>& list) {
    std::vector<int> numbers;
    for (const FeedSource& source : list)
      numbers.push_back(source.number);
    return numbers;
  }

  // The lock covers only the copying of the pointer. A caller keeps the list it got even if
  // SetSources swaps in another, and must hold that pointer as long as it uses a FeedSource
  // inside.
  std::shared_ptr<const std::vector<FeedSource>> Sources() const {
    std::lock_guard lock(sourcesMutex);
    return sources;
  }

  // ---- starting and stopping ----

  bool Start() {
    // Large enough for either address family, and zeroed so that the fields not set below are
    // defined.
    sockaddr_storage address{};
    const bool v6 = config.bindAddress.find(':') != std::string::npos;
    if (v6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(static_cast<std::uint16_t>(config.port));
      // inet_pton reads numeric addresses only: "::1" works, a host name makes Start fail.
      if (inet_pton(AF_INET6, config.bindAddress.c_str(), &in6->sin6_addr) != 1) return false;
    } else {
      auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
      in4->sin_family = AF_INET;
      in4->sin_port = htons(static_cast<std::uint16_t>(config.port));
      if (inet_pton(AF_INET, config.bindAddress.c_str(), &in4->sin_addr) != 1) return false;
    }
    // One library thread serves all connections, so a handler that blocked would hold up every
    // reader. Suspending needs its own flag here.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | kPolling | MHD_ALLOW_SUSPEND_RESUME;
    if (v6) flags |= MHD_USE_IPv6;
    // The port argument is 0 because the socket address option carries the port. Callbacks may run
    // before this call returns, hence before the members below are set.
    daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::OnRequest, this,  //
                              MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
                              MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,  //
                              MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress,
                              MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,  //
                              MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,            //
                              MHD_OPTION_URI_LOG_CALLBACK, &Impl::OnRequestLine, this,
                              MHD_OPTION_NOTIFY_COMPLETED, &Impl::OnCompleted, this,    //
                              MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnConnection, this,  //
                              MHD_OPTION_END);
    if (daemon == nullptr) return false;
    // With a configured port of 0 the system picks one, and only the daemon can tell which.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    port = info == nullptr ? config.port : info->port;
    // A request suspended before this thread starts is not lost: the first pass looks at the whole
    // waiting list before it sleeps.
    waiter = std::jthread([this](std::stop_token stop) { WakeWaiting(stop); });
    return true;
  }

  // Waits for stopped, not stopping, so it returns only after the daemon has closed its
  // connections. If Stop came first it returns at once.
  void Run() {
    std::unique_lock lock(waitMutex);
    stoppedChanged.wait(lock, [this] { return stopped; });
  }

  void Stop() {
    // A second caller blocks here until the first is done, then finds stopped set and returns.
    std::lock_guard once(stopMutex);
    {
      std::lock_guard lock(waitMutex);
      if (stopped) return;
      // Set under the mutex that Wait takes: a request either joined the list before this, and the
      // waiter's last pass resumes it, or it sees the flag and does not suspend. The mutex is let
      // go before the coordinator stops, because HarvestsChanged needs it.
      stopping = true;
    }
    coordinator.Stop();  // cancels harvests, and so wakes the waiter
    if (waiter.joinable()) {
      waiter.request_stop();
      waiter.join();  // every waiting request is resumed
    }
    // The library requires that no connection is still suspended when its daemon stops, so this
    // must follow the waiter's join.
    if (daemon != nullptr) MHD_stop_daemon(daemon);  // closes every connection
    daemon = nullptr;
    {
      std::lock_guard lock(waitMutex);
      stopped = true;
    }
    stoppedChanged.notify_all();
  }

  // ---- the library's callbacks (no exception may leave them) ----

  static void* OnRequestLine(void*, const char* target, MHD_Connection* connection) {
    try {
      // The library carries this pointer through the request's calls, and OnCompleted takes it
      // back and deletes it. Being made before the headers are read, it also lets requests that
      // the library refuses itself appear in the log.
      auto* request = new Request;
      request->target = target == nullptr ? "" : target;
      request->client = ClientAddress(connection);
      return request;
    } catch (...) {
      // Null is allowed: OnRequest then makes an empty Request of its own.
      return nullptr;
    }
  }

  static void OnConnection(void* cls, MHD_Connection* connection, void** socketContext,
                           MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      // Without a socket there is no entry, and the connection has only the idle timeout.
      if (info == nullptr) return;
      try {
        *socketContext = self->deadlines.Add(info->connect_fd, self->config.requestDeadline);
      } catch (...) {
        *socketContext = nullptr;
      }
    } else if (*socketContext != nullptr) {
      // Once the entry is gone the watcher cannot shut down this socket number, which the system
      // may soon give to another connection.
      self->deadlines.Remove(static_cast<ConnectionDeadlines::Entry*>(*socketContext));
      *socketContext = nullptr;
    }
  }

  // Does nothing for a connection that has no entry, because its socket was unknown or Add threw.
  void SetDeadline(MHD_Connection* connection, std::optional<SteadyClock::duration> within) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info != nullptr && info->socket_context != nullptr)
      deadlines.Set(static_cast<ConnectionDeadlines::Entry*>(info->socket_context), within);
  }

  static void OnCompleted(void* cls, MHD_Connection* connection, void** requestContext,
                          MHD_RequestTerminationCode) {
    auto* self = static_cast<Impl*>(cls);
    // Takes ownership back from the library, so the Request is freed on every way out, with or
    // without a log.
    std::unique_ptr<Request> request(static_cast<Request*>(*requestContext));
    *requestContext = nullptr;
    // Kept alive, the connection has the same time again for its next request.
    self->SetDeadline(connection, self->config.requestDeadline);
    if (request == nullptr || !self->config.requestLog) return;
    try {
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() -
                                                                              request->start);
      std::string line = request->client + " \"" + request->method + " " + request->target + "\" " +
                         (request->status == 0 ? "-" : std::to_string(request->status)) + " " +
                         std::to_string(request->bytes) + " bytes " + std::to_string(took.count()) +
                         " ms";
      // The target is the client's text. Replacing control and non-ASCII bytes keeps each request
      // on one line.
      for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
      }
      // Calls of the log function do not overlap, so it needs no lock of its own against this
      // server.
      std::lock_guard lock(self->logMutex);
      self->config.requestLog(line);
    } catch (...) {
    }
  }

  static MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*,
                              const char* method, const char*, const char*, size_t* uploadSize,
                              void** requestContext) {
    auto* self = static_cast<Impl*>(cls);
    try {
      // Covers the case where OnRequestLine gave null. The target is then empty and ends in a 404.
      if (*requestContext == nullptr) *requestContext = new Request;
      return self->Handle(connection, method, uploadSize, *static_cast<Request*>(*requestContext));
    } catch (...) {
      return MHD_NO;  // closes the connection
    }
  }

  // ---- answering ----

  MHD_Result Handle(MHD_Connection* connection, const char* method, size_t* uploadSize,
                    Request& request) {
    // The first call brings only the head, later ones the body piece by piece, and the last an
    // upload size of zero. A resumed request comes in again with headRead set and goes straight on
    // to the path.
    if (!request.headRead) {
      request.headRead = true;
      request.method = method;
      if (const auto refusal = Refusal(connection, request)) {
        return Answer(connection, request, refusal->first, refusal->second);
      }
      if (!HeaderValue(connection, MHD_HTTP_HEADER_CONTENT_LENGTH).empty() && *uploadSize == 0) {
        return MHD_YES;  // a short body (its length checked above): read and dropped below
      }
    }
    // Setting the size to zero tells the library that the piece was consumed; otherwise it would
    // offer the same bytes again.
    if (*uploadSize != 0) {
      *uploadSize = 0;
      return MHD_YES;
    }
    // From here until Queue sets the answer's deadline, a waiting request is bounded by
    // harvestWait instead.
    SetDeadline(connection, std::nullopt);  // the request is in; its time now is the answer's
    const std::string path = PathOf(request.target);
    if (path == "/") {
      const auto list = Sources();
      return Answer(connection, request, 200, IndexPage(*list, coordinator.Peek()),
                    "text/html; charset=utf-8");
    }
    if (path == "/healthz") return Answer(connection, request, 200, "ok\n");
    if (path == "/feeds.opml") {
      return Answer(connection, request, 200, Opml(*Sources()), "text/x-opml; charset=utf-8");
    }
    // Numbers and "all" are tried before slugs. "/feed/007.atom" is not a number in
    // ParseFeedPath's spelling and goes on to the slug lookup.
    if (const auto feed = ParseFeedPath(path)) {
      if (feed->all) return ServeFeed(connection, request, *feed);
      // A number of this run's list answers with its source's slug address for good, so a
      // subscription made by number follows its source when numbers move later.
      const auto list = Sources();
      const FeedSource* source = SourceNumbered(*list, feed->number);
      if (source == nullptr) return Answer(connection, request, 404, "Not found\n");
      const std::string moved = SelfLink(SlugFeedPath(source->slug, feed->format));
      return Answer(connection, request, 301, "Moved to " + moved + "\n", kText,
                    {{"Location", moved}});
    }
    if (const auto slug = ParseSlugFeedPath(path)) {
      const auto list = Sources();
      // Decoded slugs are compared, so different percent-encodings of one slug find the same
      // source.
      const auto source = std::find_if(list->begin(), list->end(),
                                       [&](const FeedSource& s) { return s.slug == slug->slug; });
      if (source != list->end()) {
        // From here the feed goes by its number, which is also its key in the cache.
        return ServeFeed(connection, request, FeedPath{false, source->number, slug->format});
      }
    }
    return Answer(connection, request, 404, "Not found\n");
  }

  // Every feed, by its slug address, for a reader's import.
  std::string Opml(const std::vector<FeedSource>& list) const {
    std::vector<OpmlFeed> feeds;
    for (const FeedSource& source : list) {
      feeds.push_back(
          {source.name, source.siteLink, SelfLink(SlugFeedPath(source.slug, FeedFormat::Atom))});
    }
    return WriteOpml("Activity harvester feeds", feeds);
  }

  static std::string PathOf(const std::string& target) {
    // Without a "?" find gives npos and substr keeps the whole target. The path stays
    // percent-encoded, as ParseSlugFeedPath needs it: once decoded, "%2F" could not be told from a
    // real slash.
    return target.substr(0, target.find('?'));
  }

  // Why the request is not answered, when it is not.
  std::optional<std::pair<int, std::string>> Refusal(MHD_Connection* connection,
                                                     const Request& request) const {
    // The checks run in this order and the first that fails decides the status; no value means the
    // request goes on.
    if (request.target.size() > kMaxRequestTarget) {
      return std::pair{414, std::string("Request target too long\n")};
    }
    HeaderTally tally;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &CountHeader, &tally);
    if (tally.longestLine > kMaxHeaderLine) {
      return std::pair{400, std::string("Header line too long\n")};
    }
    // Exactly 64 headers still pass, the 65th is refused.
    if (tally.count > kMaxHeaderCount || tally.bytes > kMaxHeaderBytes) {
      return std::pair{431, std::string("Request header fields too large\n")};
    }
    if (request.method != MHD_HTTP_METHOD_GET && request.method != MHD_HTTP_METHOD_HEAD) {
      return std::pair{405, std::string("Only GET and HEAD are answered\n")};
    }
    const std::string length = HeaderValue(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    // all_of is true for an empty string, so a request without a length passes.
    const bool digits =
        std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A transfer encoding is refused outright, since it announces no length to check. The
    // four-digit cap comes before stoul, which therefore cannot overflow: "1024" passes, "1025" is
    // too large and "01024" too long.
    if (!HeaderValue(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING).empty() || !digits ||
        length.size() > 4 || (!length.empty() && std::stoul(length) > kMaxBodyBytes)) {
      return std::pair{413, std::string("Request body too large\n")};
    }
    // A web page that rebinds its own name to this address sends that name as Host.
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Host");
    // A request without a Host header passes, but one with an empty value is still checked.
    if (host != nullptr && !HostAllowed(host, config.bindAddress, port)) {
      return std::pair{403, std::string("Unknown Host: ask for localhost or 127.0.0.1\n")};
    }
    return std::nullopt;
  }

  MHD_Result Answer(MHD_Connection* connection, Request& request, int status, std::string body,
                    const char* type = kText,
                    const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    // The text moves to the heap because the library sends it after this function has returned.
    auto owner = std::make_shared<const std::string>(std::move(body));
    // The owner is passed as a copy, so its size can still be read whichever argument is evaluated
    // first.
    return Queue(connection, request, status, ResponseOver(owner, *owner), owner->size(), type,
                 headers);
  }

  MHD_Result Queue(MHD_Connection* connection, Request& request, int status, MHD_Response* response,
                   std::size_t bytes, const char* type,
                   const std::vector<std::pair<std::string, std::string>>& headers) {
    // The library closes the connection on MHD_NO.
    if (response == nullptr) return MHD_NO;
    // A 304 passes no type, as it has no body to describe.
    if (type != nullptr) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    for (const auto& [name, value] : headers)
      MHD_add_response_header(response, name.c_str(), value.c_str());
    request.status = status;
    request.bytes = request.method == MHD_HTTP_METHOD_HEAD ? 0 : bytes;
    // Set before queueing, so the time covers the whole sending.
    SetDeadline(connection, kAnswerDeadline);
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(status), response);
    // Drops only this function's reference. A queued response keeps its own until it is sent, and
    // then the release callback frees the body's owner.
    MHD_destroy_response(response);
    return queued;
  }

  MHD_Result ServeFeed(MHD_Connection* connection, Request& request, const FeedPath& path) {
    // One list serves the whole answer, so the check below, the lookup in Rendered and the links
    // agree even if SetSources runs meanwhile.
    const auto list = Sources();
    std::vector<int> numbers;
    if (path.all) {
      numbers = Numbers(*list);
    } else {
      if (SourceNumbered(*list, path.number) == nullptr) {
        return Answer(connection, request, 404, "Not found\n");
      }
      numbers.push_back(path.number);
    }
    // The waited flag comes first, so a request is suspended at most once, even if its harvest is
    // due again when it returns. When Wait declines because the server is stopping, the answer is
    // made from what is there.
    if (!request.waited && coordinator.StartDue(numbers) && Wait(connection, request, numbers)) {
      return MHD_YES;  // answered when the harvest ends or the wait is over
    }

    const std::vector<SourceSnapshot> snapshots = coordinator.Snapshots(numbers);
    const std::string errors = HarvestErrorText(snapshots, path.all, kMaxHarvestErrorBytes);
    // One source with rows is enough for the feed of all. For a single source this check also
    // ensures that Rendered has a harvest to build from.
    const bool anyRows = std::any_of(snapshots.begin(), snapshots.end(),
                                     [](const SourceSnapshot& s) { return s.rows != nullptr; });
    if (!anyRows) {
      return Answer(connection, request, 503, "No feed yet: " + errors + "\n", kText,
                    {{"X-Harvest-Error", errors},
                     {"Retry-After", std::to_string(config.minInterval.count())}});
    }

    const auto feed = Rendered(*list, path, snapshots);
    // Collected before the comparison, because a 304 carries the same validators and harvest
    // errors as a 200.
    std::vector<std::pair<std::string, std::string>> headers = {
        {"ETag", feed->entityTag}, {"Last-Modified", HttpTime(feed->lastModified)}};
    if (!errors.empty()) headers.emplace_back("X-Harvest-Error", errors);
    if (NotModified(HeaderValue(connection, "If-None-Match"),
                    HeaderValue(connection, "If-Modified-Since"), feed->entityTag,
                    feed->lastModified)) {
      return Answer(connection, request, 304, "", nullptr, headers);
    }
    // Sent straight from the cached feed, without a copy per request; the library sends the
    // whole body and ignores Range.
    return Queue(connection, request, 200, ResponseOver(feed, feed->body), feed->body.size(),
                 std::string(FeedContentType(path.format)).c_str(), headers);
  }

  // The pointer leads into the given list and is good only while that list lives.
  static const FeedSource* SourceNumbered(const std::vector<FeedSource>& list, int number) {
    const auto source = std::find_if(list.begin(), list.end(),
                                     [&](const FeedSource& s) { return s.number == number; });
    return source == list.end() ? nullptr : &*source;
  }

  // The address of a path on this server.
  std::string SelfLink(const std::string& path) const {
    const std::string host = config.bindAddress.find(':') != std::string::npos
                                 ? "[" + config.bindAddress + "]"
                                 : config.bindAddress;
    return "http://" + host + ":" + std::to_string(port) + path;
  }

  // A feed's own address: its source's slug address, or the feed of all.
  static std::string FeedAddress(const std::vector<FeedSource>& list, const FeedPath& path) {
    const FeedSource* source = path.all ? nullptr : SourceNumbered(list, path.number);
    if (source != nullptr) return SlugFeedPath(source->slug, path.format);
    return std::string("/feed/all") + (path.format == FeedFormat::Atom ? ".atom" : ".rss");
  }

  // The feed for these snapshots, built once per change of their rows; one per feed and format.
  std::shared_ptr<const RenderedFeed> Rendered(const std::vector<FeedSource>& list,
                                               const FeedPath& path,
                                               const std::vector<SourceSnapshot>& snapshots) {
    // The comma keeps lists apart: generations 1 and 23 give "1,23,", while 12 and 3 give "12,3,".
    std::string key;
    for (const SourceSnapshot& snapshot : snapshots)
      key += std::to_string(snapshot.generation) + ",";
    // ParseFeedPath never returns 0 as a number, so 0 is free to mean the feed of all.
    const std::pair cacheKey{path.all ? 0 : path.number, path.format};
    {
      // Held for the lookup only; building and writing a feed happen without it.
      std::lock_guard lock(renderedMutex);
      const auto cached = rendered.find(cacheKey);
      if (cached != rendered.end() && cached->second->key == key) return cached->second;
    }
    std::vector<SourceHarvest> harvests;
    FeedTime lastModified{};
    for (const SourceSnapshot& snapshot : snapshots) {
      const FeedSource* source = SourceNumbered(list, snapshot.number);
      // A source that has no rows yet is left out of the feed of all, and its failure with it;
      // HarvestErrorText still receives its snapshot.
      if (!snapshot.rows || source == nullptr) continue;
      // The time of the last change stands in for the run's time, so it dates the rows that have
      // neither a first-seen time nor a usable page date.
      harvests.push_back({*source, *snapshot.rows, snapshot.changedAt, snapshot.failure});
      lastModified = std::max(lastModified, snapshot.changedAt);
      // A failure adds an entry without touching the rows. With rows changed at 10:00 and a
      // failure since 12:00, the date must be 12:00, or a reader that asks by date would miss the
      // entry.
      if (snapshot.failure) lastModified = std::max(lastModified, snapshot.failure->since);
    }
    const FeedOptions options{SelfLink(FeedAddress(list, path))};
    Feed feed = path.all ? BuildAllSourcesFeed(harvests, options)
                         : BuildSourceFeed(harvests.front(), options);
    // Trimmed before writing, so the tag below describes exactly the bytes that are sent.
    KeepNewestEntries(feed, kMaxFeedEntries);
    auto result = std::make_shared<RenderedFeed>(
        RenderedFeed{key, WriteFeed(feed, path.format), {}, lastModified});
    result->entityTag = EntityTag(result->body);
    std::lock_guard lock(renderedMutex);
    // Takes the place of the older body under this key. Requests still sending that one hold their
    // own pointer to it.
    rendered[cacheKey] = result;
    return result;
  }

  // ---- waiting for harvests without a thread ----

  struct Waiting {
    // Plain pointers suffice: a suspended connection is not completed by the library, so it and
    // its Request stay alive until the waiter resumes them.
    MHD_Connection* connection;
    Request* request;
    std::vector<int> numbers;
    SteadyClock::time_point until;
  };

  // Suspends the request until its harvests end or the wait is over; false when stopping.
  bool Wait(MHD_Connection* connection, Request& request, std::vector<int> numbers) {
    // Held across suspending and listing, so the waiter cannot resume the connection before it is
    // both suspended and listed. Once this returns true the waiter may resume it at any moment,
    // and the caller must leave it alone.
    std::lock_guard lock(waitMutex);
    if (stopping) return false;
    MHD_suspend_connection(connection);
    request.waited = true;
    waiting.push_back(
        {connection, &request, std::move(numbers), SteadyClock::now() + config.harvestWait});
    // The harvest may have ended between StartDue and this point, with its signal already used up.
    // The flag makes the waiter ask the coordinator again at once.
    rescan = true;
    waitChanged.notify_all();
    return true;
  }

  void HarvestsChanged() {
    {
      // Changed under the mutex, so the signal cannot fall between the waiter's test of the flag
      // and its sleep.
      std::lock_guard lock(waitMutex);
      rescan = true;
    }
    waitChanged.notify_all();
  }

  void WakeWaiting(std::stop_token stop) {
    std::unique_lock lock(waitMutex);
    for (;;) {
      // Read once per pass, so the pass that ends the thread has resumed every entry first. A stop
      // that arrives later in the pass ends the wait below at once and is seen on the next round.
      const bool ending = stop.stop_requested();
      const auto now = SteadyClock::now();
      auto next = now + std::chrono::seconds(1);
      std::erase_if(waiting, [&](const Waiting& w) {
        // The coordinator is asked while waitMutex is held, and its callback takes waitMutex too.
        // The callback must therefore not run under a lock that Harvesting needs.
        if (ending || w.until <= now || !coordinator.Harvesting(w.numbers)) {
          // The library calls OnRequest again with the same Request, whose waited flag now leads
          // past the wait to the snapshots.
          MHD_resume_connection(w.connection);
          return true;
        }
        next = std::min(next, w.until);
        return false;
      });
      if (ending) return;
      // Sleeps until the nearest limit, one second at most. The exchange clears the flag as it is
      // read, so each signal causes one new pass.
      waitChanged.wait_until(lock, stop, next, [this] { return std::exchange(rescan, false); });
    }
  }

  FeedServerConfig config;
  FeedClock clock;
  mutable std::mutex sourcesMutex;
  // Replaced as a whole under sourcesMutex, never edited in place.
  std::shared_ptr<const std::vector<FeedSource>> sources;
  // The waiter's state comes before the coordinator, whose callback uses it.
  std::mutex waitMutex;
  std::condition_variable_any waitChanged;
  std::condition_variable_any stoppedChanged;
  bool rescan = false;
  bool stopping = false;
  bool stopped = false;
  std::vector<Waiting> waiting;
  HarvestCoordinator coordinator;
  std::mutex stopMutex;
  std::mutex logMutex;
  std::mutex renderedMutex;
  // Holds at most one body per feed and format; SetSources empties it.
  std::map<std::pair<int, FeedFormat>, std::shared_ptr<const RenderedFeed>> rendered;
  // The daemon's callbacks use its entries, so the daemon must be stopped before this is
  // destroyed.
  ConnectionDeadlines deadlines;
  MHD_Daemon* daemon = nullptr;
  std::atomic<int> port{0};  // read by the event thread, which starts before it is known
  std::jthread waiter;
};

FeedServer::FeedServer(FeedServerConfig config)
    : impl_(std::make_unique<Impl>(std::move(config))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
FeedServer::~FeedServer() = default;

bool FeedServer::Bind() {
  return impl_->Start();
}

int FeedServer::Port() const {
  // Zero means that the daemon has not reported its port yet; the configured one is given instead.
  const int port = impl_->port;
  return port != 0 ? port : impl_->config.port;
}

void FeedServer::Run() {
  impl_->Run();
}

void FeedServer::Stop() {
  impl_->Stop();
}

void FeedServer::SetSources(std::vector<FeedSource> sources) {
  auto next = std::make_shared<const std::vector<FeedSource>>(std::move(sources));
  std::vector<int> changed;
  {
    std::lock_guard lock(impl_->sourcesMutex);
    for (const FeedSource& source : *next) {
      const FeedSource* before = Impl::SourceNumbered(*impl_->sources, source.number);
      // Lists numbers that now stand for another source or page. A new number has no predecessor
      // and is not listed, nor is one whose name or slug alone changed: the cleared cache is
      // enough for that.
      if (before != nullptr &&
          (before->identity != source.identity || before->siteLink != source.siteLink)) {
        changed.push_back(source.number);
      }
    }
    impl_->sources = next;
  }
  // Called after sourcesMutex is released, so requests can read the new list while the coordinator
  // adjusts.
  impl_->coordinator.SetNumbers(Impl::Numbers(*next), changed);
  std::lock_guard lock(impl_->renderedMutex);
  // The cache's keys hold generations, not names: a renamed source with unchanged rows would
  // otherwise keep its old title.
  impl_->rendered.clear();  // names may have changed, and the feed of all sources
}

}  // namespace harvester
