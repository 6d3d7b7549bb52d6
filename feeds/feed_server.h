#pragma once
// The local feed server: "/" lists the sources, "/feed/N.atom", "/feed/N.rss", "/feed/all.atom"
// and "/feed/all.rss" serve feeds, "/healthz" answers "ok". Sources are harvested through the
// given function, at most once per minimum interval (see HarvestCoordinator). Limits: README.md.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "feeds/feed_builder.h"
#include "feeds/feed_model.h"
#include "feeds/harvest_coordinator.h"

namespace harvester {

struct FeedServerConfig {
  std::string bindAddress = "127.0.0.1";
  int port = 8088;  // 0: a free port the system picks
  std::chrono::seconds minInterval{600};
  // How long a request waits for a running harvest before it gets the last good feed or a 503.
  std::chrono::milliseconds harvestWait{30000};
  std::vector<FeedSource> sources;
  HarvestFunction harvest;
  FeedClock clock;            // empty: the system clock
  FirstSeenLookup firstSeen;  // may be empty
};

class FeedServer {
 public:
  explicit FeedServer(FeedServerConfig config);
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  // Binds the address and port; false when that is not possible.
  bool Bind();
  int Port() const;
  // Serves on the calling thread until Stop().
  void Run();
  // From any thread: cancels running harvests, ends waiting requests, makes Run() return.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether address names this machine's loopback interface only.
bool IsLoopbackAddress(const std::string& address);

}  // namespace harvester
