#pragma once
// The feed paths the server answers: "/feed/N.atom", "/feed/N.rss", "/feed/all.atom" and
// "/feed/all.rss", spelled one way only (no leading zeros), so that one feed has one cache entry.

#include <optional>
#include <string_view>

#include "feeds/feed_model.h"

namespace harvester {

struct FeedPath {
  bool all = false;
  int number = 0;  // when not all
  FeedFormat format = FeedFormat::Atom;
};

// The feed a path names; nothing for any other path or spelling.
std::optional<FeedPath> ParseFeedPath(std::string_view path);

}  // namespace harvester
