#include <iostream>

#include "cli/commands.h"

namespace harvester {

// Every line fits an 80-column terminal (the UsageText test checks it).
const char* const kUsage =
    "Usage: activity-harvester-cli [--sources FILE] COMMAND\n"
    "\n"
    "Commands:\n"
    "  sources [--verbose]         list the sources: N<TAB>name<TAB>slug (--verbose:\n"
    "                              origin, address)\n"
    "  harvest N [--format tsv|json|atom|rss] [--explain] [--new] [--as NAME]\n"
    "                              print the activities of source N (its number,\n"
    "                              slug or name)\n"
    "  harvest all [--format tsv|json|atom|rss] [--new] [--as NAME]\n"
    "                              harvest every source, four at a time; output in\n"
    "                              source order, rows begin with the source\n"
    "  try PAGE (--source N | --rule FILE [--name NAME]) [--format tsv|json]\n"
    "                              run a source's rule offline on a saved page\n"
    "  history [N|NAME] [--limit K] [--format tsv|json] [--new-for NAME]\n"
    "                              recorded activities, newest first (50 unless\n"
    "                              --limit; --new-for: what NAME has not shown)\n"
    "  history --clear N|NAME      forget one source's activities\n"
    "  history --clear --all       forget every source's activities\n"
    "  check                       read the visit counters and the published version\n"
    "  serve [--port 8088] [--bind 127.0.0.1] [--min-interval 10m] [--verbose]\n"
    "                              answer feed readers until stopped\n"
    "  feeds [--opml] [--base URL | --exec]\n"
    "                              every source's feed address (--opml: as OPML)\n"
    "  --help                      show this help\n"
    "  --version                   show the version\n"
    "\n"
    "harvest --explain tells on standard error how the page was read: the address,\n"
    "the final address after redirects, the HTTP status, the markers and the\n"
    "matches. --format atom or rss prints a feed for feed readers (with all: one\n"
    "feed, each entry's category its source). try prints the rows on standard\n"
    "output, and on standard error whether each marker was found and how many\n"
    "titles, dates and links matched. serve answers /feed/SLUG.atom, /feed/SLUG.rss,\n"
    "/feed/all.atom and /feeds.opml until SIGINT or SIGTERM; a source is harvested\n"
    "at most once per --min-interval (seconds, or a number with s, m or h); --bind\n"
    "takes an IP address, --verbose logs each request on standard error, and an\n"
    "edited sources file is taken without a restart. A failing source's feed keeps\n"
    "its last good entries and adds one entry \"来源出错：CAUSE\" until a harvest\n"
    "works again. When nothing is found, a \"cause:\" line on standard error says\n"
    "why.\n"
    "\n"
    "Every harvest is recorded in the history. What is new is kept per consumer:\n"
    "--new prints only what that consumer (\"cli\", or --as NAME) had not been shown\n"
    "before (its first run of a source marks none), and JSON rows say \"new\": true\n"
    "or false; feeds and serve mark nothing. history prints first seen (local\n"
    "time), source, title, date and link per line. The history file is\n"
    "$XDG_DATA_HOME/activity-harvester/history.sqlite3; HARVESTER_HISTORY_FILE\n"
    "names another, or is \"off\".\n"
    "\n"
    "Sources 1-8 are built in (a sources file may replace them); sources files add\n"
    "9, 10, ...: $XDG_CONFIG_DIRS/activity-harvester/sources.toml, then\n"
    "$XDG_CONFIG_HOME/activity-harvester/sources.toml; HARVESTER_SOURCES_FILE or\n"
    "--sources FILE names one file instead.\n"
    "\n"
    "Exit status: 0 rows printed, 1 the run found no activity (the list was there\n"
    "but empty; with --new: nothing new), 2 usage error, 3 a sources file has\n"
    "problems (sources, try --rule), 4 (check) a newer version, 5 the history was\n"
    "needed and could not be used (harvest --new, history), 6 (serve) cannot listen,\n"
    "7 (harvest) the site or the rule failed: the page did not download, a list\n"
    "marker was not found or a pattern hit its limit (harvest all: any source; the\n"
    "others' rows are still printed).\n"
    "Settings: HARVESTER_SITE_ROOT_A, _B, _C (and the other HARVESTER_* variables)\n"
    "override the built-in addresses.\n";

int UsageError(const std::string& message) {
  std::cerr << "activity-harvester-cli: " << message << "\n"
            << "Try \"activity-harvester-cli --help\" for more information.\n";
  return kExitUsage;
}

}  // namespace harvester
