// What the server puts around a built feed: the entry cap and the X-Harvest-Error text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "feeds/served_feed.h"

namespace harvester {
namespace {

using ::testing::MatchesRegex;

SourceSnapshot Failed(int number, std::string error) {
  SourceSnapshot snapshot;
  snapshot.number = number;
  snapshot.error = std::move(error);
  return snapshot;
}

TEST(ServedFeed, HarvestErrorTextStaysWithinItsBound) {
  const std::vector<SourceSnapshot> two = {Failed(1, "HTTP 404"), Failed(2, ""),
                                           Failed(3, "bad\r\nX-Injected: 1 \xE4\xB8\xAD")};
  EXPECT_EQ(HarvestErrorText(two, true, 1024),
            "source 1: HTTP 404; source 3: bad??X-Injected: 1 ???");
  EXPECT_EQ(HarvestErrorText({Failed(7, "HTTP 404")}, false, 1024), "HTTP 404");
  EXPECT_EQ(HarvestErrorText({}, true, 1024), "");

  std::vector<SourceSnapshot> many;
  for (int n = 1; n <= 999; ++n)
    many.push_back(Failed(n, "request failed: " + std::string(80, 'x')));
  const std::string cut = HarvestErrorText(many, true, 1024);
  EXPECT_LE(cut.size(), 1024u);
  EXPECT_THAT(cut, MatchesRegex("source 1: request failed: x+; source 2: .*; \\.\\.\\. and "
                                "[0-9]+ more"));
  // Counted right: the sources named and the ones left over make 999.
  const auto named = static_cast<int>(std::count(cut.begin(), cut.end(), ':')) / 2;
  EXPECT_TRUE(cut.ends_with("... and " + std::to_string(999 - named) + " more")) << cut;

  // One cause alone longer than the bound: its start.
  const std::string longOne =
      HarvestErrorText({Failed(1, std::string(5000, 'y')), Failed(2, "z")}, true, 1024);
  EXPECT_LE(longOne.size(), 1024u);
  EXPECT_THAT(longOne, MatchesRegex("source 1: y+\\.\\.\\.; \\.\\.\\. and 1 more"));
}

TEST(ServedFeed, KeepsTheNewestEntriesInTheirOrder) {
  Feed feed;
  const int days[] = {5, 1, 9, 5, 3, 5};  // entry i's day
  for (int i = 0; i < 6; ++i) {
    FeedEntry entry;
    entry.title = std::to_string(i);
    entry.updated = FeedTime{std::chrono::days{days[i]}};
    feed.entries.push_back(entry);
  }
  KeepNewestEntries(feed, 3);
  std::vector<std::string> kept;
  for (const FeedEntry& entry : feed.entries)
    kept.push_back(entry.title);
  // Day 9, then the two earlier of the three day-5 entries.
  EXPECT_EQ(kept, (std::vector<std::string>{"0", "2", "3"}));
  KeepNewestEntries(feed, 10);
  EXPECT_EQ(feed.entries.size(), 3u);
}

}  // namespace
}  // namespace harvester
