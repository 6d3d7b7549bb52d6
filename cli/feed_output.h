#pragma once
// A harvest printed as an Atom or RSS feed.

#include <vector>

#include "cli/harvest_output.h"
#include "feeds/feed_model.h"
#include "history/history_recorder.h"

namespace harvester {

// One source's feed, or with all one feed of every source's entries. An entry's time is when the
// history first saw it (its row's firstSeen), else its page date, else the current time. A failed
// source's feed holds the rows of its latest good run (from the history) and one entry for its
// failing episode. Its atom:link rel="self" names the slug address `serve` uses by default.
void PrintFeed(const std::vector<SourceRows>& results, bool all, FeedFormat format,
               HistoryRecorder& history);

}  // namespace harvester
