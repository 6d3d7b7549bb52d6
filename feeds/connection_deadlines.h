#pragma once
// Deadlines on the feed server's connections: a connection still reading its request (or still
// taking its answer) when its deadline passes is shut down, however slowly it keeps sending.
// The HTTP library then closes it as it closes any connection its peer dropped.
//
//   ConnectionDeadlines deadlines;                  // starts its thread
//   auto* entry = deadlines.Add(socket, 10s);       // when the connection opens
//   deadlines.Set(entry, std::nullopt);             // the request is read: no deadline now
//   deadlines.Remove(entry);                        // when the library closes the connection
//
// Every member may be called from any thread; an entry lives from Add to Remove.

#include <microhttpd.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace harvester {

class ConnectionDeadlines {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    MHD_socket socket;
    std::optional<Clock::time_point> deadline;
  };

  ConnectionDeadlines();
  ~ConnectionDeadlines();
  ConnectionDeadlines(const ConnectionDeadlines&) = delete;
  ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

  Entry* Add(MHD_socket socket, Clock::duration within);
  // A new deadline from now, or none.
  void Set(Entry* entry, std::optional<Clock::duration> within);
  void Remove(Entry* entry);

 private:
  void Watch(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::list<Entry> entries_;
  bool rescan_ = false;  // a deadline was added or moved
  std::jthread thread_;  // last: it starts when everything above is ready
};

}  // namespace harvester
