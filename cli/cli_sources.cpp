/*
 * Keeps one set of paths and loads the source list from it once, on the first CliSources call.
 * SetCliSourcesPaths must therefore come first: a later call no longer changes the list.
 */
#include "cli/cli_sources.h"

#include <iostream>

#include "cli/output_format.h"

namespace harvester {
namespace {

SourcesPaths& Paths() {
  static SourcesPaths paths;
  return paths;
}

}  // namespace

void SetCliSourcesPaths(SourcesPaths paths) {
  Paths() = std::move(paths);
}

const SourceList& CliSources() {
  static const SourceList list = [] {
    SourceList loaded = LoadSourceList(Paths());
    for (const SourcesProblem& problem : loaded.Problems())
      std::cerr << "activity-harvester-cli: " << TerminalText(ProblemText(problem)) << '\n';
    return loaded;
  }();
  return list;
}

}  // namespace harvester
