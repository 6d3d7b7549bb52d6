// The sources file reader on any text: it never crashes, and what it keeps is usable. Input: the
// file's content as it is.
//
// Properties: every problem names the file and says something; every kept rule has a name that
// is neither a number nor "all" and unique in the file, an http(s) address, a built-in's number
// or nothing in replaces; and each kept rule becomes a source that a list can find by its name.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "harvest/source_list.h"
#include "harvest/sources_file.h"
#include "web/link_address.h"

namespace {

using namespace harvester;

constexpr const char* kFileName = "sources.toml";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SourcesFileContent content = ParseSourcesText(text, kFileName);

  for (const SourcesProblem& problem : content.problems) {
    FUZZ_CHECK(problem.file == kFileName);
    FUZZ_CHECK(!problem.message.empty());
    FUZZ_CHECK(problem.line >= 0 && problem.column >= 0);
    FUZZ_CHECK(std::string_view(ProblemText(problem)).starts_with(kFileName));
  }

  FUZZ_CHECK(content.rules.size() <= kMaxSourcesPerFile);
  std::set<std::string> names;
  std::vector<ActivitySource> sources;
  for (const FileRule& rule : content.rules) {
    FUZZ_CHECK(!rule.name.empty());
    FUZZ_CHECK(rule.name.find_first_not_of("0123456789") != std::string::npos);
    FUZZ_CHECK(rule.name != "all");
    FUZZ_CHECK(names.insert(rule.name).second);
    FUZZ_CHECK(IsHttpAddress(rule.url));
    FUZZ_CHECK(rule.linkBase.empty() || IsHttpAddress(rule.linkBase));
    FUZZ_CHECK(rule.replaces >= 0 && rule.replaces <= kSourceCount);
    FUZZ_CHECK(rule.file == kFileName && rule.line >= 1);
    sources.push_back(FileSource(rule, kSourceCount + 1 + static_cast<int>(sources.size())));
  }

  const SourceList list(sources, {}, {});
  for (const FileRule& rule : content.rules) {
    const ActivitySource* found = list.Find(rule.name);
    FUZZ_CHECK(found != nullptr);
    FUZZ_CHECK(found->identity == "file:" + rule.name);
  }
  return 0;
}
