/*
 * Both parsers walk the block line by line and keep no state between calls. One gathers a location
 * and a cookie list, the other a cookie list plus name and data pairs.
 */
#include "web/header_block.h"

#include <algorithm>

#include "text/markers.h"
#include "web/curl_transfer.h"

namespace harvester {

DirectHeaderFields ParseDirectHeaderBlock(std::string_view rawHeaders) {
  DirectHeaderFields fields;
  for (const std::string_view line : web_detail::BlockLines(rawHeaders)) {
    if (ContainsText(line, "Location:")) fields.location = TextAfterColon(line);
    if (ContainsText(line, "Set-Cookie")) {
      fields.newCookies += TrimText(TextBetweenInPlace(line, "Set-Cookie:", ";"));
      fields.newCookies += "; ";
    }
  }
  // The test is on the value, so a last matching line that yields an empty value also falls back
  // to the whole block.
  if (fields.location.empty()) fields.location = Text(AsText(rawHeaders));
  return fields;
}

TimedHeaderCookies ParseTimedHeaderCookies(std::string_view rawHeaders) {
  TimedHeaderCookies cookies;
  if (!ContainsText(rawHeaders, "Set-Cookie: ", true)) return cookies;
  for (const std::string_view line : web_detail::BlockLines(rawHeaders)) {
    if (!ContainsText(line, "Set-Cookie: ", true)) continue;
    const std::string_view rest = line.substr(std::min<std::size_t>(12, line.size()));
    cookies.cookieList += TextBefore(rest, ";") + ";";
    const int equals = SearchText(rest, "=");
    if (equals != kNotFound) {
      // SearchText counts from 1: for "a=1; path=/" equals is 2, giving name "a" and data "1;
      // path=/".
      cookies.stored.push_back({Text(rest.substr(0, static_cast<std::size_t>(equals) - 1)),
                                Text(rest.substr(static_cast<std::size_t>(equals)))});
    }
  }
  return cookies;
}

}  // namespace harvester
