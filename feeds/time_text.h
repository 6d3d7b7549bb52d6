#pragma once
// Times as the feed formats and HTTP write them; all in UTC.

#include <optional>
#include <string>
#include <string_view>

#include "feeds/feed_model.h"

namespace harvester {

// "2026-12-31T08:00:00Z" (Atom, RFC 3339); "2026-12-31T07:59:59.999Z" for a time with
// milliseconds. The other forms drop the milliseconds.
std::string Rfc3339Time(FeedTime time);

// "Thu, 31 Dec 2026 08:00:00 +0000" (RSS, RFC 822 with a four-digit year).
std::string Rfc822Time(FeedTime time);

// "Thu, 31 Dec 2026 08:00:00 GMT" (HTTP's Last-Modified).
std::string HttpTime(FeedTime time);

// An HTTP date in that preferred form; none for anything else.
std::optional<FeedTime> ParseHttpTime(std::string_view text);

}  // namespace harvester
