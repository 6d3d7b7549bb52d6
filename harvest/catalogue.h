#pragma once
// The fixed catalogue of the eight web sources. All texts are code-page-936 bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/gbk_text.h"

namespace harvester {

struct ActivitySource {
  int position = 0;  // 1..8, the entry's place in the source selector
  Text displayName;
  Text siteRoot;  // "http://host", no trailing slash
  Text listingPath;
  Text startMarker;
  Text endMarker;
  Text titlePattern;
  Text datePattern;
  Text linkPattern;
  bool showEmptyNotice = true;
  // Who the source is in the history and the feeds, stable across runs and renumbering:
  // "builtin:N" for the built-in at position N; a file source's identity comes from its name.
  std::string identity;
};

inline constexpr int kSourceCount = 8;

// The eight sources in position order, with the site roots of the current settings.
const std::vector<ActivitySource>& SourceCatalogue();

// The eight display names in position order, separated by CR LF, no separator after the last.
const Text& SourceNames();

// The source at a 1-based position; none outside 1..8.
std::optional<ActivitySource> SourceAt(int position);

// siteRoot + listingPath.
Text ListingAddress(const ActivitySource& source);

// siteRoot + the captured link text, unchanged.
Text AbsoluteLink(const ActivitySource& source, std::string_view capturedLink);

}  // namespace harvester
