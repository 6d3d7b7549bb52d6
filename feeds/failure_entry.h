#pragma once
// The entry a source's feed carries while its harvests fail, besides its last good entries:
// "来源出错：CAUSE", dated at the episode's first failure, with one id per episode so a reader
// shows it once. The next good harvest ends the episode and the entry goes.

#include "feeds/feed_model.h"

namespace harvester {

FeedEntry FailureEntry(const FeedSource& source, const SourceFailure& failure);

}  // namespace harvester
