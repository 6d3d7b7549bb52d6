#pragma once
// The fixed catalogue of the eight web sources, and the shape every source has, built-in or
// from a sources file (harvest/source_list.h). A built-in's texts are code-page-936 bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/selector_rule.h"
#include "text/gbk_text.h"

namespace harvester {

// How a listing page is written; the values are the code-page numbers (0: found per page).
enum class PageEncoding { Auto = 0, Gbk = 936, Big5 = 950, Utf8 = 65001 };

// Where a source comes from.
enum class SourceOrigin { BuiltIn, Replaced, File };

// A source as a sources file writes it. Texts are UTF-8, as written in the file.
struct FileRule {
  std::string name;
  std::string url;  // the listing page, an http or https address
  std::string startMarker;
  std::string endMarker;
  std::string titlePattern;
  std::string datePattern;
  std::string linkPattern;
  // Present for a selector rule: its expressions stand instead of the markers and patterns.
  std::optional<SelectorRule> selector;
  PageEncoding encoding = PageEncoding::Gbk;
  std::string linkBase;  // empty: the address the page finally came from
  bool clean = false;    // strip tags, decode entities and fold spaces in titles and dates
  std::string id;        // the "id" key: the source's slug; empty: the name is the slug
  int idLine = 0;        // where the id is written (0: not written)
  int idColumn = 0;
  bool notice = true;
  int replaces = 0;  // 1..8: takes that built-in's place; 0: a source of its own
  std::string file;  // where it was written
  int line = 0;
};

struct ActivitySource {
  int position = 0;  // the entry's place in the source selector: 1..8 built-in, 9.. file sources
  Text displayName;  // code page 936 (a file source's name with what 936 lacks as "?")
  Text siteRoot;     // "http://host", no trailing slash; empty for a file source
  Text listingPath;  // for a file source, its whole address
  // Markers in the page's code page: 936 for built-ins, the rule's encoding for a file source
  // (936 when its encoding is found per page; the run converts them again then).
  Text startMarker;
  Text endMarker;
  // Patterns: a built-in's in code page 936; a file source's in UTF-8, as its list section is
  // matched in UTF-8 (the same characters).
  Text titlePattern;
  Text datePattern;
  Text linkPattern;
  bool showEmptyNotice = true;
  // Who the source is in the history and the feeds, stable across runs and renumbering:
  // "builtin:N" for the built-in at position N, "file:NAME" for a file source.
  std::string identity;
  // The source's address in feeds and on the command line, stable as identity is: a built-in's
  // fixed one, a file source's "id" or else its name (see harvest/source_slug.h).
  std::string slug;
  // Present for a source from a sources file: the rule as written.
  std::optional<FileRule> rule;

  // The name in UTF-8, for the front ends (a file source's name as written).
  std::string Name() const;
  SourceOrigin Origin() const;
};

inline constexpr int kSourceCount = 8;

// The eight sources in position order, with the site roots of the current settings.
const std::vector<ActivitySource>& SourceCatalogue();

// The eight display names in position order, separated by CR LF, no separator after the last.
const Text& SourceNames();

// The source at a 1-based position; none outside 1..8.
std::optional<ActivitySource> SourceAt(int position);

// siteRoot + listingPath (for a file source, its address).
Text ListingAddress(const ActivitySource& source);

// siteRoot + the captured link text, unchanged; empty when the result would not be on the site
// root's host and port (a captured "@other.host/x" or ".other.tld/x" would move the host).
Text AbsoluteLink(const ActivitySource& source, std::string_view capturedLink);

}  // namespace harvester
