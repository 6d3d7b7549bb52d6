/*
 * Builds the slug address of a feed and takes such an address apart again. Both directions share
 * the folder prefix and lean on libxml2 for percent-encoding, whose buffers are freed with
 * xmlFree.
 */
#include "feeds/feed_address.h"

#include <libxml/uri.h>
#include <libxml/xmlmemory.h>

#include <memory>

namespace harvester {
namespace {

constexpr std::string_view kFeedFolder = "/feed/";

// The view is copied because libxml2 needs a terminating zero; a failed escape gives an empty
// string.
std::string Escaped(std::string_view text) {
  const std::string copy(text);
  // Only unreserved characters stay: a slash, "?" or "%" in a name cannot change the path.
  std::unique_ptr<xmlChar, decltype(xmlFree)> escaped(
      xmlURIEscapeStr(reinterpret_cast<const xmlChar*>(copy.c_str()),
                      reinterpret_cast<const xmlChar*>("")),
      xmlFree);
  return escaped ? reinterpret_cast<const char*>(escaped.get()) : std::string();
}

std::string Unescaped(std::string_view text) {
  const std::string copy(text);
  std::unique_ptr<char, decltype(xmlFree)> plain(
      xmlURIUnescapeString(copy.c_str(), static_cast<int>(copy.size()), nullptr), xmlFree);
  return plain ? plain.get() : std::string();
}

}  // namespace

std::string SlugFeedPath(std::string_view slug, FeedFormat format) {
  return std::string(kFeedFolder) + Escaped(slug) + (format == FeedFormat::Atom ? ".atom" : ".rss");
}

std::optional<SlugFeedPathParts> ParseSlugFeedPath(std::string_view path) {
  if (!path.starts_with(kFeedFolder)) return std::nullopt;
  path.remove_prefix(kFeedFolder.size());
  SlugFeedPathParts parts;
  // Only the last suffix is the format: "/feed/x.rss.atom" is the slug "x.rss" as Atom.
  if (path.ends_with(".atom")) {
    path.remove_suffix(5);
  } else if (path.ends_with(".rss")) {
    path.remove_suffix(4);
    parts.format = FeedFormat::Rss;
  } else {
    return std::nullopt;
  }
  // A slash in a slug comes percent-encoded; a bare one is another path.
  if (path.empty() || path.find('/') != std::string_view::npos) return std::nullopt;
  // Decoding comes after the slash check, so "a%2Fb" passes and becomes the slug "a/b".
  parts.slug = Unescaped(path);
  // Text that cannot be decoded arrives here empty and names no feed.
  if (parts.slug.empty()) return std::nullopt;
  return parts;
}

}  // namespace harvester
