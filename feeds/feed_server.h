#pragma once
// The local feed server: "/" lists the sources, "/feed/SLUG.atom", "/feed/SLUG.rss",
// "/feed/all.atom" and "/feed/all.rss" serve feeds ("/feed/N.atom" answers 301 with its source's
// slug address), "/feeds.opml" lists them for a reader's import, "/healthz" answers "ok". Sources
// are harvested through the given function, at most once per minimum interval (see
// HarvestCoordinator). Every limit (sizes, deadlines, connections, entries) is in feed_server.cpp
// and the table in README.md.
//
//   FeedServer server(config);
//   if (!server.Bind()) ...            // cannot listen; otherwise it answers from now on
//   server.Run();                      // returns after Stop() (from a signal's thread, say)
//
// Requests are answered on the library's one event thread; a request waiting for a harvest
// holds no thread. Stop() ends every connection, reading or waiting, at once.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "feeds/feed_builder.h"
#include "feeds/feed_model.h"
#include "feeds/harvest_coordinator.h"
#include "feeds/host_check.h"

namespace harvester {

struct FeedServerConfig {
  std::string bindAddress = "127.0.0.1";  // an IPv4 or IPv6 literal, never a name
  int port = 8088;                        // 0: a free port the system picks
  std::chrono::seconds minInterval{600};
  // How long a request waits for a running harvest before it gets the last good feed or a 503.
  std::chrono::milliseconds harvestWait{30000};
  // How long a connection may take to send a whole request (and, kept alive, the next one).
  std::chrono::milliseconds requestDeadline{10000};
  std::vector<FeedSource> sources;
  HarvestFunction harvest;
  FeedClock clock;  // empty: the system clock
  // Called with one line per request when set (from the server's threads, one at a time).
  std::function<void(const std::string& line)> requestLog;
};

class FeedServer {
 public:
  explicit FeedServer(FeedServerConfig config);
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  // Binds the address and port and starts answering; false when that is not possible.
  bool Bind();
  int Port() const;
  // Returns once Stop() was called.
  void Run();
  // From any thread: cancels running harvests, closes every connection, makes Run() return.
  void Stop();
  // From any thread: the sources served from now on (the sources file changed). A number that
  // now names another source (by identity or address) forgets its rows.
  void SetSources(std::vector<FeedSource> sources);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace harvester
