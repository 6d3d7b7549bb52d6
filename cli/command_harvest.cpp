// harvest N|all: runs sources to their end and prints their rows.
#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <iostream>
#include <memory>

#include "cli/collecting_view.h"
#include "cli/commands.h"
#include "cli/harvest_output.h"
#include "harvest/catalogue.h"
#include "harvest/harvest_run.h"
#include "text/codepage.h"

namespace harvester {
namespace {

// The notice text without carriage returns, for a terminal.
std::string NoticeLines(const Text& gbk) {
  std::string utf8 = GbkToUtf8(gbk);
  std::erase(utf8, '\r');
  return utf8;
}

// Runs one source to its end. When it found nothing, says so on standard error: the advice
// notice for a single source, one line for a source among all, and the cause.
SourceRows HarvestSource(const ActivitySource& source, bool oneOfAll) {
  std::string progress;
  if (isatty(STDERR_FILENO)) progress = "Downloading " + GbkToUtf8(source.displayName) + " ...";
  auto view = std::make_shared<CollectingView>(progress);
  HarvestOutcome outcome;
  auto run = StartHarvest(source.position, view, nullptr,
                          [&outcome](const HarvestOutcome& result) { outcome = result; });
  if (run) run->join();

  SourceRows result{source.position, view->Rows()};
  if (!result.rows.empty()) return result;
  if (oneOfAll) {
    std::cerr << "source " << source.position << " (" << GbkToUtf8(source.displayName)
              << "): no activity found\n";
  } else if (view->NoticeShown()) {
    std::cerr << NoticeLines(view->NoticeTitle()) << '\n'
              << NoticeLines(view->NoticeBody()) << '\n';
  }
  if (!outcome.emptyCause.empty()) std::cerr << "cause: " << outcome.emptyCause << '\n';
  return result;
}

}  // namespace

int RunHarvestCommand(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("harvest needs a source number (1-8) or \"all\"");
  const bool all = args[0] == "all";
  char* end = nullptr;
  const long position = std::strtol(args[0].c_str(), &end, 10);
  if (!all && (end == args[0].c_str() || *end != '\0' || position < 1 || position > kSourceCount)) {
    return UsageError("the source must be 1 to 8 or \"all\", not \"" + args[0] + "\"");
  }
  bool json = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--format" && i + 1 < args.size()) {
      const std::string& format = args[++i];
      if (format != "tsv" && format != "json") {
        return UsageError("unknown format \"" + format + "\"");
      }
      json = format == "json";
    } else {
      return UsageError("unknown option \"" + args[i] + "\"");
    }
  }

  std::vector<SourceRows> results;
  if (all) {
    for (const auto& source : SourceCatalogue())
      results.push_back(HarvestSource(source, true));
  } else {
    results.push_back(HarvestSource(*SourceAt(static_cast<int>(position)), false));
  }
  if (json) {
    PrintJson(results, all);
  } else {
    PrintTsv(results, all);
  }
  for (const auto& result : results) {
    if (!result.rows.empty()) return kExitOk;
  }
  return kExitNoRows;
}

}  // namespace harvester
