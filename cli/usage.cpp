#include <iostream>

#include "cli/commands.h"

namespace harvester {

const char* const kUsage =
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

}  // namespace harvester
