#include "feeds/tag_uri.h"

#include <libxml/uri.h>
#include <libxml/xmlmemory.h>

#include <memory>

namespace harvester {
namespace {

// The tagging entity: a name under .invalid belongs to nobody, so it can clash with no one.
constexpr const char* kTagPrefix = "tag:activity-harvester.invalid,2026:";

// Percent-encodes what the specific part of a tag may not hold (it may hold unreserved
// characters, sub-delimiters, ':', '@', '/' and '?').
std::string TagSpecific(std::string_view text) {
  const std::string copy(text);
  std::unique_ptr<xmlChar, decltype(xmlFree)> escaped(
      xmlURIEscapeStr(reinterpret_cast<const xmlChar*>(copy.c_str()),
                      reinterpret_cast<const xmlChar*>(":@/?$&+,;=")),
      xmlFree);
  if (!escaped) return {};
  return reinterpret_cast<const char*>(escaped.get());
}

}  // namespace

std::string SourceFeedTag(std::string_view sourceIdentity) {
  return kTagPrefix + std::string("source/") + TagSpecific(sourceIdentity);
}

std::string AllSourcesFeedTag() {
  return kTagPrefix + std::string("all");
}

std::string EntryTag(std::string_view sourceIdentity, const HarvestedRow& row) {
  const std::string key = row.link.empty() ? "no-link:" + row.title + ":" + row.date : row.link;
  return SourceFeedTag(sourceIdentity) + "/entry/" + TagSpecific(key);
}

}  // namespace harvester
