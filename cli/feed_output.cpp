#include "cli/feed_output.h"

#include <iostream>

#include "cli/cli_sources.h"
#include "cli/feed_sources.h"
#include "cli/first_seen_times.h"
#include "feeds/feed_builder.h"
#include "feeds/feed_writers.h"

namespace harvester {

void PrintFeed(const std::vector<SourceRows>& results, bool all, FeedFormat format) {
  const FeedTime now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::vector<SourceHarvest> harvests;
  FirstSeenTimes firstSeen;
  for (const SourceRows& result : results) {
    const ActivitySource& source = *CliSources().At(result.position);
    harvests.push_back({FeedSourceOf(source), result.rows, now});
    firstSeen.Remember(source.identity, result.rows, result.firstSeen);
  }
  FeedOptions options;
  options.firstSeen = firstSeen.Lookup();
  const Feed feed =
      all ? BuildAllSourcesFeed(harvests, options) : BuildSourceFeed(harvests.front(), options);
  std::cout << WriteFeed(feed, format);
}

}  // namespace harvester
