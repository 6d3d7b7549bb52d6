#pragma once
// Reading the values a request form needs out of a response's raw header block (the status line
// and header lines, each ended by CR LF).

#include <string_view>
#include <vector>

#include "text/gbk_text.h"

namespace harvester {

struct DirectHeaderFields {
  Text location;    // the last line naming "Location:" (Content-Location too); else the block
  Text newCookies;  // "name=value; " for each line naming "Set-Cookie", unmerged
};

// The direct request's reading: exact-case names found anywhere in a line.
DirectHeaderFields ParseDirectHeaderBlock(std::string_view rawHeaders);

struct ReceivedCookie {
  Text name;  // before the first "="
  Text data;  // after it, attributes included
};

struct TimedHeaderCookies {
  Text cookieList;                     // "name=value;" for each "Set-Cookie: " line
  std::vector<ReceivedCookie> stored;  // what goes to the process cookie store
};

// The timed request's reading: "Set-Cookie: " in any letter case, the first 12 characters of
// the line dropped.
TimedHeaderCookies ParseTimedHeaderCookies(std::string_view rawHeaders);

}  // namespace harvester
