#include "web/url.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "text/markers.h"
#include "web/split_text.h"

namespace harvester {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

// The decimal digits at the start of text; no leading digit gives 0. Both families read their
// ports here so that they agree: a number beyond the int32 range saturates at INT32_MAX instead
// of overflowing. The request sends the port as a 16-bit number, so a port beyond 65535 wraps
// there (65616 is sent as 80, INT32_MAX as 65535).
int LeadingNumber(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > kMax) return static_cast<int>(kMax);
  }
  return static_cast<int>(value);
}

// The path rule both families share: from the first "/" at or after where the host stands in the
// address as passed, to the end.
Text PathAfterHost(std::string_view url, std::string_view host) {
  int hostPosition = host.empty() ? 1 : SearchText(url, host, 1, /*ignoreCase=*/true);
  if (hostPosition < 1) hostPosition = 1;
  const int slash = SearchText(url, "/", hostPosition);
  if (slash == kNotFound) return "/";
  return Text(url.substr(slash - 1));
}

}  // namespace

Text UrlHost(std::string_view url, bool registeredDomain, bool keepPort) {
  Text copy = LowerAscii(AsText(url));
  if (RightText(copy, 1) != "/") copy += '/';

  Text host;
  if (LeftText(copy, static_cast<int>(kHttps.size())) == kHttps) {
    host = TextBetweenInPlace(copy, kHttps, "/");
  } else {
    // An address that names "http://" anywhere (even inside its query) is taken from there.
    if (SearchText(copy, kHttp) == kNotFound) copy.insert(0, kHttp);
    host = TextBetweenInPlace(copy, kHttp, "/");
  }

  if (registeredDomain) {
    const std::vector<Text> labels = SplitText(host, ".");
    if (labels.size() > 1) host = labels[labels.size() - 2] + "." + labels.back();
  }
  if (!keepPort) {
    const int colon = SearchText(host, ":");
    if (colon != kNotFound) host = LeftText(host, colon - 1);
  }
  return host;
}

int UrlPort(std::string_view url) {
  const Text host = UrlHost(url, false, /*keepPort=*/true);
  int lastColon = kNotFound;
  for (int found = SearchText(host, ":"); found != kNotFound;
       found = SearchText(host, ":", found + 1)) {
    lastColon = found;
  }
  if (lastColon != kNotFound) return LeadingNumber(std::string_view(host).substr(lastColon));
  return LeftText(LowerAscii(AsText(url)), 5) == "https" ? 443 : 80;
}

Text UrlPath(std::string_view url) {
  url = AsText(url);
  return PathAfterHost(url, UrlHost(url));
}

Text TimedUrlHost(std::string_view url) {
  // Only the small-letter schemes are removed, wherever they stand.
  Text host = ReplaceText(ReplaceText(AsText(url), kHttps, ""), kHttp, "");
  const int slash = SearchText(host, "/");
  if (slash != kNotFound) host = LeftText(host, slash - 1);
  host = LowerAscii(host);
  const int colon = SearchText(host, ":");
  if (colon != kNotFound) host = LeftText(host, colon - 1);
  return host;
}

int TimedUrlPort(std::string_view url) {
  url = AsText(url);
  Text address;
  if (LowerAscii(LeftText(url, 7)) != kHttp) {
    const int slash = SearchText(url, "/");
    address = slash == kNotFound ? Text(url) : LeftText(url, slash - 1);
  } else {
    const int slash = SearchText(url, "/", 8);
    address = slash == kNotFound ? Text(url.substr(7)) : MiddleText(url, 8, slash - 8);
  }
  const int colon = SearchText(address, ":");
  if (colon == kNotFound) return 80;
  return LeadingNumber(std::string_view(address).substr(colon));
}

Text TimedUrlPath(std::string_view url) {
  url = AsText(url);
  return PathAfterHost(url, TimedUrlHost(url));
}

}  // namespace harvester
