#pragma once
// A folder of a test's own, for the files it writes: made fresh under the process's temp folder
// (which the sandboxed main keeps inside the process's scratch folder), removed with everything
// in it when the object goes, also when the test took its own rights away from something in it.

#include <filesystem>
#include <string>

namespace harvester::testing {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "scratch");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes bytes to the file at relative (its folders made as needed) and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace harvester::testing
