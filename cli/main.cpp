// activity-harvester-cli: the same harvest as the window, printed as text or JSON.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_sources.h"
#include "cli/commands.h"
#include "cli/history_access.h"
#include "support/settings.h"

int main(int argc, char** argv) {
  using namespace harvester;
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only main reads the environment: the settings, where the sources files and the history are.
  UseSettings(LoadSettings(std::getenv));
  // --sources FILE stands anywhere and names the one sources file to read.
  SourcesEnvironment environment = SourcesEnvironmentFrom(std::getenv);
  for (auto arg = args.begin(); arg != args.end();) {
    if (*arg != "--sources") {
      ++arg;
      continue;
    }
    if (arg + 1 == args.end()) return UsageError("--sources needs a file");
    environment.sourcesFile = *(arg + 1);
    arg = args.erase(arg, arg + 2);
  }
  SetCliSourcesPaths(DefaultSourcesPaths(environment));
  SetCliHistoryFile(HistoryFileSetting(std::getenv("HARVESTER_HISTORY_FILE"),
                                       std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
#if defined(SIGXFSZ)
  // A file-size limit fails the history's write (the run is shown unmarked) instead of ending
  // the program before it prints its rows.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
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
  if (command == "sources") return RunSourcesCommand(args);
  if (command == "harvest") return RunHarvestCommand(args);
  if (command == "check") return RunCheckCommand(args);
  if (command == "try") return RunTryCommand(args);
  if (command == "history") return RunHistoryCommand(args);
  if (command == "serve") return RunServeCommand(args);
  if (command == "discover") return RunDiscoverCommand(args);
  if (command == "feeds") return RunFeedsCommand(args);
  return UsageError("unknown command \"" + command + "\"");
}
