#pragma once
// A harvest printed as an Atom or RSS feed.

#include <vector>

#include "cli/harvest_output.h"
#include "feeds/feed_model.h"

namespace harvester {

// One source's feed, or with all one feed of every source's entries. An entry's time is when the
// history first saw it (results' firstSeen), else its page date, else the current time.
void PrintFeed(const std::vector<SourceRows>& results, bool all, FeedFormat format);

}  // namespace harvester
