// discover PAGE|URL: the lists of links on a page, ranked, each with a ready selector rule.
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "cli/output_format.h"
#include "cli/saved_page.h"
#include "harvest/list_discovery.h"
#include "harvest/page_encoding.h"
#include "harvest/source_toml.h"
#include "web/link_address.h"

namespace harvester {
namespace {

enum class DiscoverFormat { Text, Json, Toml };

struct DiscoverOptions {
  std::string page;
  std::string hint;
  std::string url;  // a saved page's address: the rule's url and the base of its links
  DiscoverFormat format = DiscoverFormat::Text;
  std::size_t pick = 0;  // from 1; 0: the best
};

// An empty result means that UsageError has already been called with the reason, so the caller
// only has to return the exit code.
std::optional<DiscoverOptions> ParseOptions(const std::vector<std::string>& args) {
  DiscoverOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An option that stands last has no value; it then matches none of the value branches and ends
    // as an unknown option.
    const bool hasValue = i + 1 < args.size();
    if (arg == "--hint" && hasValue) {
      options.hint = args[++i];
    } else if (arg == "--url" && hasValue) {
      options.url = args[++i];
    } else if (arg == "--format" && hasValue) {
      const std::string& format = args[++i];
      if (format == "text") {
        options.format = DiscoverFormat::Text;
      } else if (format == "json") {
        options.format = DiscoverFormat::Json;
      } else if (format == "toml") {
        options.format = DiscoverFormat::Toml;
      } else {
        UsageError("unknown format \"" + format + "\"");
        return std::nullopt;
      }
    } else if (arg == "--pick" && hasValue) {
      const std::string& pick = args[++i];
      // The order matters: stoul runs only on one to three digits, so it can neither throw nor
      // overflow. "12" gives 12 and "007" gives 7, while "0" is refused because 0 stands for no
      // choice.
      if (pick.empty() || pick.size() > 3 || pick.find_first_not_of("0123456789") != pick.npos ||
          std::stoul(pick) == 0) {
        UsageError("--pick takes a candidate's number (1, 2, ...)");
        return std::nullopt;
      }
      // The second condition also refuses a second page argument, since only one page is taken.
      options.pick = std::stoul(pick);
    } else if (arg.starts_with("--") || !options.page.empty()) {
      UsageError("unknown option \"" + arg + "\"");
      return std::nullopt;
    } else {
      options.page = arg;
    }
  }
  if (options.page.empty()) {
    UsageError("discover needs a saved page or an address");
    return std::nullopt;
  }
  // These checks wait until the loop is over because they compare options that may come in any
  // order.
  if (!options.url.empty() && !IsHttpAddress(options.url)) {
    UsageError("--url takes an http or https address");
    return std::nullopt;
  }
  if (IsHttpAddress(options.page) && !options.url.empty()) {
    UsageError("--url is for a saved page");
    return std::nullopt;
  }
  // A rule needs an address to harvest from, and a saved page has none unless --url gives it.
  if (options.format == DiscoverFormat::Toml && options.url.empty() &&
      !IsHttpAddress(options.page)) {
    UsageError("--format toml with a saved page needs --url, the page's address");
    return std::nullopt;
  }
  return options;
}

void PrintText(const DiscoveryResult& found) {
  for (std::size_t i = 0; i < found.candidates.size(); ++i) {
    const ListCandidate& candidate = found.candidates[i];
    std::cout << i + 1 << ". " << candidate.items
              << " items, dates: " << (candidate.hasDates ? "yes" : "no")
              << (candidate.holdsHint ? ", holds the hint" : "") << '\n';
    for (std::size_t k = 0; k < candidate.previewTitles.size(); ++k) {
      std::cout << "   - " << TerminalText(candidate.previewTitles[k]);
      // Dates are read at the title's index, so previewDates needs an entry for every title, an
      // empty one where there is no date.
      if (!candidate.previewDates[k].empty())
        std::cout << "  (" << TerminalText(candidate.previewDates[k]) << ')';
      std::cout << '\n';
    }
    std::cout << "   items = " << TerminalText(candidate.rule.items) << '\n'
              << "   title = " << TerminalText(candidate.rule.title) << '\n'
              << "   link  = " << TerminalText(candidate.rule.link) << '\n';
    if (!candidate.rule.date.empty())
      std::cout << "   date  = " << TerminalText(candidate.rule.date) << '\n';
  }
}

// The string starts as "[", so a size above 1 means that an element is already in and a separator
// is due. No texts give "[]".
std::string JsonList(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const std::string& text : texts)
    list += (list.size() > 1 ? ", " : "") + JsonString(text);
  return list + "]";
}

// Unlike the text form, an empty date rule is written too, so each object has the same keys. The
// comma is left out after the last object because JSON allows none there.
void PrintJson(const DiscoveryResult& found) {
  std::cout << "[\n";
  for (std::size_t i = 0; i < found.candidates.size(); ++i) {
    const ListCandidate& c = found.candidates[i];
    std::cout << "  {\"rank\": " << i + 1 << ", \"items\": " << c.items
              << ", \"dates\": " << (c.hasDates ? "true" : "false")
              << ", \"holds_hint\": " << (c.holdsHint ? "true" : "false")
              << ", \"titles\": " << JsonList(c.previewTitles)
              << ", \"dates_shown\": " << JsonList(c.previewDates)
              << ", \"links\": " << JsonList(c.previewLinks)
              << ", \"rule\": {\"items\": " << JsonString(c.rule.items)
              << ", \"title\": " << JsonString(c.rule.title)
              << ", \"link\": " << JsonString(c.rule.link)
              << ", \"date\": " << JsonString(c.rule.date) << "}}"
              << (i + 1 < found.candidates.size() ? "," : "") << '\n';
  }
  std::cout << "]\n";
}

}  // namespace

// The lists go to standard output, while the encoding and all complaints go to standard error, so
// the output can be redirected as clean JSON or TOML.
int RunDiscoverCommand(const std::vector<std::string>& args) {
  const std::optional<DiscoverOptions> options = ParseOptions(args);
  if (!options) return kExitUsage;
  std::optional<FetchedPage> page = LoadPage(options->page);
  if (!page) return kExitUsage;
  // A failed request and an empty body end alike with kExitNoRows, whereas a page that LoadPage
  // could not give at all counts as a usage error.
  if (!page->error.empty() || page->body.empty()) {
    std::cerr << "activity-harvester-cli: no list found\ncause: request failed: "
              << (page->error.empty() ? "the page came back empty" : page->error) << '\n';
    return kExitNoRows;
  }
  // The two differ for a page fetched by address: the rule keeps the address as typed, while links
  // are resolved against finalUrl, where the transfer ended. With --url both are that address.
  const std::string address = options->url.empty() ? options->page : options->url;
  const std::string base = options->url.empty() ? page->finalUrl : options->url;
  const DiscoveryResult found = DiscoverLists(page->body, base, options->hint, page->contentType);
  std::cerr << "encoding: " << EncodingName(found.encoding) << " (" << found.encodingHow << ")\n";
  // Only the first candidate is examined, so this depends on DiscoverLists ranking a list that
  // holds the hint ahead of the others. The emptiness test has to come before the access to
  // element 0.
  const bool hintMissed =
      !options->hint.empty() && !found.candidates.empty() && !found.candidates[0].holdsHint;
  if (found.candidates.empty() || hintMissed) {
    std::cerr << "activity-harvester-cli: "
              << (found.candidates.empty()
                      ? "no list of links found on the page"
                      : "no list holds the hint \"" + TerminalText(options->hint) + "\"")
              << '\n';
    // A missed hint does not stop here: the lists are still printed for the user to look through,
    // and the exit code at the end reports the miss.
    if (found.candidates.empty()) return kExitNoRows;
  }
  // Checked for every format, though only TOML uses the choice: --pick 5 on a page with 3 lists
  // fails in text and JSON as well.
  if (options->pick > found.candidates.size()) {
    std::cerr << "activity-harvester-cli: --pick " << options->pick << ": the page has "
              << found.candidates.size() << " candidate lists\n";
    return kExitUsage;
  }
  switch (options->format) {
    case DiscoverFormat::Text:
      PrintText(found);
      break;
    case DiscoverFormat::Json:
      PrintJson(found);
      break;
    case DiscoverFormat::Toml: {
      // The choice counts from 1: --pick 3 takes index 2, and without --pick the 0 takes index 0,
      // the best list. That element exists because an empty result has returned above.
      const ListCandidate& chosen = found.candidates[options->pick ? options->pick - 1 : 0];
      const std::string name = found.pageTitle.empty() ? "new source" : found.pageTitle;
      std::cout << SourceTableToml(RuleFromCandidate(chosen, name, address, found.encoding));
      break;
    }
  }
  return hintMissed ? kExitNoRows : kExitOk;
}

}  // namespace harvester
