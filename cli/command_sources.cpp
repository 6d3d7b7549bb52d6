// sources: the list of sources, one line each.
#include <iostream>

#include "cli/commands.h"
#include "cli/output_format.h"
#include "harvest/catalogue.h"

namespace harvester {

int RunSourcesCommand(const std::vector<std::string>& args) {
  if (!args.empty()) return UsageError("sources takes no argument");
  for (const auto& source : SourceCatalogue()) {
    std::cout << source.position << '\t' << TerminalField(source.displayName) << '\n';
  }
  return kExitOk;
}

}  // namespace harvester
