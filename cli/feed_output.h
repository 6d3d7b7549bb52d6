#pragma once
// A harvest printed as an Atom or RSS feed.

#include <vector>

#include "cli/harvest_output.h"
#include "feeds/feed_model.h"

namespace harvester {

// One source's feed, or with all one feed of every source's entries; entries without a readable
// date take the current time.
void PrintFeed(const std::vector<SourceRows>& results, bool all, FeedFormat format);

}  // namespace harvester
