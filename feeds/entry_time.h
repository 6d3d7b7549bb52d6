#pragma once
// An entry's time from the date text a page gives.

#include <string>
#include <string_view>

#include "feeds/feed_model.h"

namespace harvester {

// "MM-DD": that day (00:00 UTC) in the most recent year that puts it no later than the day after
// runTime's day; "YYYY-MM-DD": that day; anything else (or an impossible day): runTime.
FeedTime EntryTimeFromDate(std::string_view dateText, FeedTime runTime);

// The entry summary, in the sources' language, which always carries the date text as the page
// gave it: "页面日期：03-18" ("页面上没有日期。" when there is none).
std::string DateSummary(std::string_view dateText);

}  // namespace harvester
