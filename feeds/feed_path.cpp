/*
 * Reads a numbered or "all" feed path in one pass: prefix, suffix, then what is left between them.
 */
#include "feeds/feed_path.h"

namespace harvester {

std::optional<FeedPath> ParseFeedPath(std::string_view path) {
  constexpr std::string_view kPrefix = "/feed/";
  if (!path.starts_with(kPrefix)) return std::nullopt;
  path.remove_prefix(kPrefix.size());
  FeedPath feed;
  if (path.ends_with(".atom")) {
    path.remove_suffix(5);
  } else if (path.ends_with(".rss")) {
    feed.format = FeedFormat::Rss;
    path.remove_suffix(4);
  } else {
    return std::nullopt;
  }
  if (path == "all") {
    feed.all = true;
    return feed;
  }
  // 1 to 9 digits without a leading zero.
  if (path.empty() || path.size() > 9 || path.front() == '0') return std::nullopt;
  // Nine digits reach 999999999 at most, which fits an int, so the sum below cannot overflow.
  for (const char c : path) {
    if (c < '0' || c > '9') return std::nullopt;
    feed.number = feed.number * 10 + (c - '0');
  }
  return feed;
}

}  // namespace harvester
