#pragma once
// An OPML 2.0 subscription list of the sources' feeds, for a reader's import (Newsboat's
// `newsboat -i FILE`, any reader's "import OPML"). Written through libxml2 (feeds/xml_writer.h).
//
//   std::vector<OpmlFeed> feeds = {{"爱Q生活网（QB活动）", "http://www.iqshw.com/qqnews/qzqb/",
//                                   "http://127.0.0.1:8088/feed/iqshw-qb.atom"}};
//   std::string opml = WriteOpml("Activity harvester feeds", feeds);

#include <string>
#include <string_view>
#include <vector>

namespace harvester {

struct OpmlFeed {
  std::string title;
  std::string htmlUrl;  // the page the feed stands for, or empty
  std::string xmlUrl;   // the feed itself (an http address, or Newsboat's "exec:COMMAND")
};

// A UTF-8 document; one <outline type="rss"> per feed. Empty when libxml2 failed.
std::string WriteOpml(std::string_view title, const std::vector<OpmlFeed>& feeds);

}  // namespace harvester
