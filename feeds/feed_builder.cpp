#include "feeds/feed_builder.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "feeds/entry_time.h"
#include "feeds/failure_entry.h"
#include "feeds/tag_uri.h"

namespace harvester {
namespace {

FeedEntry MakeEntry(const SourceHarvest& harvest, const MarkedRow& marked) {
  const HarvestedRow& row = marked.row;
  FeedEntry entry;
  entry.id = EntryTag(harvest.source.identity, row);
  entry.title = row.title;
  entry.link = row.link;
  entry.summary = DateSummary(row.date);
  // To the whole second, so that Atom (which writes milliseconds) and RSS give one time; only
  // entries seen at once step apart below it.
  entry.updated = marked.firstSeen ? std::chrono::floor<std::chrono::seconds>(*marked.firstSeen)
                                   : EntryTimeFromDate(row.date, harvest.runTime);
  return entry;
}

// A source's entries whose times tie (a first harvest sees every row at once) keep the page's
// order for readers that sort by time: each one a millisecond before the one above it.
void StepTiesApart(std::vector<FeedEntry>::iterator first, std::vector<FeedEntry>::iterator last) {
  std::map<FeedTime, int> above;  // how many entries stood at a time so far
  for (auto entry = first; entry != last; ++entry) {
    const int before = above[entry->updated]++;
    entry->updated -= std::chrono::milliseconds{before};
  }
}

void AddEntries(Feed& feed, const SourceHarvest& harvest, bool withCategory) {
  if (harvest.failure) {
    feed.entries.push_back(FailureEntry(harvest.source, *harvest.failure));
    if (withCategory) feed.entries.back().category = harvest.source.name;
  }
  const std::size_t firstOfSource = feed.entries.size();
  for (const MarkedRow& row : harvest.rows) {
    FeedEntry entry = MakeEntry(harvest, row);
    if (withCategory) entry.category = harvest.source.name;
    feed.entries.push_back(std::move(entry));
  }
  StepTiesApart(feed.entries.begin() + static_cast<std::ptrdiff_t>(firstOfSource),
                feed.entries.end());
}

// The newest entry's time; the newest run's time when there is no entry.
FeedTime NewestTime(const Feed& feed, const std::vector<SourceHarvest>& harvests) {
  FeedTime newest{};
  for (const FeedEntry& entry : feed.entries)
    newest = std::max(newest, entry.updated);
  if (feed.entries.empty()) {
    for (const SourceHarvest& harvest : harvests)
      newest = std::max(newest, harvest.runTime);
  }
  return newest;
}

}  // namespace

Feed BuildSourceFeed(const SourceHarvest& harvest, const FeedOptions& options) {
  Feed feed;
  feed.id = SourceFeedTag(harvest.source.identity);
  feed.title = harvest.source.name;
  feed.description = "Activities listed by " + harvest.source.name;
  feed.siteLink = harvest.source.siteLink;
  feed.selfLink = options.selfLink;
  AddEntries(feed, harvest, false);
  feed.updated = NewestTime(feed, {harvest});
  return feed;
}

Feed BuildAllSourcesFeed(const std::vector<SourceHarvest>& harvests, const FeedOptions& options) {
  Feed feed;
  feed.id = AllSourcesFeedTag();
  feed.title = "Activity harvester: all sources";
  feed.description = "Activities listed by every source of the activity harvester";
  feed.selfLink = options.selfLink;
  for (const SourceHarvest& harvest : harvests)
    AddEntries(feed, harvest, true);
  feed.updated = NewestTime(feed, harvests);
  return feed;
}

}  // namespace harvester
