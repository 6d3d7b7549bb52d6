#include "feeds/failure_entry.h"

#include "feeds/tag_uri.h"
#include "feeds/time_text.h"

namespace harvester {

FeedEntry FailureEntry(const FeedSource& source, const SourceFailure& failure) {
  FeedEntry entry;
  // The episode's first failure names it: the same entry on every feed until it ends.
  entry.id = SourceFeedTag(source.identity) + "/failure/" +
             std::to_string(failure.since.time_since_epoch().count());
  entry.title = "来源出错：" + failure.cause;
  entry.link = source.siteLink;
  entry.summary = source.name + " 自 " + Rfc3339Time(failure.since) + " 起收集失败：" +
                  failure.cause + "。下次收集成功时，本条会消失。";
  entry.updated = failure.since;
  return entry;
}

}  // namespace harvester
