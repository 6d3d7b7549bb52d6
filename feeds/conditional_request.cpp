/*
 * Makes the entity tag of a served body and decides from a request's two validators whether the
 * reader already has it. NotModified walks the If-None-Match list first and consults the date only
 * when that header is blank.
 */
#include "feeds/conditional_request.h"

#include <cstdint>
#include <cstdio>

#include "feeds/time_text.h"

namespace harvester {
namespace {

std::string_view WithoutHttpWhitespace(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// If-None-Match compares weakly: a "W/" prefix on either side does not matter.
std::string_view WithoutWeakPrefix(std::string_view tag) {
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

}  // namespace

std::string EntityTag(std::string_view body) {
  // FNV-1a, 64 bits: the tag only has to change when the body does.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Each byte is taken as unsigned: where char is signed, a UTF-8 byte above 0x7F would otherwise
  // widen to a negative value and flip the hash's upper bits.
  for (const char c : body) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

bool NotModified(std::string_view ifNoneMatch, std::string_view ifModifiedSince,
                 std::string_view entityTag, FeedTime lastModified) {
  if (!WithoutHttpWhitespace(ifNoneMatch).empty()) {
    // The list "a", W/"b" is tried as "a" and then W/"b", each trimmed of the blanks around its
    // comma.
    while (!ifNoneMatch.empty()) {
      const std::size_t comma = ifNoneMatch.find(',');
      const std::string_view tag = WithoutHttpWhitespace(ifNoneMatch.substr(0, comma));
      if (tag == "*" || WithoutWeakPrefix(tag) == WithoutWeakPrefix(entityTag)) return true;
      if (comma == std::string_view::npos) break;
      ifNoneMatch.remove_prefix(comma + 1);
    }
    return false;
  }
  const auto since = ParseHttpTime(WithoutHttpWhitespace(ifModifiedSince));
  // A missing or unreadable date gives false, so the full body is sent.
  return since && lastModified <= *since;
}

}  // namespace harvester
