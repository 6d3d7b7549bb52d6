// activity-harvester-cli: the same harvest as the window, printed as text or JSON.
#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/collecting_view.h"
#include "cli/output_format.h"
#include "harvest/catalogue.h"
#include "harvest/harvest_run.h"
#include "support/startup_checks.h"
#include "text/codepage.h"
#include "text/markers.h"

namespace harvester {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitNoRows = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutdated = 4;

constexpr const char* kUsage =
    "Usage: activity-harvester-cli COMMAND\n"
    "\n"
    "Commands:\n"
    "  sources                          list the eight sources, one per line: N<TAB>name\n"
    "  harvest N [--format tsv|json]    harvest source N (1-8) and print its activities\n"
    "  harvest all [--format tsv|json]  harvest every source in turn; rows begin with the source\n"
    "  check                            read the visit counters and the published version\n"
    "  --help                           show this help\n"
    "  --version                        show the version\n"
    "\n"
    "Exit status: 0 rows printed, 1 no activity found, 2 usage error, 4 (check) a newer version.\n"
    "Settings: HARVESTER_SITE_ROOT_A, _B, _C (and the other HARVESTER_* variables) override the\n"
    "built-in addresses.\n";

int UsageError(const std::string& message) {
  std::cerr << "activity-harvester-cli: " << message << "\n\n" << kUsage;
  return kExitUsage;
}

// The notice text without carriage returns, for a terminal.
std::string NoticeLines(const Text& gbk) {
  std::string utf8 = GbkToUtf8(gbk);
  std::erase(utf8, '\r');
  return utf8;
}

int ListSources() {
  const auto& sources = SourceCatalogue();
  for (const auto& source : sources) {
    std::cout << source.position << '\t' << TerminalField(source.displayName) << '\n';
  }
  return kExitOk;
}

struct SourceRows {
  int position = 0;
  std::vector<CollectedRow> rows;
};

// One line per row; with all sources, each line begins with its source's position.
void PrintTsv(const std::vector<SourceRows>& results, bool withSource) {
  for (const auto& result : results) {
    for (const auto& row : result.rows) {
      if (withSource) std::cout << result.position << '\t';
      std::cout << TerminalField(row[0]) << '\t' << TerminalField(row[1]) << '\t'
                << TerminalField(row[2]) << '\t' << TerminalField(row[3]) << '\n';
    }
  }
}

void PrintJson(const std::vector<SourceRows>& results, bool withSource) {
  const char* separator = "\n  ";
  std::cout << '[';
  for (const auto& result : results) {
    for (const auto& row : result.rows) {
      std::cout << separator << '{';
      if (withSource) std::cout << "\"source\": " << result.position << ", ";
      std::cout << "\"n\": " << TerminalField(row[0])
                << ", \"title\": " << JsonString(TerminalField(row[1]))
                << ", \"date\": " << JsonString(TerminalField(row[2]))
                << ", \"link\": " << JsonString(TerminalField(row[3])) << '}';
      separator = ",\n  ";
    }
  }
  std::cout << (separator[0] == '\n' ? "]\n" : "\n]\n");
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

// The window's start-up checks: the two counter labels, then the version verdict.
int Check() {
  const StartupCheckResult result = RunStartupChecks();
  std::cout << TerminalField(result.todayVisitsLabel) << '\n'
            << TerminalField(result.totalVisitsLabel) << '\n';
  switch (result.version) {
    case StartupCheckResult::VersionState::UpToDate:
      std::cout << "version ok\n";
      return kExitOk;
    case StartupCheckResult::VersionState::Outdated:
      std::cout << "version outdated " << TerminalField(result.publishedVersion) << '\n';
      return kExitOutdated;
    case StartupCheckResult::VersionState::Unknown:
      break;
  }
  std::cout << "version unknown\n";
  return kExitOk;
}

int Harvest(const std::vector<std::string>& args) {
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

}  // namespace
}  // namespace harvester

int main(int argc, char** argv) {
  using namespace harvester;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("no command given");
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    std::cout << "activity-harvester-cli 1.0\n";
    return kExitOk;
  }
  if (command == "sources")
    return args.empty() ? ListSources() : UsageError("sources takes no argument");
  if (command == "harvest") return Harvest(args);
  if (command == "check") return args.empty() ? Check() : UsageError("check takes no argument");
  return UsageError("unknown command \"" + command + "\"");
}
