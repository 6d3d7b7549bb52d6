// history [N|NAME] [--limit K] [--format tsv|json] [--new-for NAME], history --clear
// (N|NAME|--all): what the history holds, newest first, and forgetting it.
#include <charconv>
#include <iostream>
#include <optional>
#include <variant>

#include "cli/commands.h"
#include "cli/history_access.h"
#include "cli/local_time.h"
#include "cli/output_format.h"

namespace harvester {
namespace {

// The defaults describe a plain listing: up to 50 activities of any source, as tab-separated
// lines. An unset source stays distinguishable from an empty one, which the checks at the end of
// ParseArguments rely on.
struct HistoryArguments {
  std::optional<std::string> source;  // as given: a number or a name
  int limit = 50;
  std::optional<std::string> newFor;  // only what this consumer has not shown yet
  bool json = false;
  bool clear = false;
  bool all = false;  // --all: --clear forgets every source's activities
};

// The whole text has to be the number: "12x" stops from_chars before the end, and a value beyond
// int comes back as an error. "0" and "-3" parse, so the test against 1 is what refuses them.
std::optional<int> PositiveNumber(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// The arguments, or the usage error's message.
std::variant<HistoryArguments, std::string> ParseArguments(const std::vector<std::string>& args) {
  HistoryArguments parsed;
  // Remembers that a listing option was given, whatever its value: "--clear 3 --format tsv" is
  // refused although json still has its default.
  bool listingOption = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--clear") {
      parsed.clear = true;
    } else if (arg == "--all") {
      parsed.all = true;
    } else if (arg == "--limit" && i + 1 < args.size()) {
      // An option that comes last has no value, fails the i + 1 test and ends in the
      // unknown-option branch. Here ++i steps onto the value, so args[i] in the message below is
      // the value, not the option.
      const auto limit = PositiveNumber(args[++i]);
      if (!limit) return "the limit must be a number from 1, not \"" + args[i] + "\"";
      parsed.limit = *limit;
      listingOption = true;
    } else if (arg == "--new-for" && i + 1 < args.size()) {
      parsed.newFor = args[++i];
      if (!IsConsumerName(*parsed.newFor)) return ConsumerNameRule();
      listingOption = true;
    } else if (arg == "--format" && i + 1 < args.size()) {
      const std::string& format = args[++i];
      if (format != "tsv" && format != "json") return "unknown format \"" + format + "\"";
      parsed.json = format == "json";
      listingOption = true;
    } else if (arg.starts_with("--") || parsed.source) {
      // A second bare argument lands here too: "history 3 4" complains about "4".
      return "unknown option \"" + arg + "\"";
    } else {
      parsed.source = arg;
    }
  }
  // Combinations are judged after the loop, so the order in which the options were typed makes no
  // difference.
  if (parsed.clear && listingOption) return "--clear takes no --limit, --format or --new-for";
  if (parsed.all && !parsed.clear) return "--all goes with --clear";
  if (parsed.all && parsed.source) return "--clear takes a source or --all, not both";
  // Forgetting everything cannot be undone: it is asked for by name, never by leaving out a source.
  if (parsed.clear && !parsed.all && !parsed.source) {
    return "--clear needs a source (N or NAME), or --all to forget every source's activities";
  }
  return parsed;
}

void PrintTsv(const std::vector<HistoryEntry>& entries) {
  for (const HistoryEntry& entry : entries) {
    std::cout << LocalIsoTime(entry.firstSeen) << '\t' << TerminalText(entry.source) << '\t'
              << TerminalText(entry.title) << '\t' << TerminalText(entry.date) << '\t'
              << TerminalText(entry.link) << '\n';
  }
}

void PrintJson(const std::vector<HistoryEntry>& entries) {
  // Changes after the first entry, so commas stand only between entries. With no entries it is
  // never printed and the output is "[]".
  const char* separator = "\n  ";
  std::cout << '[';
  for (const HistoryEntry& entry : entries) {
    std::cout << separator << "{\"first_seen\": " << JsonString(LocalIsoTime(entry.firstSeen))
              << ", \"identity\": " << JsonString(TerminalText(entry.source))
              << ", \"title\": " << JsonString(TerminalText(entry.title))
              << ", \"date\": " << JsonString(TerminalText(entry.date))
              << ", \"link\": " << JsonString(TerminalText(entry.link))
              << ", \"last_seen\": " << JsonString(LocalIsoTime(entry.lastSeen)) << '}';
    separator = ",\n  ";
  }
  std::cout << (entries.empty() ? "]\n" : "\n]\n");
}

// Goes to standard error, so a script reading the rows from standard output never takes the
// message for one.
int Trouble(const std::string& message) {
  std::cerr << "activity-harvester-cli: history: " << message << '\n';
  return kExitNoHistory;
}

}  // namespace

// Arguments and source are settled before the history is opened, so a usage error is reported even
// when the history cannot be used.
int RunHistoryCommand(const std::vector<std::string>& args) {
  const auto parsed = ParseArguments(args);
  if (const auto* message = std::get_if<std::string>(&parsed)) return UsageError(*message);
  const HistoryArguments& arguments = std::get<HistoryArguments>(parsed);

  // Left empty it means every source. For --clear that can only come from --all, since
  // ParseArguments refuses a --clear with neither a source nor --all.
  std::optional<std::string> identity;
  if (arguments.source) {
    identity = HistoryIdentity(*arguments.source);
    if (!identity) {
      return UsageError("there is no source \"" + *arguments.source +
                        "\" (see the sources command)");
    }
  }

  const CliHistory opened = OpenCliHistory();
  if (!opened.history) return Trouble(opened.error);

  if (arguments.clear) {
    const ClearResult cleared = opened.history->Clear(identity);
    if (!cleared.ok) return Trouble(cleared.error);
    std::cout << "forgot " << cleared.forgotten << " activities"
              << (identity ? " of " + *identity : std::string()) << '\n';
    return kExitOk;
  }

  const HistoryListing listing =
      opened.history->List({identity, arguments.limit, arguments.newFor, false});
  if (!listing.ok) return Trouble(listing.error);
  if (arguments.json) {
    PrintJson(listing.entries);
  } else {
    PrintTsv(listing.entries);
  }
  // An empty listing is still printed, as "[]" in JSON, and only the status tells it from one with
  // rows.
  return listing.entries.empty() ? kExitNoRows : kExitOk;
}

}  // namespace harvester
