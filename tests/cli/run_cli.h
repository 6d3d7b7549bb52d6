#pragma once
// Runs the command-line program as a child process and collects what it did.

#include <chrono>
#include <string>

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

}  // namespace harvester::testing
