#pragma once
// Runs a shell command line from a test and collects its standard output and exit status.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/common/child_process.h"

namespace harvester::testing {

struct ProgramOutput {
  int status = -1;
  std::string out;
};

// The command and whatever it starts end with the test (see ChildProcess).
inline ProgramOutput RunProgram(const std::string& commandLine) {
  ProgramOutput result;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
  ChildProcess shell({"/bin/sh", "-c", commandLine}, EnvironmentWith({}),
                     ChildStreams{.out = pipeEnds[1], .err = 2});
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
    result.out.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  const int status = shell.Wait();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace harvester::testing
