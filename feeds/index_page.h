#pragma once
// The feed server's front page: every source with its feed links and its last harvest.

#include <string>
#include <vector>

#include "feeds/feed_model.h"
#include "feeds/harvest_coordinator.h"

namespace harvester {

// An HTML page in UTF-8; every text from a source is escaped.
std::string IndexPage(const std::vector<FeedSource>& sources,
                      const std::vector<SourceSnapshot>& snapshots);

}  // namespace harvester
