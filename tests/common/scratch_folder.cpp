/*
 * Creates a uniquely named folder with mkdtemp, writes files below it and deletes the tree at the
 * end. An empty path_ marks a folder that could not be made, and the destructor then touches
 * nothing.
 */
#include "tests/common/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace harvester::testing {

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::string pattern =
      (std::filesystem::path(::testing::TempDir()) / (prefix + "-XXXXXX")).string();
  // mkdtemp fills in the six X in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a folder like " << pattern;
    return;
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  // Rights taken away inside the folder are given back first, or its contents could not go.
  for (auto entry = std::filesystem::recursive_directory_iterator(path_, ignored);
       entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
    // The rights return before increment descends into the folder. Symlinks are skipped, as
    // permissions would follow them to their target.
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
      std::filesystem::permissions(entry->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::Write(const std::string& relative,
                                           const std::string& bytes) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes with this statement, so the file is complete on return.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

}  // namespace harvester::testing
