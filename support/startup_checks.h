#pragma once
// The start-up checks: the two visit counters of the hit-counter page and the version published
// in the maker's public note. No window here: the caller shows the result.

#include <functional>
#include <stop_token>
#include <string_view>

#include "text/gbk_text.h"

namespace harvester {

// The program's own version, compared byte for byte with the published one.
inline constexpr std::string_view kOwnVersion = "1.0";

struct StartupCheckResult {
  Text todayVisitsLabel;  // "历史人气:" + today's number + "次" (GBK)
  Text totalVisitsLabel;  // "历史使用:" + the total + "次" (GBK)
  // Unknown: the note could not be read or names no version; the start goes on.
  enum class VersionState { UpToDate, Outdated, Unknown } version = VersionState::Unknown;
  Text publishedVersion;  // what the note names; empty when Unknown
};

// counterSiteRoot + the counter page's path and query.
Text CounterPageAddress();
// noteSiteRoot + "/yws/public/note/" + noteId + "?keyfrom=public".
Text NoteAddress();

// The two label texts read from a counter page (GBK). A missing number leaves the caption
// directly followed by "次".
void ReadVisitCounters(std::string_view counterPage, StartupCheckResult& result);

// The version named in a note (GBK): the text between the first "quorvatide-" (any ASCII case)
// and the next "-". An empty version counts as unknown, not as a different version.
void ReadPublishedVersion(std::string_view note, StartupCheckResult& result);

// Called on the calling thread with the counter labels as soon as the counter page is read, before
// the note is asked for, so that the counters can be shown while the note service is slow.
using CountersRead = std::function<void(const StartupCheckResult& counters)>;

// Fetches the counter page (timed request) and the note (UTF-8 page) and reads them. A note that
// comes back with an error status counts as unreadable.
// processEvents, when given, runs on the calling thread about every 50 ms while a request is under
// way, so that a window stays responsive. A requested stop aborts the requests; the result then
// holds what was read so far.
StartupCheckResult RunStartupChecks(std::function<void()> processEvents = {},
                                    std::stop_token stop = {},
                                    const CountersRead& countersRead = {});

// The same with the two addresses given.
StartupCheckResult RunStartupChecksAt(std::string_view counterPageAddress,
                                      std::string_view noteAddress,
                                      std::function<void()> processEvents = {},
                                      std::stop_token stop = {},
                                      const CountersRead& countersRead = {});

}  // namespace harvester
