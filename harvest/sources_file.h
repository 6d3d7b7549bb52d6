#pragma once
// Reading one sources file: TOML with one [[source]] table per source (see README, "Sources
// file"). Every problem names the file, the line and column and the source; a source with a
// problem is left out and the others are kept.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/catalogue.h"

namespace harvester {

// A larger file, or one with more sources, is refused as a whole.
inline constexpr std::uintmax_t kMaxSourcesFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxSourcesPerFile = 1000;

struct SourcesProblem {
  std::string file;
  int line = 0;  // from 1; 0 when the problem is the file's as a whole
  int column = 0;
  std::string source;  // the source's name; empty when the problem is not one source's
  std::string message;
};

// "FILE:LINE:COLUMN: source "NAME": MESSAGE" (parts that are not known left out).
std::string ProblemText(const SourcesProblem& problem);

struct SourcesFileContent {
  std::vector<FileRule> rules;  // the sources without a problem, in file order
  std::vector<SourcesProblem> problems;
};

// The rules in text, a file's content; fileName goes into the rules and the problems.
SourcesFileContent ParseSourcesText(std::string_view text, const std::string& fileName);

// The rules in the file at path. A file that is not there gives nothing, and a problem only
// when mustExist (a file the user named).
SourcesFileContent ReadSourcesFile(const std::filesystem::path& path, bool mustExist = false);

}  // namespace harvester
