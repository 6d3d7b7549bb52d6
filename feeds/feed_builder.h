#pragma once
// Feeds built from harvested rows: one source's feed, or one feed holding several sources.

#include <functional>
#include <optional>
#include <vector>

#include "feeds/feed_model.h"
#include "harvest/harvested_row.h"

namespace harvester {

// One source's rows and the time of the run that harvested them.
struct SourceHarvest {
  FeedSource source;
  std::vector<HarvestedRow> rows;
  FeedTime runTime{};
  std::optional<SourceFailure> failure;  // the latest harvest failed: rows are the last good ones
};

// When a row was first seen (from the history), if known; it then sets the entry's time.
using FirstSeenLookup =
    std::function<std::optional<FeedTime>(const FeedSource&, const HarvestedRow&)>;

struct FeedOptions {
  std::string selfLink;       // where the feed is served, or empty
  FirstSeenLookup firstSeen;  // may be empty
};

// The feed of one source: its name as title, its identity in the id, one entry per row, and
// while it fails one entry saying so (feeds/failure_entry.h).
Feed BuildSourceFeed(const SourceHarvest& harvest, const FeedOptions& options = {});

// One feed holding every given source's entries, each with its source's name as category.
Feed BuildAllSourcesFeed(const std::vector<SourceHarvest>& harvests,
                         const FeedOptions& options = {});

}  // namespace harvester
