/*
 * Answers scripted pages over loopback HTTP while a test steers the timing from its own thread.
 * One catch-all handler takes each request through fixed stages: record the path, wait while that
 * path is held, choose the page, gather with other requests, then sleep the delay. The maps,
 * counters and hold settings are shared by the server's threads and the test under mutex_. Waiting
 * gives the mutex up, so the test can change the site meanwhile.
 */
#include "tests/common/fixture_site.h"

#include <httplib.h>

#include <algorithm>

namespace harvester::testing {

FixtureSite::FixtureSite() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    requested_.push_back(request.path);
    if (held_.contains(request.path)) {
      ++waiting_[request.path];
      released_.wait_for(lock, std::chrono::seconds(10),
                         [&] { return !held_.contains(request.path); });
      --waiting_[request.path];
    }
    const std::chrono::milliseconds delay = delay_;
    // Looked up after the hold, so a page set while the request was waiting is the one it gets.
    const auto page = pages_.find(request.path);
    if (page == pages_.end()) {
      response.status = 404;
    } else {
      response.status = page->second.status;
      response.set_content(page->second.body, page->second.contentType);
      if (!page->second.location.empty()) response.set_header("Location", page->second.location);
    }
    // Requests wait side by side, each on a thread of the server's pool.
    mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
    if (holdUntil_ > 0) {
      atOnceChanged_.notify_all();
      // With a target of 2 the first request sleeps here; the second raises atOnce_ to 2, wakes it
      // and zeroes holdUntil_, which makes the first one's condition true as well. Requests still
      // held by path are not counted.
      atOnceChanged_.wait_for(lock, holdLimit_, [this] { return atOnce_ >= holdUntil_; });
      if (atOnce_ >= holdUntil_) holdUntil_ = 0;
    }
    // Sleeping with the mutex held would answer requests one after another and block the test's
    // own calls.
    lock.unlock();
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    lock.lock();
    --atOnce_;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Returns only once the server runs, so a test can connect straight away.
  while (!server_->is_running())
    std::this_thread::yield();
}

FixtureSite::~FixtureSite() {
  {
    std::lock_guard lock(mutex_);
    // Held handlers would otherwise keep the server's threads busy for up to ten seconds while the
    // destructor waits in join.
    held_.clear();
  }
  released_.notify_all();
  server_->stop();
  thread_.join();
}

void FixtureSite::Serve(const std::string& path, std::string body, int status,
                        std::string contentType) {
  std::lock_guard lock(mutex_);
  pages_[path] = Page{std::move(body), status, std::move(contentType), {}};
}

void FixtureSite::Redirect(const std::string& path, std::string location) {
  std::lock_guard lock(mutex_);
  pages_[path] = Page{{}, 302, "text/html", std::move(location)};
}

void FixtureSite::AnswerAfter(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void FixtureSite::HoldUntilAtOnce(int count, std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  holdUntil_ = count;
  holdLimit_ = limit;
}

void FixtureSite::Hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  held_.insert(path);
}

void FixtureSite::Release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    held_.erase(path);
  }
  released_.notify_all();
}

bool FixtureSite::Waiting(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto count = waiting_.find(path);
  // The entry stays in the map at zero after its requests have gone on, so finding it is not
  // enough.
  return count != waiting_.end() && count->second > 0;
}

std::string FixtureSite::Root() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

int FixtureSite::MostAtOnce() const {
  std::lock_guard lock(mutex_);
  return mostAtOnce_;
}

std::vector<std::string> FixtureSite::RequestedPaths() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

}  // namespace harvester::testing
