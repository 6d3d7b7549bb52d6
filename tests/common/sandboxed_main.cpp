// The main of every test program. Each test process gets a scratch folder of its own as HOME,
// the XDG folders and TMPDIR, and none of the caller's HARVESTER_* settings: no test reads the
// user's sources files or history or inherits their overrides, and the programs the tests start
// inherit the same. What a test leaves in its temp folder goes with the scratch folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/thread_sanitizer_suppressions.h"

namespace {

void ClearHarvesterSettings() {
  std::vector<std::string> names;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text(*variable);
    if (text.starts_with("HARVESTER_")) names.push_back(text.substr(0, text.find('=')));
  }
  for (const std::string& name : names)
    unsetenv(name.c_str());
}

// Makes the scratch folder and points the user's folders into it; empty when it cannot be made.
std::filesystem::path EnterScratchHome() {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  std::string pattern = ((error ? std::filesystem::path("/tmp") : temp) / "harvester-test-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) return {};
  const std::filesystem::path scratch(pattern);
  const struct {
    const char* variable;
    const char* folder;
  } folders[] = {{"HOME", "home"},
                 {"XDG_CONFIG_HOME", "home/.config"},
                 {"XDG_DATA_HOME", "home/.local/share"},
                 {"XDG_CACHE_HOME", "home/.cache"},
                 {"XDG_STATE_HOME", "home/.local/state"},
                 {"XDG_CONFIG_DIRS", "etc/xdg"},
                 {"TMPDIR", "tmp"}};
  for (const auto& f : folders) {
    std::filesystem::create_directories(scratch / f.folder, error);
    setenv(f.variable, (scratch / f.folder).c_str(), 1);
  }
  // Test frameworks' own temp variable wins over TMPDIR.
  unsetenv("TEST_TMPDIR");
  return scratch;
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
// The tests' loopback sites run on cpp-httplib, which is not built for ThreadSanitizer either:
// what its server threads hand each other looks unordered from outside.
extern "C" const char* __tsan_default_suppressions() {
  return HARVESTER_QT_TSAN_SUPPRESSIONS "race:libcpp-httplib.so\n";
}
#endif

int main(int argc, char** argv) {
  ClearHarvesterSettings();
  const std::filesystem::path scratch = EnterScratchHome();
  if (scratch.empty()) {
    std::perror("cannot make a scratch folder for the tests");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return result;
}
