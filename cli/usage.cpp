#include <iostream>

#include "cli/commands.h"

namespace harvester {

const char* const kUsage =
    "Usage: activity-harvester-cli [--sources FILE] COMMAND\n"
    "\n"
    "Commands:\n"
    "  sources [--verbose]                 list the sources: N<TAB>name (--verbose: origin, address)\n"
    "  harvest N [--format tsv|json] [--explain]\n"
    "  harvest all [--format tsv|json]     harvest every source in turn; rows begin with the source\n"
    "  try PAGE (--source N | --rule FILE [--name NAME]) [--format tsv|json]\n"
    "  check                               read the visit counters and the published version\n"
    "  --help                              show this help\n"
    "  --version                           show the version\n"
    "\n"
    "harvest N prints the activities of source N (its number or its name); --explain tells on\n"
    "standard error how the page was read. try runs a source's rule offline on a saved page: the\n"
    "rows on standard output, whether each marker was found and how many titles, dates and links\n"
    "matched on standard error.\n"
    "\n"
    "Sources 1-8 are built in (a sources file may replace them); sources files add 9, 10, ...:\n"
    "$XDG_CONFIG_DIRS/activity-harvester/sources.toml, then\n"
    "$XDG_CONFIG_HOME/activity-harvester/sources.toml; HARVESTER_SOURCES_FILE or --sources FILE\n"
    "names one file instead.\n"
    "\n"
    "Exit status: 0 rows printed, 1 no activity found, 2 usage error, 3 a sources file has\n"
    "problems (sources, try --rule), 4 (check) a newer version.\n"
    "Settings: HARVESTER_SITE_ROOT_A, _B, _C (and the other HARVESTER_* variables) override the\n"
    "built-in addresses.\n";

int UsageError(const std::string& message) {
  std::cerr << "activity-harvester-cli: " << message << "\n\n" << kUsage;
  return kExitUsage;
}

}  // namespace harvester
