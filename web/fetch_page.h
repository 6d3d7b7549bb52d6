#pragma once
// The direct page request: one HTTP request on the calling thread, returning the whole body.

#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "text/gbk_text.h"

namespace harvester {

// Client limits shared by both request forms.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;  // larger aborts
inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kStallSeconds = 60;  // nothing received for this long aborts
inline constexpr long kMaxRedirects = 20;  // and only to http or https

// For tests only: every later request of this process treats this many seconds without a byte
// as a stall instead of kStallSeconds, so that a stalled server can be met without a minute's
// wait. 0 or less puts kStallSeconds back.
void SetStallSecondsForTesting(long seconds);

// For tests only: every later request of this process counts a loopback address with this port
// as a public address, so that a redirect from a public site to an inner address can be met on
// loopback. 0 or less: no such port.
void SetPublicLoopbackPortForTesting(int port);

// The agent sent when the caller's headers name none.
inline constexpr std::string_view kDirectUserAgent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; RAVLO; .NET CLR 2.0.50727; .NET CLR "
    "3.0.04506.648; .NET CLR 3.5.21022)";

// A header block this long or longer is not read: no location, cookies or raw headers.
inline constexpr std::size_t kDirectHeaderBlockLimit = 5000;

// Every field is optional; pointers are outputs (or in-out) that stay untouched when null.
struct FetchOptions {
  int method = 0;              // 0 GET, 1 POST
  Text bodyText{};             // POST body when bodyBytes is empty
  Text* cookies = nullptr;     // in: sent as the Cookie header; out: merged with the response's
  Text* newCookies = nullptr;  // out: "name=value;" for each Set-Cookie of the response
  Text headers{};              // extra request header lines separated by CR LF
  Text* location = nullptr;    // out: the Location value, else the whole raw header block
  bool noRedirect = false;     // true: a redirect response is returned as it is
  Bytes bodyBytes{};           // POST body
  Text proxy{};                // proxy for http addresses; https goes direct
  Text* rawHeaders = nullptr;  // out: the final response's status line and header lines
  std::stop_token stop{};      // requested from any thread: the transfer aborts
  std::string* errorText = nullptr;    // out: why the request failed; empty on success
  std::string* finalUrl = nullptr;     // out: the address the final response came from
  std::string* contentType = nullptr;  // out: the final response's Content-Type, or empty
};

// The response body; empty when the request cannot be made. A read that fails part-way returns
// what arrived; a body beyond kMaxBodyBytes or a cancelled transfer returns empty bytes.
Bytes FetchPage(std::string_view url, const FetchOptions& options = {});

// FetchPage with the body as text (it ends at the first zero byte).
Text FetchPageText(std::string_view url, const FetchOptions& options = {});

}  // namespace harvester
