#pragma once
// Where a source's feed is found: "/feed/SLUG.atom" and "/feed/SLUG.rss", the slug's characters
// percent-encoded (a file source's default slug is its name, in any script). The server and the
// command line's feeds and OPML name the same addresses.

#include <optional>
#include <string>
#include <string_view>

#include "feeds/feed_model.h"

namespace harvester {

// Where `serve` answers by default; the command line's feeds name their address there.
inline constexpr std::string_view kDefaultFeedBase = "http://127.0.0.1:8088";

// "/feed/<slug percent-encoded>.atom" (or ".rss").
std::string SlugFeedPath(std::string_view slug, FeedFormat format);

// A feed path as the request line holds it (percent-encoded), split into its slug (decoded) and
// format; none for any other path.
struct SlugFeedPathParts {
  std::string slug;
  FeedFormat format = FeedFormat::Atom;
};
std::optional<SlugFeedPathParts> ParseSlugFeedPath(std::string_view path);

}  // namespace harvester
