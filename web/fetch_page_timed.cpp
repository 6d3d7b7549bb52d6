#include "web/fetch_page_timed.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "text/codepage.h"
#include "text/markers.h"
#include "web/cookie_store.h"
#include "web/curl_transfer.h"
#include "web/header_block.h"
#include "web/url.h"

namespace harvester {
namespace {

using Clock = std::chrono::steady_clock;

// How often the wait wakes to run the caller's pending events.
constexpr std::chrono::milliseconds kEventTick{50};

// How long a worker thread that has finished its request waits for the next one, and how many
// wait at most.
constexpr std::chrono::seconds kIdleKeep{10};
constexpr std::size_t kIdleMax = 4;

std::atomic<int> runningWorkers{0};

// Worker threads that finished a request wait a while for the next one, so that a call does not
// pay for creating a thread. Each call still has a thread of its own: a job goes only to an idle
// thread, never behind a busy one.
class WorkerThreads {
 public:
  // Throws std::system_error when no thread can be started.
  void Start(std::function<void()> job) {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        Idle* waiting = idle_.back();
        idle_.pop_back();
        waiting->job = std::move(job);
        waiting->assigned = true;
        waiting->wake.notify_one();
        return;
      }
    }
    std::thread([this, job = std::move(job)]() mutable { Loop(std::move(job)); }).detach();
  }

 private:
  struct Idle {
    std::function<void()> job;
    bool assigned = false;
    std::condition_variable wake;
  };

  void Loop(std::function<void()> job) {
    Idle self;
    while (true) {
      job();
      job = nullptr;  // lets go of the request's record
      std::unique_lock lock(mutex_);
      if (idle_.size() >= kIdleMax) return;
      self.assigned = false;
      idle_.push_back(&self);
      if (!self.wake.wait_for(lock, kIdleKeep, [&self] { return self.assigned; })) {
        std::erase(idle_, &self);
        return;
      }
      job = std::move(self.job);
    }
  }

  std::mutex mutex_;
  std::vector<Idle*> idle_;
};

// Never destroyed: idle and abandoned workers may outlive everything else at process exit.
WorkerThreads& Workers() {
  static WorkerThreads* const workers = new WorkerThreads;
  return *workers;
}

// The caller's header text with the worker's defaults; names are matched ignoring case and every
// added line ends with CR LF, right after what the text already holds.
Text CompleteHeaders(const RequestSlots& slots) {
  Text headers = slots.headers;
  if (!ContainsText(headers, "Accept", true)) headers += kTimedAcceptLine;
  if (ContainsText(headers, "RefererNo", true)) {
    const int at = SearchText(headers, "RefererNo");
    if (at != kNotFound) headers.erase(static_cast<std::size_t>(at) - 1, 9);
  } else if (!ContainsText(headers, "Referer", true)) {
    headers += "Referer: " + slots.url + "\r\n";
  }
  if (!ContainsText(headers, "Accept-Language", true)) headers += "Accept-Language: zh-cn\r\n";
  if (slots.post && !slots.body.empty()) {
    if (!ContainsText(headers, "Content-Type", true)) {
      headers += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    if (!ContainsText(headers, "Content-Length", true)) {
      headers += "Content-Length: " + std::to_string(slots.body.size()) + "\r\n";
    }
  }
  if (!slots.cookies.empty()) headers += "Cookie: " + slots.cookies + "\r\n\r\n";
  return headers;
}

struct WorkerResult {
  Bytes body;
  Text cookies;
  Text rawHeaders;
};

WorkerResult RunRequest(const RequestSlots& slots) {
  const Text& url = slots.url;
  const bool secure = ContainsText(url, "https://", true);
  const Text host = TimedUrlHost(url);

  web_detail::Transfer transfer;
  transfer.secure = secure;
  transfer.host = host;
  transfer.port = secure ? 443 : TimedUrlPort(url);
  transfer.path = TimedUrlPath(url);
  transfer.post = slots.post;
  transfer.body = slots.body;
  transfer.headers = web_detail::HeaderLines(CompleteHeaders(slots));
  transfer.userAgent = ContainsText(slots.headers, "User-Agent:", true)
                           ? TrimText(TextBetween(slots.headers, "User-Agent:", "\r\n"))
                           : Text(kTimedUserAgent);
  transfer.proxy = slots.proxy;
  transfer.followRedirects = slots.followRedirects;
  transfer.stop = slots.abandon.get_token();

  // A cookie text of its own keeps the request away from the store.
  std::vector<std::string> loaded;
  if (TrimText(slots.cookies).empty()) {
    transfer.beforePerform = [&loaded](CURL* easy) { loaded = web_detail::LoadCookieStore(easy); };
    transfer.afterPerform = [&loaded](CURL* easy) { web_detail::SaveCookieStore(easy, loaded); };
  }

  web_detail::TransferResult result = web_detail::RunTransfer(transfer);
  WorkerResult out;
  out.body = std::move(result.body);
  if (result.headerBlock.size() < kTimedHeaderBlockLimit) {
    out.rawHeaders = AsText(result.headerBlock);
  }
  const TimedHeaderCookies received = ParseTimedHeaderCookies(out.rawHeaders);
  out.cookies = received.cookieList;
  const Text cookieUrl = "http://" + host;
  for (const ReceivedCookie& cookie : received.stored)
    StoreCookie(cookieUrl, cookie.name, cookie.data);
  return out;
}

// Marks the request abandoned however the waiting side leaves, so that its worker stops.
struct AbandonOnExit {
  std::shared_ptr<RequestSlots> slots;
  ~AbandonOnExit() { slots->abandon.request_stop(); }
};

Bytes FetchTimed(std::string_view url, const TimedFetchOptions& options) {
  Text address(url);
  if (TrimText(address).empty()) return {};
  if (!StartsWith(address, "http://") && !StartsWith(address, "https://")) {
    address = "http://" + address;
  }

  auto slots = std::make_shared<RequestSlots>();
  slots->url = address;
  slots->post = options.method == 1;
  slots->proxy = options.proxy;
  slots->headers = options.headers;
  slots->body = options.bodyBytes;
  slots->cookies = options.cookies;
  slots->followRedirects = options.followRedirects;
  const AbandonOnExit abandonOnExit{slots};
  const std::stop_callback passStop(options.stop, [&slots] { slots->abandon.request_stop(); });

  const auto limit = std::chrono::milliseconds(options.timeoutSeconds
                                                   ? std::max(0LL, *options.timeoutSeconds * 1000LL)
                                                   : static_cast<long long>(kDefaultTimeLimitMs));
  ++runningWorkers;
  try {
    Workers().Start([slots] {
      TimedFetchWorker(slots);
      --runningWorkers;
    });
  } catch (...) {
    --runningWorkers;
    return {};
  }
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + limit;

  bool ended = false;
  bool timedOut = false;
  while (!ended && !timedOut) {
    {
      std::unique_lock lock(slots->mutex);
      const auto isDone = [&slots] { return slots->done; };
      if (options.processEvents) {
        slots->doneSignal.wait_until(lock, std::min(deadline, Clock::now() + kEventTick), isDone);
      } else {
        slots->doneSignal.wait_until(lock, deadline, isDone);
      }
      ended = slots->done;
    }
    // At or after the limit counts as the limit, whatever woke the wait.
    timedOut = Clock::now() - start >= limit;
    if (options.processEvents) options.processEvents();
  }
  if (timedOut) return Bytes(TimeoutBody);

  // The worker is done: it writes nothing more.
  std::lock_guard lock(slots->mutex);
  if (options.rawHeaders) *options.rawHeaders = slots->rawHeaders;
  if (options.newCookies) *options.newCookies = slots->receivedCookies;
  switch (options.conversion) {
    case 1:
      return Utf8TextToGbk(AsText(slots->responseBody));
    case 2:
      return Big5TextToGbk(AsText(slots->responseBody));
    default:
      return std::move(slots->responseBody);
  }
}

}  // namespace

void TimedFetchWorker(std::shared_ptr<RequestSlots> slots) {
  WorkerResult result;
  try {
    result = RunRequest(*slots);
  } catch (...) {
    result = {};  // only allocation can throw; the request counts as failed
  }
  {
    std::lock_guard lock(slots->mutex);
    slots->responseBody = std::move(result.body);
    slots->receivedCookies = std::move(result.cookies);
    slots->rawHeaders = std::move(result.rawHeaders);
    slots->done = true;
  }
  slots->doneSignal.notify_all();
}

Bytes FetchPageTimed(std::string_view url, const TimedFetchOptions& options) {
  try {
    return FetchTimed(AsText(url), options);
  } catch (...) {
    return {};  // no thread could be started, or allocation failed
  }
}

int RunningTimedWorkers() {
  return runningWorkers.load();
}

}  // namespace harvester
