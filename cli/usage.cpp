#include <iostream>

#include "cli/commands.h"

namespace harvester {

// Every line fits an 80-column terminal (the UsageText test checks it).
const char* const kUsage =
    "Usage: activity-harvester-cli [--sources FILE] COMMAND\n"
    "\n"
    "Commands:\n"
    "  sources [--verbose]         list the sources: N<TAB>name (--verbose: origin,\n"
    "                              address)\n"
    "  harvest N [--format tsv|json|atom|rss] [--explain] [--new]\n"
    "                              print the activities of source N (its number or\n"
    "                              its name)\n"
    "  harvest all [--format tsv|json|atom|rss] [--new]\n"
    "                              harvest every source, four at a time; output in\n"
    "                              source order, rows begin with the source\n"
    "  sources --show N|NAME       print a source's rule as a [[source]] table\n"
    "  try PAGE|URL (--source N | --rule FILE [--name NAME]) [--save FILE]\n"
    "      [--format tsv|json]     run a source's rule on a saved page or an address\n"
    "  discover PAGE|URL [--hint TEXT] [--format text|json|toml] [--pick K]\n"
    "      [--url ADDRESS]         find the lists of links on a page, best first\n"
    "  history [N|NAME] [--limit K] [--format tsv|json]\n"
    "                              recorded activities, newest first (50 unless\n"
    "                              --limit)\n"
    "  history --clear N|NAME      forget one source's activities\n"
    "  history --clear --all       forget every source's activities\n"
    "  check                       read the visit counters and the published version\n"
    "  serve [--port 8088] [--bind 127.0.0.1] [--min-interval 10m] [--verbose]\n"
    "                              answer feed readers until stopped\n"
    "  --help                      show this help\n"
    "  --version                   show the version\n"
    "\n"
    "harvest --explain tells on standard error how the page was read: the address,\n"
    "the final address after redirects, the HTTP status, the markers and the\n"
    "matches (or a selector rule's items). --format atom or rss prints a feed for\n"
    "feed readers (with all: one feed, each entry's category its source). try runs\n"
    "a rule on a saved page, or on an address fetched now (--save FILE keeps it):\n"
    "the rows on standard output, how the page was read on standard error.\n"
    "discover ranks the page's lists with their first titles and a ready selector\n"
    "rule; --hint puts the list holding that title first; --format toml prints the\n"
    "best (or --pick K) as a [[source]] table for the sources file (a saved page\n"
    "needs --url, its address). serve answers /feed/N.atom, /feed/N.rss and\n"
    "/feed/all.atom until SIGINT or SIGTERM; a source is harvested at most once per\n"
    "--min-interval (seconds, or a number with s, m or h); --bind takes an IP\n"
    "address, --verbose logs each request on standard error, and an edited sources\n"
    "file is taken without a restart. When nothing is found, a \"cause:\" line on\n"
    "standard error says why.\n"
    "\n"
    "Every harvest is recorded in the history; --new prints only the activities it\n"
    "had not seen before (a source's first run marks none), and JSON rows say\n"
    "\"new\": true or false. history prints first seen (local time), source, title,\n"
    "date and link per line. The history file is\n"
    "$XDG_DATA_HOME/activity-harvester/history.sqlite3; HARVESTER_HISTORY_FILE\n"
    "names another, or is \"off\".\n"
    "\n"
    "Sources 1-8 are built in (a sources file may replace them); sources files add\n"
    "9, 10, ...: $XDG_CONFIG_DIRS/activity-harvester/sources.toml, then\n"
    "$XDG_CONFIG_HOME/activity-harvester/sources.toml; HARVESTER_SOURCES_FILE or\n"
    "--sources FILE names one file instead.\n"
    "\n"
    "Exit status: 0 rows printed, 1 no activity found, 2 usage error, 3 a sources\n"
    "file has problems (sources, try --rule), 4 (check) a newer version, 5 the\n"
    "history was needed and could not be used (harvest --new, history), 6 (serve)\n"
    "cannot listen. With --new, 0 and 1 say whether new activities were printed.\n"
    "Settings: HARVESTER_SITE_ROOT_A, _B, _C (and the other HARVESTER_* variables)\n"
    "override the built-in addresses.\n";

int UsageError(const std::string& message) {
  std::cerr << "activity-harvester-cli: " << message << "\n"
            << "Try \"activity-harvester-cli --help\" for more information.\n";
  return kExitUsage;
}

}  // namespace harvester
