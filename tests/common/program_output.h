#pragma once
// Runs a shell command line from a test and collects its standard output and exit status.

#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <string>

namespace harvester::testing {

struct ProgramOutput {
  int status = -1;
  std::string out;
};

inline ProgramOutput RunProgram(const std::string& commandLine) {
  ProgramOutput result;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.out.append(buffer, read);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace harvester::testing
