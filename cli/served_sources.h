#pragma once
// The sources `serve` works with: the list loaded at start, loaded again whenever a sources
// file's modification time or size changes (a file appearing or going away too), so an edited
// file needs no restart. A change is taken once the file has stayed the same for one look, so a
// file still being written is not read half-way.
//
//   ServedSources sources(CliSources());
//   every half second:  if (sources.ReloadIfChanged()) server.SetSources(...Current()...);
//   from any thread:    sources.Current()->At(number)

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "harvest/source_list.h"

namespace harvester {

class ServedSources {
 public:
  explicit ServedSources(const SourceList& initial);

  std::shared_ptr<const SourceList> Current() const;
  // Looks at the files; true when they changed and were loaded again (their problems go to
  // standard error, as at start).
  bool ReloadIfChanged();

 private:
  struct Stamp {
    bool exists = false;
    std::filesystem::file_time_type time{};
    std::uintmax_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::vector<Stamp> Stamps() const;

  const SourcesPaths paths_;
  std::vector<Stamp> loaded_;               // the files as they were when last loaded
  std::optional<std::vector<Stamp>> seen_;  // a change seen at the last look, not yet loaded
  mutable std::mutex mutex_;
  std::shared_ptr<const SourceList> current_;
};

}  // namespace harvester
