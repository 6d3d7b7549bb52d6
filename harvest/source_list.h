#pragma once
// The source list: the eight built-ins (or the file sources that replace them) at 1..8, then
// the sources files' other sources at 9, 10, ... in file order.
//
// How the front ends use it:
//   SourcesEnvironment env = SourcesEnvironmentFrom(std::getenv);  // main() only
//   SourceList list = LoadSourceList(DefaultSourcesPaths(env));
//   list.Sources()          every source in number order (ActivitySource, harvest/catalogue.h)
//   list.Find("9"), list.Find("iqshw-qb"), list.Find("name"), list.At(3)
//                           lookup by number, slug or name
//   list.Problems()         what was wrong in the files (ProblemText for a line each)
//   list.Paths().userFile   the file a user edits (its folder: "open the sources folder")
// A source's identity ("builtin:N", also for a file source that replaces built-in N, or
// "file:NAME") stays the same when numbers move. A file source runs like a built-in:
// RunHarvest({.source = source, ...}) (harvest/harvest_request.h).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/catalogue.h"
#include "harvest/sources_file.h"
#include "support/settings.h"

namespace harvester {

// The outside values that decide where sources files are; main() reads them
// (SourcesEnvironmentFrom) and everything else takes them as arguments.
struct SourcesEnvironment {
  std::string xdgConfigDirs;  // XDG_CONFIG_DIRS, ':'-separated; empty: /etc/xdg
  std::string xdgConfigHome;  // XDG_CONFIG_HOME; empty: $HOME/.config
  std::string home;           // HOME
  std::string sourcesFile;    // HARVESTER_SOURCES_FILE (or --sources): this one file instead
};

// The variables above as environment gives them (std::getenv in main()).
SourcesEnvironment SourcesEnvironmentFrom(const EnvironmentLookup& environment);

struct SourcesPaths {
  // Read in this order; a later file's source overrides an earlier one of the same name.
  std::vector<std::filesystem::path> files;
  // The file a user edits (in the window: "open the sources folder"); its folder may not exist.
  std::filesystem::path userFile;
  // The files were named by the user (HARVESTER_SOURCES_FILE, --sources): missing is a problem.
  bool named = false;
};

// The system files (XDG_CONFIG_DIRS, least important first), then the user's file; or only
// the named file.
SourcesPaths DefaultSourcesPaths(const SourcesEnvironment& environment);

// A source made from a file's rule, at position: markers converted into the page's code page,
// patterns kept in UTF-8.
ActivitySource FileSource(FileRule rule, int position);

class SourceList {
 public:
  SourceList() = default;
  SourceList(std::vector<ActivitySource> sources, std::vector<SourcesProblem> problems,
             SourcesPaths paths);

  const std::vector<ActivitySource>& Sources() const { return sources_; }
  const std::vector<SourcesProblem>& Problems() const { return problems_; }
  const SourcesPaths& Paths() const { return paths_; }

  // The source with this number (1..size).
  const ActivitySource* At(int number) const;
  // A number ("3"), a slug or a name (exact, as listed), tried in that order; null when none.
  const ActivitySource* Find(std::string_view numberOrName) const;

 private:
  std::vector<ActivitySource> sources_;
  std::vector<SourcesProblem> problems_;
  SourcesPaths paths_;
};

// The built-ins, with the rules of the files in paths merged in. Never fails: a file with a
// problem costs only its bad sources (or itself, when it cannot be read at all).
SourceList LoadSourceList(const SourcesPaths& paths,
                          const std::vector<ActivitySource>& builtIns = SourceCatalogue());

// The list from rules already read (for a rule file given to `try`, and for tests).
SourceList SourceListFromRules(std::vector<FileRule> rules, std::vector<SourcesProblem> problems,
                               const SourcesPaths& paths,
                               const std::vector<ActivitySource>& builtIns = SourceCatalogue());

}  // namespace harvester
