/*
 * Hands out the current source list and replaces it once changed files have settled. Readers take
 * a shared pointer, so a list already in use outlives its replacement. The mutex guards only that
 * pointer; loaded_ and seen_ belong to the single thread that calls ReloadIfChanged.
 */
#include "cli/served_sources.h"

#include <iostream>
#include <system_error>

#include "cli/output_format.h"

namespace harvester {

ServedSources::ServedSources(const SourceList& initial)
    : paths_(initial.Paths()),
      loaded_(Stamps()),
      current_(std::make_shared<const SourceList>(initial)) {}

std::shared_ptr<const SourceList> ServedSources::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::vector<ServedSources::Stamp> ServedSources::Stamps() const {
  std::vector<Stamp> stamps;
  for (const std::filesystem::path& file : paths_.files) {
    Stamp stamp;
    std::error_code error;
    stamp.time = std::filesystem::last_write_time(file, error);
    stamp.exists = !error;
    if (stamp.exists) stamp.size = std::filesystem::file_size(file, error);
    stamps.push_back(stamp);
  }
  return stamps;
}

bool ServedSources::ReloadIfChanged() {
  const std::vector<Stamp> now = Stamps();
  if (now == loaded_) {
    seen_.reset();
    return false;
  }
  // With stamps A loaded, looks that give B, C, C load at the third; a return to A loads nothing.
  if (seen_ != now) {  // changed since the last look: wait for it to settle
    seen_ = now;
    return false;
  }
  seen_.reset();
  // Stamps taken before the load are kept, so an edit made during it differs at the next look.
  loaded_ = now;
  auto list = std::make_shared<const SourceList>(LoadSourceList(paths_));
  std::cerr << "activity-harvester-cli: the sources file changed: " << list->Sources().size()
            << " sources\n";
  for (const SourcesProblem& problem : list->Problems())
    std::cerr << "activity-harvester-cli: " << TerminalText(ProblemText(problem)) << '\n';
  std::lock_guard lock(mutex_);
  current_ = std::move(list);
  return true;
}

}  // namespace harvester
