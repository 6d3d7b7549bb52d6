#include <iostream>

#include "cli/commands.h"

namespace harvester {

const char* const kUsage =
    "Usage: activity-harvester-cli [--sources FILE] COMMAND\n"
    "\n"
    "Commands:\n"
    "  sources [--verbose]                 list the sources: N<TAB>name<TAB>slug (--verbose: "
    "origin,\n"
    "                                      address)\n"
    "  harvest N [--format tsv|json|atom|rss] [--explain] [--new] [--as NAME]\n"
    "  harvest all [--format tsv|json|atom|rss] [--new] [--as NAME]\n"
    "                                      harvest every source, four at a time; output in "
    "source\n"
    "                                      order, rows begin with the source\n"
    "  try PAGE (--source N | --rule FILE [--name NAME]) [--format tsv|json]\n"
    "  history [N|NAME] [--limit K] [--format tsv|json] [--new-for NAME]\n"
    "                                      recorded activities, newest first (50 unless --limit)\n"
    "  history --clear [N|NAME]            forget one source's activities, or all of them\n"
    "  check                               read the visit counters and the published version\n"
    "  serve [--port 8088] [--bind 127.0.0.1] [--min-interval 10m]\n"
    "  feeds [--opml] [--base URL | --exec]  every source's feed address (--opml: as OPML)\n"
    "  --help                              show this help\n"
    "  --version                           show the version\n"
    "\n"
    "harvest N prints the activities of source N (its number, slug or name); --explain tells on\n"
    "standard error how the page was read. --format atom or rss prints a feed for feed readers\n"
    "(with all: one feed, each entry's category its source). try runs a source's rule offline on a "
    "saved page: the\n"
    "rows on standard output, whether each marker was found and how many titles, dates and links\n"
    "matched on standard error. serve answers feed readers until stopped (SIGINT, SIGTERM):\n"
    "/feed/SLUG.atom, /feed/SLUG.rss, /feed/all.atom, /feeds.opml; a source is harvested at most\n"
    "once per --min-interval (seconds, or a number with s, m or h). A failing source's feed keeps\n"
    "its last good entries and adds one entry \"来源出错：CAUSE\" until a harvest works again.\n"
    "\n"
    "Every harvest is recorded in the history. What is new is kept per consumer: --new prints "
    "only\n"
    "the activities that consumer (\"cli\", or --as NAME) had not been shown before (its first "
    "run\n"
    "of a source marks none), and JSON rows say \"new\": true or false; feeds and serve mark\n"
    "nothing. history --new-for NAME lists what NAME has not been shown yet. history\n"
    "prints first seen (local time), source, title, date and link per line. The history file is\n"
    "$XDG_DATA_HOME/activity-harvester/history.sqlite3; HARVESTER_HISTORY_FILE names another, or\n"
    "is \"off\".\n"
    "\n"
    "Sources 1-8 are built in (a sources file may replace them); sources files add 9, 10, ...:\n"
    "$XDG_CONFIG_DIRS/activity-harvester/sources.toml, then\n"
    "$XDG_CONFIG_HOME/activity-harvester/sources.toml; HARVESTER_SOURCES_FILE or --sources FILE\n"
    "names one file instead.\n"
    "\n"
    "Exit status: 0 rows printed, 1 the run found no activity (the list was there but empty;\n"
    "with --new: nothing new), 2 usage error, 3 a sources file has problems (sources, try "
    "--rule),\n"
    "4 (check) a newer version, 5 the history was needed and could not be used (harvest --new,\n"
    "history), 6 (serve) cannot listen, 7 (harvest) the site or the rule failed: the page did not\n"
    "download, a list marker was not found or a pattern hit its limit (harvest all: any source;\n"
    "the others' rows are still printed).\n"
    "Settings: HARVESTER_SITE_ROOT_A, _B, _C (and the other HARVESTER_* variables) override the\n"
    "built-in addresses.\n";

int UsageError(const std::string& message) {
  std::cerr << "activity-harvester-cli: " << message << "\n\n" << kUsage;
  return kExitUsage;
}

}  // namespace harvester
