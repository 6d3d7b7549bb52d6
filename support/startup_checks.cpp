#include "support/startup_checks.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "support/settings.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "web/fetch_page_timed.h"
#include "web/fetch_page_utf8.h"

namespace harvester {
namespace {

constexpr std::chrono::milliseconds kEventTick{50};

// The note request on a thread of its own, so that the caller can keep its events flowing; the
// thread is always joined before this returns. An error response is no note, whatever it holds.
Text FetchNote(std::string_view address, const std::function<void()>& processEvents,
               const std::stop_token& stop) {
  std::string error;
  FetchOptions options;
  options.stop = stop;
  options.errorText = &error;
  if (!processEvents) {
    Text note = FetchPageUtf8(address, options);
    return error.empty() ? note : Text();
  }

  std::mutex mutex;
  std::condition_variable doneSignal;
  bool done = false;
  Text note;
  std::jthread worker([&] {
    Text fetched = FetchPageUtf8(address, options);
    std::lock_guard lock(mutex);
    note = std::move(fetched);
    done = true;
    doneSignal.notify_all();
  });
  for (;;) {
    {
      std::unique_lock lock(mutex);
      if (doneSignal.wait_for(lock, kEventTick, [&] { return done; })) break;
    }
    processEvents();
  }
  worker.join();
  return error.empty() ? note : Text();
}

}  // namespace

Text CounterPageAddress() {
  return CurrentSettings().counterSiteRoot + "/count/count.asp?id=21599&sx=1&ys=5";
}

Text NoteAddress() {
  const Settings& settings = CurrentSettings();
  return settings.noteSiteRoot + "/yws/public/note/" + settings.noteId + "?keyfrom=public";
}

void ReadVisitCounters(std::string_view counterPage, StartupCheckResult& result) {
  // Made per call, not kept in statics: a start-up thread the program does not wait for may still
  // be reading them while the program's statics are destroyed.
  const Text todayMarker = Gbk("今天访问：");
  const Text totalMarker = Gbk("累计访问：");
  const Text todayCaption = Gbk("历史人气:");
  const Text totalCaption = Gbk("历史使用:");
  const Text times = Gbk("次");
  result.todayVisitsLabel = todayCaption + TextBetween(counterPage, todayMarker, "&#") + times;
  result.totalVisitsLabel = totalCaption + TextBetween(counterPage, totalMarker, "&#") + times;
}

void ReadPublishedVersion(std::string_view note, StartupCheckResult& result) {
  result.publishedVersion = TextBetween(note, "quorvatide-", "-");
  if (result.publishedVersion.empty()) {
    result.version = StartupCheckResult::VersionState::Unknown;
  } else if (result.publishedVersion == kOwnVersion) {
    result.version = StartupCheckResult::VersionState::UpToDate;
  } else {
    result.version = StartupCheckResult::VersionState::Outdated;
  }
}

StartupCheckResult RunStartupChecks(std::function<void()> processEvents, std::stop_token stop,
                                    const CountersRead& countersRead) {
  try {
    return RunStartupChecksAt(CounterPageAddress(), NoteAddress(), std::move(processEvents), stop,
                              countersRead);
  } catch (...) {
    return {};
  }
}

StartupCheckResult RunStartupChecksAt(std::string_view counterPageAddress,
                                      std::string_view noteAddress,
                                      std::function<void()> processEvents, std::stop_token stop,
                                      const CountersRead& countersRead) {
  StartupCheckResult result;
  try {
    ReadVisitCounters({}, result);
    TimedFetchOptions counterRequest;
    counterRequest.processEvents = processEvents;
    counterRequest.stop = stop;
    const Bytes counterPage = FetchPageTimed(counterPageAddress, counterRequest);
    ReadVisitCounters(AsText(counterPage), result);
    if (stop.stop_requested()) return result;
    if (countersRead) countersRead(result);
    ReadPublishedVersion(FetchNote(noteAddress, processEvents, stop), result);
  } catch (...) {
    // Only allocation or thread creation can throw; what was read so far stands.
  }
  return result;
}

}  // namespace harvester
