#pragma once
// The commands of activity-harvester-cli, one file each (command_*.cpp); main.cpp only picks one.
// Each takes the arguments after its own name and returns the process's exit status.

#include <string>
#include <vector>

namespace harvester {

constexpr int kExitOk = 0;
constexpr int kExitNoRows = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSourcesProblem = 3;  // a sources file has problems (sources, try --rule)
constexpr int kExitOutdated = 4;
constexpr int kExitNoHistory = 5;    // the history was needed and could not be used
constexpr int kExitServeFailed = 6;  // serve cannot listen

// The program's usage text (printed by --help and after a usage error).
extern const char* const kUsage;

// Prints "activity-harvester-cli: MESSAGE" and the usage on standard error; returns kExitUsage.
int UsageError(const std::string& message);

int RunSourcesCommand(const std::vector<std::string>& args);
int RunHarvestCommand(const std::vector<std::string>& args);
int RunCheckCommand(const std::vector<std::string>& args);
int RunTryCommand(const std::vector<std::string>& args);
int RunHistoryCommand(const std::vector<std::string>& args);
int RunServeCommand(const std::vector<std::string>& args);
int RunDiscoverCommand(const std::vector<std::string>& args);

}  // namespace harvester
