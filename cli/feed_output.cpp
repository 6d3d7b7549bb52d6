#include "cli/feed_output.h"

#include <iostream>

#include "cli/cli_sources.h"
#include "cli/feed_sources.h"
#include "feeds/feed_builder.h"
#include "feeds/feed_writers.h"

namespace harvester {

void PrintFeed(const std::vector<SourceRows>& results, bool all, FeedFormat format) {
  const FeedTime now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::vector<SourceHarvest> harvests;
  for (const SourceRows& result : results) {
    harvests.push_back({FeedSourceOf(*CliSources().At(result.position)), result.rows, now});
  }
  const Feed feed = all ? BuildAllSourcesFeed(harvests) : BuildSourceFeed(harvests.front());
  std::cout << WriteFeed(feed, format);
}

}  // namespace harvester
