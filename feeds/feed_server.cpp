#include "feeds/feed_server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "feeds/conditional_request.h"
#include "feeds/feed_writers.h"
#include "feeds/index_page.h"
#include "feeds/time_text.h"

namespace harvester {
namespace {

// Every limit of the server in one place (the table in feeds/README.md). The request line and
// each header line are limited by cpp-httplib itself to 8192 bytes (414 and 400).
constexpr std::size_t kMaxHeaderCount = 64;
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxBodyBytes = 1024;  // readers send GET requests without a body
// Each feed (a source's, or the one of all sources) may have this many requests waiting for its
// harvest at once; a request beyond that gets its answer at once. The workers are enough for every
// feed's waiting requests plus kFreeWorkers, so a slow source never holds up another feed.
constexpr int kMaxWaitingPerFeed = 10;
constexpr int kFreeWorkers = 8;
constexpr int kMaxWorkers = 256;
constexpr std::chrono::seconds kReadTimeout{5};
constexpr std::chrono::seconds kWriteTimeout{5};
constexpr std::chrono::seconds kKeepAliveTimeout{2};
constexpr std::size_t kKeepAliveMaxCount = 1000;

// A header value made of printable ASCII only: causes may quote what a site sent.
std::string HeaderSafe(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return text;
}

struct RenderedFeed {
  std::string key;  // the generations it was built from
  std::string body;
  std::string entityTag;
  FeedTime lastModified{};
};

// Requests that may wait for one feed's harvest, and workers for the given number of sources.
int WaitingPerFeed(std::size_t sources) {
  const int feeds = static_cast<int>(sources) + 1;
  return std::clamp((kMaxWorkers - kFreeWorkers) / feeds, 1, kMaxWaitingPerFeed);
}
int Workers(std::size_t sources) {
  return WaitingPerFeed(sources) * (static_cast<int>(sources) + 1) + kFreeWorkers;
}

// The requests waiting for each feed's harvest; a slot counts one for as long as it lives.
class WaitingRequests {
 public:
  explicit WaitingRequests(int perFeed) : perFeed_(perFeed) {}

  class Slot {
   public:
    Slot(WaitingRequests& owner, int feed) : owner_(owner), feed_(feed) {
      std::lock_guard lock(owner_.mutex_);
      granted_ = owner_.waiting_[feed_]++ < owner_.perFeed_;
    }
    ~Slot() {
      std::lock_guard lock(owner_.mutex_);
      --owner_.waiting_[feed_];
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    bool granted() const { return granted_; }

   private:
    WaitingRequests& owner_;
    int feed_;
    bool granted_ = false;
  };

 private:
  const int perFeed_;
  std::mutex mutex_;
  std::map<int, int> waiting_;
};

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  return address == "localhost" || address == "::1" || address.starts_with("127.");
}

struct FeedServer::Impl {
  explicit Impl(FeedServerConfig configIn)
      : config(std::move(configIn)),
        clock(config.clock ? config.clock
                           : [] { return std::chrono::floor<std::chrono::seconds>(
                                      std::chrono::system_clock::now()); }),
        coordinator(Numbers(config.sources), config.harvest, clock, config.minInterval),
        waitingRequests(WaitingPerFeed(config.sources.size())) {
    ConfigureLimits();
    Route();
  }

  static std::vector<int> Numbers(const std::vector<FeedSource>& sources) {
    std::vector<int> numbers;
    for (const FeedSource& source : sources)
      numbers.push_back(source.number);
    return numbers;
  }

  void ConfigureLimits() {
    http.new_task_queue = [workers = Workers(config.sources.size())] {
      return new httplib::ThreadPool(static_cast<std::size_t>(workers));
    };
    http.set_payload_max_length(kMaxBodyBytes);
    // The library's default also sets SO_REUSEPORT, which would let a second server share the
    // port without a word; a busy port must be reported instead.
    http.set_socket_options([](socket_t socket) {
      const int yes = 1;
      setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
    });
    http.set_read_timeout(kReadTimeout);
    http.set_write_timeout(kWriteTimeout);
    http.set_keep_alive_timeout(kKeepAliveTimeout.count());
    http.set_keep_alive_max_count(kKeepAliveMaxCount);
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
      std::size_t bytes = 0;
      for (const auto& [name, value] : request.headers)
        bytes += name.size() + value.size() + 4;
      if (request.headers.size() <= kMaxHeaderCount && bytes <= kMaxHeaderBytes) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      response.status = 431;
      response.set_content("Request header fields too large\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    });
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
          if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          response.set_content(response.status == 404 ? "Not found\n" : "Request refused\n",
                               "text/plain; charset=utf-8");
          return httplib::Server::HandlerResponse::Handled;
        }));
  }

  void Route() {
    http.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(IndexPage(config.sources, coordinator.Peek()),
                           "text/html; charset=utf-8");
    });
    http.Get("/healthz", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("ok\n", "text/plain; charset=utf-8");
    });
    http.Get(R"(/feed/([0-9]{1,9}|all)\.(atom|rss))",
             [this](const httplib::Request& request, httplib::Response& response) {
               ServeFeed(request, response);
             });
  }

  const FeedSource* SourceNumbered(int number) const {
    const auto source = std::find_if(config.sources.begin(), config.sources.end(),
                                     [&](const FeedSource& s) { return s.number == number; });
    return source == config.sources.end() ? nullptr : &*source;
  }

  std::string SelfLink(const std::string& path) const {
    const std::string host = config.bindAddress.find(':') != std::string::npos
                                 ? "[" + config.bindAddress + "]"
                                 : config.bindAddress;
    return "http://" + host + ":" + std::to_string(port) + path;
  }

  void ServeFeed(const httplib::Request& request, httplib::Response& response) {
    const bool all = request.matches[1] == "all";
    const FeedFormat format = request.matches[2] == "atom" ? FeedFormat::Atom : FeedFormat::Rss;
    std::vector<int> numbers;
    if (all) {
      numbers = Numbers(config.sources);
    } else {
      const int number = std::stoi(request.matches[1]);
      if (SourceNumbered(number) == nullptr) {
        response.status = 404;
        return;
      }
      numbers.push_back(number);
    }

    std::vector<SourceSnapshot> snapshots;
    {
      // Feed 0 stands for the feed of all sources.
      WaitingRequests::Slot slot(waitingRequests, all ? 0 : numbers.front());
      snapshots = coordinator.Fetch(
          numbers, slot.granted() ? config.harvestWait : std::chrono::milliseconds{0});
    }
    std::string errors;
    bool anyRows = false;
    for (const SourceSnapshot& snapshot : snapshots) {
      anyRows = anyRows || snapshot.rows != nullptr;
      if (snapshot.error.empty()) continue;
      if (!errors.empty()) errors += "; ";
      if (all) errors += "source " + std::to_string(snapshot.number) + ": ";
      errors += snapshot.error;
    }
    errors = HeaderSafe(errors);
    if (!anyRows) {
      response.status = 503;
      response.set_header("X-Harvest-Error", errors);
      response.set_header("Retry-After", std::to_string(config.minInterval.count()));
      response.set_content("No feed yet: " + errors + "\n", "text/plain; charset=utf-8");
      return;
    }

    const auto feed = Rendered(request.path, format, all, snapshots);
    if (!errors.empty()) response.set_header("X-Harvest-Error", errors);
    response.set_header("ETag", feed->entityTag);
    response.set_header("Last-Modified", HttpTime(feed->lastModified));
    if (NotModified(request.get_header_value("If-None-Match"),
                    request.get_header_value("If-Modified-Since"), feed->entityTag,
                    feed->lastModified)) {
      response.status = 304;
      return;
    }
    // Written straight from the cached feed, without a copy per request.
    response.set_content_provider(
        feed->body.size(), std::string(FeedContentType(format)),
        [feed](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(feed->body.data() + offset, length);
        });
  }

  // The feed for these snapshots, built once per change of their rows.
  std::shared_ptr<const RenderedFeed> Rendered(const std::string& path, FeedFormat format, bool all,
                                               const std::vector<SourceSnapshot>& snapshots) {
    std::string key;
    for (const SourceSnapshot& snapshot : snapshots)
      key += std::to_string(snapshot.generation) + ",";
    {
      std::lock_guard lock(renderedMutex);
      const auto cached = rendered.find(path);
      if (cached != rendered.end() && cached->second->key == key) return cached->second;
    }
    std::vector<SourceHarvest> harvests;
    FeedTime lastModified{};
    for (const SourceSnapshot& snapshot : snapshots) {
      if (!snapshot.rows) continue;
      harvests.push_back(
          {*SourceNumbered(snapshot.number), *snapshot.rows, snapshot.changedAt, snapshot.failure});
      lastModified = std::max(lastModified, snapshot.changedAt);
      if (snapshot.failure) lastModified = std::max(lastModified, snapshot.failure->since);
    }
    const FeedOptions options{SelfLink(path), config.firstSeen};
    const Feed feed =
        all ? BuildAllSourcesFeed(harvests, options) : BuildSourceFeed(harvests.front(), options);
    auto result = std::make_shared<RenderedFeed>(
        RenderedFeed{key, WriteFeed(feed, format), {}, lastModified});
    result->entityTag = EntityTag(result->body);
    std::lock_guard lock(renderedMutex);
    rendered[path] = result;
    return result;
  }

  FeedServerConfig config;
  FeedClock clock;
  HarvestCoordinator coordinator;
  httplib::Server http;
  int port = 0;
  WaitingRequests waitingRequests;
  std::mutex renderedMutex;
  std::map<std::string, std::shared_ptr<const RenderedFeed>> rendered;
};

FeedServer::FeedServer(FeedServerConfig config)
    : impl_(std::make_unique<Impl>(std::move(config))) {}

FeedServer::~FeedServer() {
  Stop();
}

bool FeedServer::Bind() {
  if (impl_->config.port == 0) {
    impl_->port = impl_->http.bind_to_any_port(impl_->config.bindAddress);
    return impl_->port > 0;
  }
  impl_->port = impl_->config.port;
  return impl_->http.bind_to_port(impl_->config.bindAddress, impl_->config.port);
}

int FeedServer::Port() const {
  return impl_->port;
}

void FeedServer::Run() {
  impl_->http.listen_after_bind();
}

void FeedServer::Stop() {
  impl_->coordinator.Stop();
  impl_->http.stop();
}

}  // namespace harvester
