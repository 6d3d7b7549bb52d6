/*
 * One thread sleeps until the nearest deadline and shuts down the sockets whose time has passed.
 * Add, Set and Remove edit the list it scans under the same mutex.
 */
#include "feeds/connection_deadlines.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <algorithm>
#include <utility>

namespace harvester {
namespace {

void ShutDown(MHD_socket socket) {
#ifdef _WIN32
  shutdown(socket, SD_BOTH);
#else
  shutdown(socket, SHUT_RDWR);
#endif
}

}  // namespace

ConnectionDeadlines::ConnectionDeadlines()
    : thread_([this](std::stop_token stop) { Watch(stop); }) {}

ConnectionDeadlines::~ConnectionDeadlines() {
  // The stop request also ends the thread's wait; the jthread then joins while the list and mutex
  // still exist.
  thread_.request_stop();
}

ConnectionDeadlines::Entry* ConnectionDeadlines::Add(MHD_socket socket, Clock::duration within) {
  std::lock_guard lock(mutex_);
  // A list never moves its elements, so the returned pointer holds while other entries come and
  // go.
  entries_.push_back({socket, Clock::now() + within});
  rescan_ = true;
  changed_.notify_all();
  return &entries_.back();
}

void ConnectionDeadlines::Set(Entry* entry, std::optional<Clock::duration> within) {
  std::lock_guard lock(mutex_);
  entry->deadline.reset();
  if (within) entry->deadline = Clock::now() + *within;
  rescan_ = true;
  changed_.notify_all();
}

void ConnectionDeadlines::Remove(Entry* entry) {
  std::lock_guard lock(mutex_);
  // No wake-up is needed: a deadline that is gone can only make the thread wake early.
  entries_.remove_if([entry](const Entry& e) { return &e == entry; });
}

void ConnectionDeadlines::Watch(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    const auto now = Clock::now();
    auto next = now + std::chrono::seconds(1);
    for (Entry& entry : entries_) {
      if (!entry.deadline) continue;
      if (*entry.deadline <= now) {
        // Shut down, never closed: the socket stays the library's until it is removed here.
        ShutDown(entry.socket);
        // Cleared so that later passes do not shut the same socket down again.
        entry.deadline.reset();
      } else {
        next = std::min(next, *entry.deadline);
      }
    }
    changed_.wait_until(lock, stop, next, [this] { return std::exchange(rescan_, false); });
  }
}

}  // namespace harvester
