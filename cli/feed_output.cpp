#include "cli/feed_output.h"

#include <iostream>
#include <optional>

#include "cli/cli_sources.h"
#include "cli/feed_sources.h"
#include "cli/first_seen_times.h"
#include "cli/history_access.h"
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
void AddFailure(const CliHistory& history, const ActivitySource& source, SourceRows& result,
                SourceHarvest& harvest, FeedTime now) {
  SourceFailure failure{now, result.cause.empty() ? "no activity found" : result.cause};
  if (history.history) {
    const FailureResult episode =
        history.history->RecordFailure(source.identity, failure.cause, now);
    if (episode.ok) failure = {ToFeedTime(episode.episode.since), episode.episode.cause};
    const HistoryQuery latest{source.identity, 0, std::nullopt, true};
    for (const HistoryEntry& entry : history.history->List(latest).entries) {
      harvest.rows.push_back({0, entry.title, entry.date, entry.link});
      result.firstSeen.push_back(entry.firstSeen);
    }
    result.rows = harvest.rows;
  }
  harvest.failure = std::move(failure);
}

}  // namespace

void PrintFeed(std::vector<SourceRows>& results, bool all, FeedFormat format) {
  const FeedTime now = ToFeedTime(std::chrono::system_clock::now());
  std::vector<SourceHarvest> harvests;
  FirstSeenTimes firstSeen;
  std::optional<CliHistory> history;
  for (SourceRows& result : results) {
    const ActivitySource& source = *CliSources().At(result.position);
    harvests.push_back({FeedSourceOf(source), result.rows, now, std::nullopt});
    if (result.failed) {
      if (!history) history = OpenCliHistory();
      AddFailure(*history, source, result, harvests.back(), now);
    }
    firstSeen.Remember(source.identity, result.rows, result.firstSeen);
  }
  FeedOptions options;
  options.firstSeen = firstSeen.Lookup();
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
