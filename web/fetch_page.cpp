#include "web/fetch_page.h"

#include "text/markers.h"
#include "web/cookies.h"
#include "web/curl_transfer.h"
#include "web/header_block.h"
#include "web/url.h"

namespace harvester {
namespace {

Text UserAgentOf(std::string_view headers) {
  if (!ContainsText(headers, "User-Agent:", /*ignoreCase=*/true)) return Text(kDirectUserAgent);
  Text agent = TrimText(TextBetweenInPlace(headers, "User-Agent:", "\r\n"));
  // A User-Agent line that is the only line has no CR LF after it.
  if (agent.empty()) agent = TextAfterColon(headers);
  return agent;
}

// The caller's header text with the defaults it does not name; names are matched exactly.
Text CompleteHeaders(std::string_view url, Text headers, std::string_view cookies) {
  if (!ContainsText(headers, "Referer:")) {
    headers += headers.empty() ? "Referer: " : "\r\nReferer: ";
    headers += url;
  }
  if (!ContainsText(headers, "Accept:")) headers += "\r\nAccept: */*";
  if (!ContainsText(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
  if (!ContainsText(headers, "Content-Type:")) {
    headers += "\r\nContent-Type: application/x-www-form-urlencoded";
  }
  if (!cookies.empty()) {
    headers += "\r\nCookie: ";
    headers += cookies;
  }
  return headers;
}

Bytes Fetch(std::string_view url, const FetchOptions& options) {
  const Text noCookies;
  const Text& cookiesIn = options.cookies ? *options.cookies : noCookies;

  web_detail::Transfer transfer;
  transfer.secure = LowerAscii(LeftText(url, 5)) == "https";
  transfer.host = UrlHost(url);
  transfer.port = UrlPort(url);
  transfer.path = UrlPath(url);
  transfer.post = options.method == 1;
  transfer.body = options.bodyBytes.empty() ? std::string_view(options.bodyText)
                                            : std::string_view(options.bodyBytes);
  transfer.headers =
      web_detail::HeaderLines(CompleteHeaders(url, options.headers, AsText(cookiesIn)));
  transfer.userAgent = UserAgentOf(options.headers);
  transfer.proxy = options.proxy;
  transfer.followRedirects = !options.noRedirect;
  transfer.stop = options.stop;

  web_detail::TransferResult result = web_detail::RunTransfer(transfer);
  if (options.errorText) *options.errorText = result.error;
  if (options.finalUrl) *options.finalUrl = result.effectiveUrl;
  if (options.contentType) *options.contentType = result.contentType;
  if (!result.opened) return {};

  // A block that does not fit the header buffer is not read at all.
  Text rawHeaders;
  if (result.headerBlock.size() < kDirectHeaderBlockLimit) rawHeaders = AsText(result.headerBlock);

  DirectHeaderFields fields = ParseDirectHeaderBlock(rawHeaders);

  Text merged = cookiesIn;
  MergeCookies(merged, fields.newCookies);
  if (options.cookies) *options.cookies = std::move(merged);
  if (options.newCookies) *options.newCookies = std::move(fields.newCookies);
  if (options.location) *options.location = std::move(fields.location);
  if (options.rawHeaders) *options.rawHeaders = std::move(rawHeaders);
  return std::move(result.body);
}

}  // namespace

Bytes FetchPage(std::string_view url, const FetchOptions& options) {
  try {
    return Fetch(AsText(url), options);
  } catch (...) {
    return {};  // only allocation can throw here; it counts as a failed request
  }
}

Text FetchPageText(std::string_view url, const FetchOptions& options) {
  // Cut in place: a copy would hold a large page twice.
  Bytes body = FetchPage(url, options);
  body.resize(AsText(body).size());
  return body;
}

}  // namespace harvester
