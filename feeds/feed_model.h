#pragma once
// What a feed holds, independent of its format. Every text is UTF-8.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace harvester {

// Milliseconds, so that entries first seen in one run can stand apart in page order (Atom
// writes the fraction; RSS and HTTP dates have whole seconds).
using FeedTime = std::chrono::sys_time<std::chrono::milliseconds>;

// A source as the feeds name it.
struct FeedSource {
  int number = 0;
  std::string name;      // the display name
  std::string identity;  // ActivitySource::identity: stable across runs and renumbering
  std::string siteLink;  // the source's listing page, or empty
  std::string slug;      // ActivitySource::slug: the feed's address (feeds/feed_address.h)
};

// A source whose latest harvest failed: the episode's first failure (its time and cause).
struct SourceFailure {
  FeedTime since{};
  std::string cause;  // in plain words
};

struct FeedEntry {
  std::string id;  // a tag: URI
  std::string title;
  std::string link;  // may be empty
  std::string summary;
  std::string category;  // the source's name in a feed of several sources, else empty
  FeedTime updated{};
};

struct Feed {
  std::string id;  // a tag: URI
  std::string title;
  std::string description;
  std::string siteLink;  // the page the feed stands for, or empty
  std::string selfLink;  // where the feed is served, or empty
  FeedTime updated{};    // the newest entry's time (the build time when there is no entry)
  std::vector<FeedEntry> entries;
};

enum class FeedFormat { Atom, Rss };

}  // namespace harvester
