#include "feeds/served_feed.h"

#include <algorithm>
#include <numeric>

namespace harvester {
namespace {

// Causes may quote what a site sent: a header value keeps printable ASCII only.
std::string HeaderSafe(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) c = '?';
  }
  return text;
}

}  // namespace

void KeepNewestEntries(Feed& feed, std::size_t limit) {
  if (feed.entries.size() <= limit) return;
  std::vector<std::size_t> order(feed.entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return feed.entries[a].updated > feed.entries[b].updated;
  });
  order.resize(limit);
  std::sort(order.begin(), order.end());
  std::vector<FeedEntry> kept;
  kept.reserve(limit);
  for (const std::size_t index : order)
    kept.push_back(std::move(feed.entries[index]));
  feed.entries = std::move(kept);
}

std::string HarvestErrorText(const std::vector<SourceSnapshot>& snapshots, bool all,
                             std::size_t maxBytes) {
  std::vector<std::string> parts;
  for (const SourceSnapshot& snapshot : snapshots) {
    if (snapshot.error.empty()) continue;
    parts.push_back(HeaderSafe((all ? "source " + std::to_string(snapshot.number) + ": " : "") +
                               snapshot.error));
  }
  const auto more = [](std::size_t count) { return "... and " + std::to_string(count) + " more"; };
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string separator = text.empty() ? "" : "; ";
    const std::size_t left = parts.size() - i;
    // Room kept for what may still follow this part.
    const std::size_t tail = left > 1 ? 2 + more(left - 1).size() : 0;
    if (text.size() + separator.size() + parts[i].size() + tail <= maxBytes) {
      text += separator + parts[i];
      continue;
    }
    if (!text.empty()) return text + separator + more(left);  // the room was kept for it
    // The first cause alone is too long: its start.
    text = parts[i].substr(0, maxBytes > tail + 3 ? maxBytes - tail - 3 : 0) + "...";
    if (left > 1) text += "; " + more(left - 1);
    return text;
  }
  return text;
}

}  // namespace harvester
