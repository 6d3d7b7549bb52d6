/*
 * Holds the command line's help text and the one way to report a wrong call. The same text serves
 * both: main prints it on standard output for --help, and UsageError prints it on standard error
 * after its message. That keeps standard output free for rows when a call is wrong.
 */
#include <iostream>

#include "cli/commands.h"

namespace harvester {

// One string built from adjacent literals. A line of help ends only where "\n" stands, so pieces
// without it, such as "origin, " and "address)", print as one line. The defaults, limits and exit
// statuses here are plain text, not taken from the code that applies them: a change there needs
// the same change here. The text ends with its own newline, so callers add none. A const pointer
// has internal linkage by default, so an extern declaration must come before this definition for
// main to link to it.
const char* const kUsage =
    "Usage: activity-harvester-cli [--sources FILE] COMMAND\n"
    "\n"
    "Commands:\n"
    "  sources [--verbose]                 list the sources: N<TAB>name (--verbose: origin, "
    "address)\n"
    "  harvest N [--format tsv|json|atom|rss] [--explain] [--new]\n"
    "  harvest all [--format tsv|json|atom|rss] [--new]\n"
    "                                      harvest every source, four at a time; output in "
    "source\n"
    "                                      order, rows begin with the source\n"
    "  sources --show N|NAME               print a source's rule as a [[source]] table\n"
    "  try PAGE|URL (--source N | --rule FILE [--name NAME]) [--save FILE] [--format tsv|json]\n"
    "  discover PAGE|URL [--hint TEXT] [--format text|json|toml] [--pick K] [--url ADDRESS]\n"
    "                                      find the lists of links on a page, best first\n"
    "  history [N|NAME] [--limit K] [--format tsv|json]\n"
    "                                      recorded activities, newest first (50 unless --limit)\n"
    "  history --clear [N|NAME]            forget one source's activities, or all of them\n"
    "  check                               read the visit counters and the published version\n"
    "  serve [--port 8088] [--bind 127.0.0.1] [--min-interval 10m]\n"
    "  --help                              show this help\n"
    "  --version                           show the version\n"
    "\n"
    "harvest N prints the activities of source N (its number or its name); --explain tells on\n"
    "standard error how the page was read. --format atom or rss prints a feed for feed readers\n"
    "(with all: one feed, each entry's category its source). try runs a source's rule on a saved\n"
    "page, or on an address fetched now (--save FILE keeps it): the rows on standard output, how\n"
    "the page was read (markers and matches, or a selector rule's items) on standard error.\n"
    "discover ranks the page's lists with their first titles and a ready selector rule; --hint\n"
    "puts the list holding that title first; --format toml prints the best (or --pick K) as a\n"
    "[[source]] table for the sources file (a saved page needs --url, its address). serve answers "
    "feed readers until stopped (SIGINT, SIGTERM):\n"
    "/feed/N.atom, /feed/N.rss, /feed/all.atom; a source is harvested at most once per\n"
    "--min-interval (seconds, or a number with s, m or h).\n"
    "\n"
    "Every harvest is recorded in the history; --new prints only the activities it had not seen\n"
    "before (a source's first run marks none), and JSON rows say \"new\": true or false. history\n"
    "prints first seen (local time), source, title, date and link per line. The history file is\n"
    "$XDG_DATA_HOME/activity-harvester/history.sqlite3; HARVESTER_HISTORY_FILE names another, or\n"
    "is \"off\".\n"
    "\n"
    "Sources 1-8 are built in (a sources file may replace them); sources files add 9, 10, ...:\n"
    "$XDG_CONFIG_DIRS/activity-harvester/sources.toml, then\n"
    "$XDG_CONFIG_HOME/activity-harvester/sources.toml; HARVESTER_SOURCES_FILE or --sources FILE\n"
    "names one file instead.\n"
    "\n"
    "Exit status: 0 rows printed, 1 no activity found, 2 usage error, 3 a sources file has\n"
    "problems (sources, try --rule), 4 (check) a newer version, 5 the history was needed and "
    "could\n"
    "not be used (harvest --new, history), 6 (serve) cannot listen. With --new, 0 and 1 say\n"
    "whether new activities were printed.\n"
    "Settings: HARVESTER_SITE_ROOT_A, _B, _C (and the other HARVESTER_* variables) override the\n"
    "built-in addresses.\n";

// Does not end the program: the caller must return the value, as main does, for it to become the
// exit status. The message comes without a final newline, since this adds one and a blank line
// before the help. "no command given" thus prints as one line after the program's name, then the
// blank line, then the usage.
int UsageError(const std::string& message) {
  std::cerr << "activity-harvester-cli: " << message << "\n\n" << kUsage;
  return kExitUsage;
}

}  // namespace harvester
