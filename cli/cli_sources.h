#pragma once
// The source list the command line works with: main() decides where the sources files are
// (--sources FILE, HARVESTER_SOURCES_FILE or the XDG folders); a command asks for the list.

#include "harvest/source_list.h"

namespace harvester {

void SetCliSourcesPaths(SourcesPaths paths);

// Loaded on first use; its problems go to standard error then, one line each.
const SourceList& CliSources();

}  // namespace harvester
