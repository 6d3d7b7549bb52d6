#pragma once
// "activity-harvester-cli serve" as a child process, for as long as the object lives.

#include <memory>
#include <string>
#include <vector>

#include "tests/common/child_process.h"

namespace harvester::testing {

class ServeProcess {
 public:
  // Starts the program with these arguments after "serve" and these NAME=value settings added to
  // the environment (the history is off unless they name a file), and waits (up to 20 s) for its
  // "Serving feeds on" line.
  ServeProcess(const std::vector<std::string>& args, const std::vector<std::string>& environment);
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  int Port() const { return port_; }  // 0 when the server never said it was serving
  std::string Url(const std::string& path) const;
  // Sends the signal and waits (up to 20 s) for the exit; the exit status, or -1 when it did
  // not exit normally in time (it is then killed).
  int StopWith(int signal);
  // Standard error up to now (up to the exit after StopWith).
  std::string Errors() const { return errors_; }

 private:
  // Reads standard error until a whole line holds text, the time passes or the pipe closes.
  void ReadErrorsUntil(const std::string& text, int timeoutMs);

  std::unique_ptr<ChildProcess> program_;
  int errorPipe_ = -1;
  int port_ = 0;
  std::string errors_;
};

}  // namespace harvester::testing
