#pragma once
// A source as the feeds name it (UTF-8).

#include "feeds/feed_model.h"
#include "harvest/catalogue.h"

namespace harvester {

FeedSource FeedSourceOf(const ActivitySource& source);

}  // namespace harvester
