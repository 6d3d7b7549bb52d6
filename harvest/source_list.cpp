/*
 * Builds the numbered source list from the built-ins and the sources files. The environment's
 * values become an ordered list of paths; the files are read in that order and their rules merged
 * by name, and only then are the merged rules checked against the built-ins and each other's
 * slugs. Order matters throughout: a later file overrides an earlier one, while between two rules
 * that claim one slug or one built-in the earlier wins. A rule refused for its name, slug or
 * built-in becomes a SourcesProblem, and the rest of the list is still built.
 */
#include "harvest/source_list.h"

#include <algorithm>
#include <utility>

#include "harvest/page_encoding.h"
#include "text/codepage.h"

namespace harvester {
namespace {

constexpr const char* kSourcesFileName = "activity-harvester/sources.toml";

// Empty parts are dropped: "/a::/b:" gives "/a" and "/b". The loop runs while start is at most the
// size; stepping past the last part sets start to size + 1, which ends it.
std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Rules merged by name: a later rule of a name takes the earlier one's place in the order.
void MergeRule(std::vector<FileRule>& rules, FileRule rule) {
  for (FileRule& earlier : rules) {
    if (earlier.name == rule.name) {
      // The whole rule is replaced, file and line included, so later problems point into the
      // overriding file.
      earlier = std::move(rule);
      return;
    }
  }
  rules.push_back(std::move(rule));
}

SourcesProblem RuleProblem(const FileRule& rule, std::string message) {
  return {rule.file, rule.line, 1, rule.name, std::move(message)};
}

// The slugs given out so far, and to whom: a second source with one slug would take over the
// first one's feed address.
class SlugRegister {
 public:
  explicit SlugRegister(const std::vector<ActivitySource>& builtIns) {
    for (const ActivitySource& source : builtIns)
      owners_.emplace_back(source.slug, source.Name());
  }

  // Takes slug for rule; false, with a problem at its id (or its table), when it is taken. A
  // rule that replaces a built-in frees that one's slug.
  bool Take(const FileRule& rule, const std::string& slug, std::vector<SourcesProblem>& problems,
            const ActivitySource* replaced = nullptr) {
    // Both slug and name must match, so another source's entry is not mistaken for the replaced
    // built-in's.
    const auto isReplaced = [&](const std::pair<std::string, std::string>& entry) {
      return replaced != nullptr && entry.first == replaced->slug &&
             entry.second == replaced->Name();
    };
    for (const auto& entry : owners_) {
      const auto& [taken, owner] = entry;
      if (taken != slug || isReplaced(entry)) continue;
      SourcesProblem problem = RuleProblem(rule, "the slug \"" + slug + "\" is already source \"" +
                                                     owner + "\"'s; give this one another \"id\"");
      if (rule.idLine > 0) {
        problem.line = rule.idLine;
        problem.column = rule.idColumn;
      }
      problems.push_back(std::move(problem));
      return false;
    }
    // Reached only when the slug is free; a refused replacement leaves the built-in's own slug
    // registered.
    std::erase_if(owners_, isReplaced);
    owners_.emplace_back(slug, rule.name);
    return true;
  }

 private:
  std::vector<std::pair<std::string, std::string>> owners_;  // slug, source name
};

}  // namespace

SourcesEnvironment SourcesEnvironmentFrom(const EnvironmentLookup& environment) {
  const auto value = [&environment](const char* name) {
    const char* given = environment(name);
    // An unset variable comes back as null, from which a std::string may not be built.
    return std::string(given != nullptr ? given : "");
  };
  return {value("XDG_CONFIG_DIRS"), value("XDG_CONFIG_HOME"), value("HOME"),
          value("HARVESTER_SOURCES_FILE")};
}

SourcesPaths DefaultSourcesPaths(const SourcesEnvironment& environment) {
  SourcesPaths paths;
  if (!environment.sourcesFile.empty()) {
    paths.files.emplace_back(environment.sourcesFile);
    paths.userFile = environment.sourcesFile;
    paths.named = true;
    return paths;
  }
  std::vector<std::string> systemDirs = SplitColons(environment.xdgConfigDirs);
  if (systemDirs.empty()) systemDirs.emplace_back("/etc/xdg");
  // The first directory is the most important, so it is read last.
  for (auto dir = systemDirs.rbegin(); dir != systemDirs.rend(); ++dir)
    paths.files.push_back(std::filesystem::path(*dir) / kSourcesFileName);
  std::filesystem::path configHome = environment.xdgConfigHome;
  if (configHome.empty()) configHome = std::filesystem::path(environment.home) / ".config";
  paths.userFile = configHome / kSourcesFileName;
  paths.files.push_back(paths.userFile);
  return paths;
}

ActivitySource FileSource(FileRule rule, int position) {
  // Auto names no code page to convert the markers into, so GBK is used; the other enum values
  // serve as the code page number themselves.
  const int codePage =
      rule.encoding == PageEncoding::Auto ? kCodePageGbk : static_cast<int>(rule.encoding);
  ActivitySource source;
  source.position = position;
  source.displayName = Utf8TextToGbk(rule.name);
  source.listingPath = rule.url;
  source.startMarker = FromUtf8(rule.startMarker, codePage);
  source.endMarker = FromUtf8(rule.endMarker, codePage);
  source.titlePattern = rule.titlePattern;
  source.datePattern = rule.datePattern;
  source.linkPattern = rule.linkPattern;
  source.showEmptyNotice = rule.notice;
  source.identity = "file:" + rule.name;
  source.slug = rule.id.empty() ? rule.name : rule.id;
  // The rule is moved last, since the lines above still read it.
  source.rule = std::move(rule);
  return source;
}

SourceList::SourceList(std::vector<ActivitySource> sources, std::vector<SourcesProblem> problems,
                       SourcesPaths paths)
    : sources_(std::move(sources)), problems_(std::move(problems)), paths_(std::move(paths)) {}

const ActivitySource* SourceList::At(int number) const {
  if (number < 1 || number > static_cast<int>(sources_.size())) return nullptr;
  return &sources_[static_cast<std::size_t>(number - 1)];
}

const ActivitySource* SourceList::Find(std::string_view numberOrName) const {
  // Nine digits always fit an int, so std::stoi cannot overflow; a longer run of digits is looked
  // up as a slug or name. A short number ends here even when At finds nothing.
  if (!numberOrName.empty() &&
      numberOrName.find_first_not_of("0123456789") == std::string_view::npos &&
      numberOrName.size() <= 9) {
    return At(std::stoi(std::string(numberOrName)));
  }
  // The whole list is searched by slug before any name, so a later source's slug beats an earlier
  // source's name.
  for (const ActivitySource& source : sources_) {
    if (source.slug == numberOrName) return &source;
  }
  for (const ActivitySource& source : sources_) {
    if (source.Name() == numberOrName) return &source;
  }
  return nullptr;
}

SourceList SourceListFromRules(std::vector<FileRule> rules, std::vector<SourcesProblem> problems,
                               const SourcesPaths& paths,
                               const std::vector<ActivitySource>& builtIns) {
  std::vector<ActivitySource> sources = builtIns;
  std::vector<bool> replaced(sources.size(), false);
  // Held back until the replacements are done, so that sources has just the built-ins while index
  // is checked against its size.
  std::vector<FileRule> others;
  SlugRegister slugs(builtIns);
  for (FileRule& rule : rules) {
    const bool nameTaken = std::any_of(builtIns.begin(), builtIns.end(),
                                       [&](const auto& b) { return b.Name() == rule.name; });
    if (nameTaken) {
      problems.push_back(RuleProblem(rule, "the name is a built-in source's; choose another"));
      continue;
    }
    if (rule.replaces == 0) {
      if (slugs.Take(rule, rule.id.empty() ? rule.name : rule.id, problems)) {
        others.push_back(std::move(rule));
      }
      continue;
    }
    // A replaces of 3 means index 2; a negative value wraps to a huge index and is skipped like
    // any other beyond the list.
    const auto index = static_cast<std::size_t>(rule.replaces - 1);
    if (index >= sources.size()) continue;
    if (replaced[index]) {
      problems.push_back(RuleProblem(rule, "built-in " + std::to_string(rule.replaces) +
                                               " is already replaced by source \"" +
                                               sources[index].Name() + "\""));
      continue;
    }
    // A replacement is the built-in with a new rule: its feed address (unless the rule has an id
    // of its own) and its history stay.
    const ActivitySource& builtIn = builtIns[index];
    const std::string slug = rule.id.empty() ? builtIn.slug : rule.id;
    // The built-in is marked as replaced only after the slug is granted, so when this rule is
    // refused a later one may still replace it.
    if (!slugs.Take(rule, slug, problems, &builtIn)) continue;
    replaced[index] = true;
    ActivitySource replacement = FileSource(std::move(rule), static_cast<int>(index) + 1);
    // FileSource sets the slug and identity from the file rule's name or id, so both are
    // overwritten here.
    replacement.slug = slug;
    replacement.identity = builtIn.identity;
    sources[index] = std::move(replacement);
  }
  for (FileRule& rule : others) {
    // With eight built-ins the first of these gets 9, the next 10.
    const int position = static_cast<int>(sources.size()) + 1;
    sources.push_back(FileSource(std::move(rule), position));
  }
  return SourceList(std::move(sources), std::move(problems), paths);
}

SourceList LoadSourceList(const SourcesPaths& paths, const std::vector<ActivitySource>& builtIns) {
  std::vector<FileRule> rules;
  std::vector<SourcesProblem> problems;
  for (const std::filesystem::path& file : paths.files) {
    // paths.named makes a missing file a problem; a default path may be absent without one.
    SourcesFileContent content = ReadSourcesFile(file, paths.named);
    for (SourcesProblem& problem : content.problems)
      problems.push_back(std::move(problem));
    // Merging comes before SourceListFromRules, so an overridden rule claims no slug and no
    // built-in.
    for (FileRule& rule : content.rules)
      MergeRule(rules, std::move(rule));
  }
  return SourceListFromRules(std::move(rules), std::move(problems), paths, builtIns);
}

}  // namespace harvester
