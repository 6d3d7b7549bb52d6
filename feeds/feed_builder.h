#pragma once
// Feeds built from harvested rows: one source's feed, or one feed holding several sources.

#include <optional>
#include <string>
#include <vector>

#include "feeds/feed_model.h"
#include "history/marked_row.h"

namespace harvester {

// One source's rows and the time of the run that harvested them. A row the history first saw at
// some time has that time as its entry's; any other takes its page date.
struct SourceHarvest {
  FeedSource source;
  std::vector<MarkedRow> rows;
  FeedTime runTime{};
  std::optional<SourceFailure> failure;  // the latest harvest failed: rows are the last good ones
};

struct FeedOptions {
  std::string selfLink;  // where the feed is served, or empty
};

// The feed of one source: its name as title, its identity in the id, one entry per row, and
// while it fails one entry saying so (feeds/failure_entry.h).
Feed BuildSourceFeed(const SourceHarvest& harvest, const FeedOptions& options = {});

// One feed holding every given source's entries, each with its source's name as category.
Feed BuildAllSourcesFeed(const std::vector<SourceHarvest>& harvests,
                         const FeedOptions& options = {});

}  // namespace harvester
