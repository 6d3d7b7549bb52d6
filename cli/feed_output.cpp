#include "cli/feed_output.h"

#include <iostream>

#include "cli/cli_sources.h"
#include "cli/feed_sources.h"
#include "feeds/feed_address.h"
#include "feeds/feed_builder.h"
#include "feeds/feed_writers.h"

namespace harvester {
namespace {

FeedTime ToFeedTime(std::chrono::system_clock::time_point time) {
  return std::chrono::floor<std::chrono::seconds>(time);
}

// A failed source's feed: its failing episode (kept in the history, so every run of the episode
// gives the same entry) and the rows of its latest good run.
void AddFailure(HistoryRecorder& history, const ActivitySource& source, const SourceRows& result,
                SourceHarvest& harvest, FeedTime now) {
  SourceFailure failure{now, result.cause.empty() ? "no activity found" : result.cause};
  RecordedFailure recorded = history.RecordFailure(source.identity, failure.cause);
  if (!recorded.notice.empty()) std::cerr << "activity-harvester-cli: " << recorded.notice << '\n';
  if (recorded.episode) failure = {ToFeedTime(recorded.episode->since), recorded.episode->cause};
  harvest.rows = std::move(recorded.latestRows);
  harvest.failure = std::move(failure);
}

}  // namespace

void PrintFeed(const std::vector<SourceRows>& results, bool all, FeedFormat format,
               HistoryRecorder& history) {
  const FeedTime now = ToFeedTime(std::chrono::system_clock::now());
  std::vector<SourceHarvest> harvests;
  for (const SourceRows& result : results) {
    const ActivitySource& source = *CliSources().At(result.position);
    harvests.push_back({FeedSourceOf(source), result.rows, now, std::nullopt});
    if (result.failed) AddFailure(history, source, result, harvests.back(), now);
  }
  FeedOptions options;
  // Where `serve` would serve this feed by default.
  options.selfLink =
      std::string(kDefaultFeedBase) +
      (all ? std::string(format == FeedFormat::Atom ? "/feed/all.atom" : "/feed/all.rss")
           : SlugFeedPath(harvests.front().source.slug, format));
  const Feed feed =
      all ? BuildAllSourcesFeed(harvests, options) : BuildSourceFeed(harvests.front(), options);
  std::cout << WriteFeed(feed, format);
}

}  // namespace harvester
