#pragma once
// Runs the command-line program as a child process and collects what it did.

#include <chrono>
#include <string>

#include "harvest/catalogue.h"
#include "tests/common/fixture_site.h"

namespace harvester::testing {

struct CliRun {
  int exitStatus = -1;
  std::string out;
  std::string err;
  std::chrono::steady_clock::duration took{};
  long peakResidentBytes = 0;  // the program's, through the shell that started it
};

// Runs "<environment> activity-harvester-cli <args>" through /bin/sh, with no standard input.
// environment is a list of NAME=value assignments; both strings are the tests' own. The
// machine's sources files are out of reach (the XDG folders point nowhere).
CliRun RunCli(const std::string& args, const std::string& environment = {});

// The built-in source at position as the program sees it with site as the root of its site.
ActivitySource BuiltInServedBy(int position, const FixtureSite& site);

// Writes a file into a folder of the test program's own, removed when the program ends, and
// returns its path.
std::string WriteTestFile(const std::string& name, const std::string& text);

// A [[source]] table with the marker rule for the tests' small list pages (RuleTable).
std::string Rule(const std::string& name, const std::string& url, const std::string& extra = {},
                 const std::string& start = "<ol>");

}  // namespace harvester::testing
