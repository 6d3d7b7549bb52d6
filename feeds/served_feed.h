#pragma once
// What the server puts around a built feed: at most so many entries, and one short header line
// saying which sources failed.

#include <cstddef>
#include <string>
#include <vector>

#include "feeds/feed_model.h"
#include "feeds/harvest_coordinator.h"

namespace harvester {

// Keeps the `limit` newest entries (on equal times, the earlier ones), in their order.
void KeepNewestEntries(Feed& feed, std::size_t limit);

// The snapshots' errors as one printable-ASCII header value of at most maxBytes: "cause", or
// with `all` "source N: cause; source M: cause", ending "... and K more" when cut short.
std::string HarvestErrorText(const std::vector<SourceSnapshot>& snapshots, bool all,
                             std::size_t maxBytes);

}  // namespace harvester
