#pragma once
// One libcurl transfer with the client limits both request forms share. Internal to web/: the
// only header above text/ that names curl.

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "text/gbk_text.h"

namespace harvester::web_detail {

struct Transfer {
  bool secure = false;  // https on the given host and port
  std::string host;
  int port = 0;  // 0: the scheme's own port
  std::string path;
  bool post = false;
  std::string_view body;
  std::vector<std::string> headers;  // one request header per entry, sent in this order
  std::string userAgent;
  std::string proxy;  // http proxy for an http address; ignored for https
  bool followRedirects = true;
  std::stop_token stop;                      // requested from any thread: the transfer aborts
  std::function<void(CURL*)> beforePerform;  // e.g. loading the cookie store
  std::function<void(CURL*)> afterPerform;   // e.g. writing the cookie store back
};

struct TransferResult {
  bool opened = false;  // false: nothing was sent (no handle, or an address curl refuses)
  CURLcode code = CURLE_FAILED_INIT;
  long status = 0;
  Bytes body;  // what arrived; empty when too large or cancelled
  // The final response's status line and header lines, each ended by CR LF, then an empty line.
  std::string headerBlock;
  std::string error;         // curl's message, "HTTP <status>" from 400 on, empty on success
  std::string effectiveUrl;  // the address the final response came from (after redirects)
  std::string contentType;   // the final response's Content-Type value, empty when none
};

TransferResult RunTransfer(const Transfer& transfer);

// The non-empty lines of a header text. CR and LF both end a line, so neither reaches the wire
// inside a header.
std::vector<std::string> HeaderLines(std::string_view headerText);

// The lines of a header block split at CR LF.
std::vector<std::string_view> BlockLines(std::string_view block);

// The process cookie store in and out of one handle (web/cookie_store.cpp): loading turns the
// handle's cookie engine on and returns the lines loaded, for SaveCookieStore to compare with.
std::vector<std::string> LoadCookieStore(CURL* easy);
void SaveCookieStore(CURL* easy, const std::vector<std::string>& loaded);

}  // namespace harvester::web_detail
