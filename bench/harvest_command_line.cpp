// The command-line program as a user meets it, against loopback sites: the CPU time of
// `harvest 3` on a 100,000-item page against the Python peer's whole process on the same page;
// the peak memory of a harvest of a 20 MB page less that of a tiny page; and `harvest all` against
// a site that answers each page after 300 ms, against the slowest single source.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harvest/catalogue.h"
#include "tests/common/fixture_site.h"
#include "tests/common/listing_pages.h"
#include "text/codepage.h"

namespace {

using namespace harvester;

struct ProgramRun {
  int exitStatus = -1;
  double cpuSeconds = 0;  // user + system
  double wallSeconds = 0;
  long peakResidentBytes = 0;
};

// Runs a program with extra NAME=value settings, its output thrown away, under GNU time: a
// process started from this one would count this one's peak memory as its own, while time forks
// the program from its own small process.
ProgramRun Run(const std::vector<std::string>& args, const std::vector<std::string>& settings) {
  static int runs = 0;
  const std::string figures =
      "/tmp/harvest_command_line_" + std::to_string(getpid()) + "_" + std::to_string(runs++);
  std::vector<std::string> command = {"/usr/bin/time", "-f", "%e %U %S %M %x", "-o",
                                      figures,         "env"};
  command.insert(command.end(), settings.begin(), settings.end());
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (const auto& arg : command)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  ProgramRun run;
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  waitpid(child, nullptr, 0);
  // The last line holds the figures; time puts a line before it when the status is not 0.
  std::ifstream lines(figures);
  std::string line;
  std::string last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  std::istringstream file(last);
  double user = 0;
  double system = 0;
  long peakKilobytes = 0;
  if (file >> run.wallSeconds >> user >> system >> peakKilobytes >> run.exitStatus) {
    run.cpuSeconds = user + system;
    run.peakResidentBytes = peakKilobytes * 1024L;
  } else {
    run.exitStatus = -1;
  }
  std::remove(figures.c_str());
  return run;
}

// The least of several runs' figure: other work on the machine only ever adds to it.
template <typename Figure>
double Least(int times, Figure figure) {
  double least = figure();
  for (int i = 1; i < times; ++i)
    least = std::min(least, figure());
  return least;
}

std::vector<std::string> SiteRoots(const std::string& root) {
  // The peer keeps no history, and a benchmark never writes the user's.
  return {"HARVESTER_SITE_ROOT_A=" + root, "HARVESTER_SITE_ROOT_B=" + root,
          "HARVESTER_SITE_ROOT_C=" + root, "HARVESTER_HISTORY_FILE=off"};
}

void CompareWithPeer() {
  const ActivitySource source = *SourceAt(3);
  testing::FixtureSite site;
  site.Serve(source.listingPath, testing::ListingPage(source, testing::NumberedItems(100000)));
  const double cli = Least(3, [&] {
    const ProgramRun run = Run({HARVESTER_CLI_PATH, "harvest", "3"}, SiteRoots(site.Root()));
    return run.exitStatus == 0 ? run.cpuSeconds : 1e9;
  });
  const double peer = Least(3, [&] {
    const ProgramRun run = Run(
        {"python3", HARVESTER_BENCH_DIR "/harvest_peer.py", "fetch",
         site.Root() + source.listingPath, site.Root(), GbkToUtf8(source.startMarker),
         GbkToUtf8(source.endMarker), source.titlePattern, source.datePattern, source.linkPattern},
        {});
    return run.exitStatus == 0 ? run.cpuSeconds : 1e9;
  });
  std::printf(
      "harvest 3, 100,000 items: the program %.3f s CPU, the Python peer %.3f s CPU: %.1fx less "
      "(goal >= 8x)\n",
      cli, peer, peer / cli);
}

void PeakMemory() {
  const ActivitySource source = *SourceAt(1);
  const std::vector<testing::ListingItem> items = testing::NumberedItems(3);
  std::string filler;
  while (filler.size() < (20u << 20))
    filler += "<tr><td class='x'>filler, no activity here</td></tr>\r\n";
  const std::string large = testing::ListingPage(source, items, filler);
  testing::FixtureSite site;
  const auto peak = [&](const std::string& page) {
    site.Serve(source.listingPath, page);
    return Least(3, [&] {
      const ProgramRun run = Run({HARVESTER_CLI_PATH, "harvest", "1"}, SiteRoots(site.Root()));
      return run.exitStatus == 0 ? static_cast<double>(run.peakResidentBytes) : 1e18;
    });
  };
  const double tiny = peak(testing::ListingPage(source, items));
  const double grown = peak(large) - tiny;
  std::printf(
      "harvest of a %.1f MB page: peak %.1f MB above a tiny page's: %.2fx the page (goal <= 3x)\n",
      static_cast<double>(large.size()) / 1e6, grown / 1e6,
      grown / static_cast<double>(large.size()));
}

void AllSourcesAtOnce() {
  testing::FixtureSite site;
  for (const ActivitySource& source : SourceCatalogue())
    site.Serve(source.listingPath, testing::ListingPage(source, testing::NumberedItems(20)));
  site.AnswerAfter(std::chrono::milliseconds(300));
  double slowest = 0;
  for (int position = 1; position <= kSourceCount; ++position) {
    slowest = std::max(slowest, Least(2, [&] {
                         return Run({HARVESTER_CLI_PATH, "harvest", std::to_string(position)},
                                    SiteRoots(site.Root()))
                             .wallSeconds;
                       }));
  }
  const double all = Least(3, [&] {
    return Run({HARVESTER_CLI_PATH, "harvest", "all"}, SiteRoots(site.Root())).wallSeconds;
  });
  std::printf(
      "harvest all, each page after 300 ms: %.2f s; the slowest single source %.2f s: %.2fx "
      "(goal <= 2.5x)\n",
      all, slowest, all / slowest);
}

}  // namespace

int main() {
  CompareWithPeer();
  PeakMemory();
  AllSourcesAtOnce();
  return 0;
}
