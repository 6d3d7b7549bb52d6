// check: the window's start-up checks, the two counter labels, then the version verdict.
#include <iostream>

#include "cli/commands.h"
#include "cli/output_format.h"
#include "support/startup_checks.h"

namespace harvester {

int RunCheckCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("check takes no argument");
  const StartupCheckResult result = RunStartupChecks();
  std::cout << TerminalField(result.todayVisitsLabel) << '\n'
            << TerminalField(result.totalVisitsLabel) << '\n';
  // The labels are already printed, whatever the verdict. Only Outdated has an exit code of its
  // own, so a script can test for it; Unknown leaves the switch and still ends with kExitOk, which
  // means that success alone does not prove the version current: the printed line tells.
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

}  // namespace harvester
