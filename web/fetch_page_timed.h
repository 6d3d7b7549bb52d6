#pragma once
// The timed page request: the request runs on a worker thread of its own while the calling
// thread waits with a time limit, keeping its window events flowing.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>

#include "text/gbk_text.h"

namespace harvester {

// The body returned when the time limit passes first, in code page 936 (94 bytes):
// "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。"
inline constexpr std::string_view TimeoutBody =
    "\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xAC\xD6\xB8\xB6\xA8\xCD\xF8\xD5\xBE\xB2\xBB\xC4\xDC"
    "\xB7\xC3\xCE\xCA\xA3\xAC\xBB\xF2\xD5\xDF\xC4\xE3\xB5\xC4\xCD\xF8\xC2\xE7\xB3\xF6\xCF\xD6"
    "\xCE\xCA\xCC\xE2\xA3\xAC\xC4\xE3\xBF\xC9\xD2\xD4\xB0\xD1\xB2\xCE\xCA\xFD\xD6\xD0\xB5\xC4"
    "\xA3\xA2\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xA2\xB5\xC4\xD6\xB5\xC9\xE8\xD6\xC3\xB3\xA4"
    "\xD2\xBB\xD0\xA9\xA1\xA3";

inline constexpr std::string_view kTimedUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";
inline constexpr std::string_view kTimedAcceptLine =
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n";
// A header block this long or longer is not read: no raw headers, no cookies.
inline constexpr std::size_t kTimedHeaderBlockLimit = 2048;
inline constexpr int kDefaultTimeLimitMs = 60000;

struct TimedFetchOptions {
  int method = 0;  // 0 GET, 1 POST
  Text proxy{};    // proxy for http addresses; https goes direct
  Text headers{};  // extra request header lines, each ended by CR LF
  Bytes bodyBytes{};
  Text cookies{};  // sent as the Cookie header; when empty the process cookie store is used
  std::optional<int> timeoutSeconds{};  // absent: 60 s
  Text* rawHeaders = nullptr;           // out, only when the worker ended in time
  int conversion = 0;                   // 1: body is UTF-8, 2: body is Big5; converted to GBK
  Text* newCookies = nullptr;           // out: "name=value;" per Set-Cookie, as rawHeaders
  bool followRedirects = true;
  // Runs the calling thread's pending events, after every wake-up of the wait (about every 50 ms).
  std::function<void()> processEvents{};
  std::stop_token stop{};  // requested from any thread: the transfer aborts
};

// What one call hands to its worker thread and what the worker hands back. Owned jointly by the
// waiting side and the worker, so that a worker abandoned at the time limit writes only into
// memory that is still alive, and still closes its own handles.
struct RequestSlots {
  // Set before the worker starts and only read after.
  Text url{};
  bool post = false;
  Text proxy{};
  Text headers{};
  Bytes body{};
  Text cookies{};
  bool followRedirects = true;

  // Requested by the waiting side when it gives up, and by the caller's stop while it waits;
  // the worker's transfer then aborts.
  std::stop_source abandon;

  // Written by the worker under the mutex before done becomes true.
  std::mutex mutex;
  std::condition_variable doneSignal;
  bool done = false;
  Bytes responseBody{};
  Text receivedCookies{};
  Text rawHeaders{};
};

// The worker thread's routine: one request described by slots, results written back into them.
void TimedFetchWorker(std::shared_ptr<RequestSlots> slots);

// The body (converted when asked), TimeoutBody unconverted when the limit passes first (no
// output written then), or empty bytes for a blank address or a request that cannot be made.
Bytes FetchPageTimed(std::string_view url, const TimedFetchOptions& options = {});

// Workers that have not finished yet, abandoned ones included.
int RunningTimedWorkers();

}  // namespace harvester
