// serve: the local feed server over the listed sources, until SIGINT or SIGTERM.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <thread>

#include "cli/cli_sources.h"
#include "cli/commands.h"
#include "cli/feed_sources.h"
#include "cli/history_access.h"
#include "cli/run_source.h"
#include "cli/served_sources.h"
#include "feeds/feed_server.h"
#include "feeds/interval_text.h"
#include "harvest/harvest_request.h"
#include "harvest/source_list.h"
#include "history/history_recorder.h"

namespace harvester {
namespace {

// The only state the signal handler shares with the program. The loop in RunServeCommand polls it,
// and it is never reset.
std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Does nothing but store the flag: a handler may interrupt any code, so printing or stopping the
// server here could hit a lock or an allocation already under way. The real shutdown happens on
// the main thread.
extern "C" void OnStopSignal(int) {
  stopSignalled = true;
}

// The feeds' view of the source list.
std::vector<FeedSource> FeedSources(const SourceList& list) {
  std::vector<FeedSource> sources;
  for (const ActivitySource& source : list.Sources())
    sources.push_back(FeedSourceOf(source));
  return sources;
}

// How often the signal flag and the sources files are looked at.
constexpr std::chrono::milliseconds kSignalPoll{25};
// Counted in polls, so a change to kSignalPoll changes this period too: 20 polls of 25 ms are 500
// ms.
constexpr int kPollsPerSourcesLook = 20;  // every half second

}  // namespace

int RunServeCommand(const std::vector<std::string>& args) {
  FeedServerConfig config;
  bool verbose = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--verbose") {
      verbose = true;
      continue;
    }
    if (option != "--port" && option != "--bind" && option != "--min-interval") {
      return UsageError("unknown option \"" + option + "\"");
    }
    // Each option that gets this far takes a value, so one check serves all three.
    if (i + 1 >= args.size()) return UsageError(option + " needs a value");
    const std::string& value = args[++i];
    if (option == "--port") {
      char* end = nullptr;
      // strtol stops at the first character it cannot use, so "80x" leaves end at "x". Empty text
      // leaves end at the terminator and needs its own test. A number too big for long is clamped
      // and then fails the upper limit.
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
        return UsageError("the port must be 0 to 65535, not \"" + value + "\"");
      }
      config.port = static_cast<int>(port);
    } else if (option == "--bind") {
      // A name is never looked up: what it resolves to could change under the server.
      if (!IsAddressLiteral(value)) {
        return UsageError("--bind takes an IP address such as 127.0.0.1 or ::1, not \"" + value +
                          "\"");
      }
      config.bindAddress = value;
    } else if (option == "--min-interval") {
      const auto interval = ParseInterval(value);
      if (!interval) {
        return UsageError(
            "the interval must be a positive number of seconds, or a number "
            "with s, m or h, not \"" +
            value + "\"");
      }
      config.minInterval = *interval;
    }
  }
  // Only a warning: the server goes on to listen on the address asked for.
  if (!IsLoopbackAddress(config.bindAddress)) {
    std::cerr << "activity-harvester-cli: warning: serving on " << config.bindAddress
              << ", not only on this machine: whoever can reach it can read the feeds and make "
                 "it harvest\n";
  }
  // The harvest callback holds references to sources, history and toldUnopened. They are declared
  // before the server so that they are destroyed after it.
  ServedSources sources(CliSources());
  config.sources = FeedSources(*sources.Current());
  // Each harvest is recorded like the harvest command's, so an entry keeps the time the history
  // first saw it from one feed to the next; it marks nothing as seen, since feed readers keep
  // their own read state.
  HistoryRecorder history(CliHistoryFile());
  std::once_flag toldUnopened;
  // The same run as the harvest command, cancelled when the server stops.
  config.harvest = [&sources, &history, &toldUnopened](int number, std::stop_token stop) {
    // One list serves the whole lookup, even if the main loop reloads the files meanwhile. source
    // points into it, and the request takes a copy.
    const auto list = sources.Current();
    HarvestRequest request;
    const ActivitySource* source = list->At(number);
    if (source == nullptr) {
      HarvestResult gone;
      gone.cause = EmptyCause::NotRun;
      gone.detail = "the source is no longer in the sources file";
      return MarkedHarvest(std::move(gone));
    }
    request.source = *source;
    request.stop = std::move(stop);
    HarvestResult result = RunHarvest(request);
    // A stopped run says nothing about the source, so it is not recorded as a failure. A failed
    // one gets the episode the history keeps, if there is one, and the rows of its latest good
    // run.
    if (!result.stopped && HarvestFailed(result)) {
      RecordedFailure recorded = history.RecordFailure(request.source.identity, CauseText(result));
      if (!recorded.notice.empty())
        std::cerr << "activity-harvester-cli: " << recorded.notice << '\n';
      MarkedHarvest failed(std::move(result));
      if (recorded.episode) {
        failed.episode =
            SourceFailure{std::chrono::floor<std::chrono::seconds>(recorded.episode->since),
                          recorded.episode->cause};
      }
      failed.latestRows = std::move(recorded.latestRows);
      return failed;
    }
    // Neither kind reaches Record: a stopped run may have only part of its rows, and a run without
    // rows has nothing to mark.
    if (result.stopped || result.rows.empty()) return MarkedHarvest(std::move(result));
    RecordedRun run = history.Record(request.source.identity, std::move(result.rows), kNoConsumer);
    // The rows were moved into Record, which leaves the vector in an unspecified state; clearing
    // makes it surely empty. The marked rows travel in harvest.rows instead.
    result.rows.clear();
    if (!run.notice.empty()) std::cerr << "activity-harvester-cli: " << run.notice << '\n';
    // An unopened history would give the same message at each harvest, so it is told once for the
    // server's lifetime. Unrecorded concerns a single run and is told each time.
    if (run.state == MarkState::Unopened) {
      std::call_once(toldUnopened, [&] {
        std::cerr << "activity-harvester-cli: history: " << run.error
                  << "; feed entries take their pages' dates\n";
      });
    } else if (run.state == MarkState::Unrecorded) {
      std::cerr << "activity-harvester-cli: history: " << run.error << "; new activities of "
                << SourceLabel(request.source) << " are not marked this time\n";
    }
    MarkedHarvest harvest;
    harvest.result = std::move(result);
    harvest.rows = std::move(run.rows);
    return harvest;
  };
  if (verbose) {
    config.requestLog = [](const std::string& line) {
      std::cerr << "activity-harvester-cli: " << line << std::endl;
    };
  }
  const std::string host = config.bindAddress.find(':') == std::string::npos
                               ? config.bindAddress
                               : "[" + config.bindAddress + "]";

  FeedServer server(std::move(config));
  if (!server.Bind()) {
    std::cerr << "activity-harvester-cli: cannot listen on " << host << ':' << server.Port()
              << " (in use, or not an address of this machine)\n";
    return kExitServeFailed;
  }
  // The handlers are in place before the address is printed, so whoever waits for that line can
  // signal at once and still get an orderly stop.
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  // Asks the server for its port instead of repeating the option, which may have been 0.
  std::cerr << "Serving feeds on http://" << host << ':' << server.Port() << "/" << std::endl;
  // Counting from 1 puts the first look at the files after 20 sleeps, not right after the start.
  for (int polls = 1; !stopSignalled; ++polls) {
    std::this_thread::sleep_for(kSignalPoll);
    // The count is tested first, so the files are not looked at on the other 19 polls. The server
    // gets a new list only when something changed.
    if (polls % kPollsPerSourcesLook == 0 && sources.ReloadIfChanged()) {
      server.SetSources(FeedSources(*sources.Current()));
    }
  }
  server.Stop();
  return kExitOk;
}

}  // namespace harvester
