/*
 * Checks how settings are built from environment variables and replaced for the whole process.
 * Each test fills an in-memory Environment, passes its lookup to LoadSettings and compares the
 * resulting fields, reached by variable name through Field, with the overrides or the built-in
 * values. Two groups of variables follow different rules: a site root must pass a format check and
 * is reported on stderr when bad, while a free-form value is expected back unchanged unless it is
 * empty. The last test changes process-wide state and puts it back.
 */
#include "support/settings.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "web/url.h"

namespace harvester {
namespace {

constexpr const char* kSiteRootVariables[] = {
    "HARVESTER_SITE_ROOT_A",       "HARVESTER_SITE_ROOT_B",    "HARVESTER_SITE_ROOT_C",
    "HARVESTER_COUNTER_SITE_ROOT", "HARVESTER_NOTE_SITE_ROOT",
};
constexpr const char* kOtherVariables[] = {
    "HARVESTER_NOTE_ID",
    "HARVESTER_MAKER_SITE_URL",
    "HARVESTER_PROMO_URL",
    "HARVESTER_SUPPORT_QQ",
};

// Returns a reference into s, so s must outlive it. The parameter is not const, which is why the
// tests keep their Settings in non-const locals.
std::string& Field(Settings& s, std::string_view variable) {
  if (variable == "HARVESTER_SITE_ROOT_A") return s.siteRootA;
  if (variable == "HARVESTER_SITE_ROOT_B") return s.siteRootB;
  if (variable == "HARVESTER_SITE_ROOT_C") return s.siteRootC;
  if (variable == "HARVESTER_COUNTER_SITE_ROOT") return s.counterSiteRoot;
  if (variable == "HARVESTER_NOTE_SITE_ROOT") return s.noteSiteRoot;
  if (variable == "HARVESTER_NOTE_ID") return s.noteId;
  if (variable == "HARVESTER_MAKER_SITE_URL") return s.makerSiteUrl;
  if (variable == "HARVESTER_PROMO_URL") return s.promoUrl;
  // Any name not matched above ends here, so a variable added to the arrays needs its own line
  // before this one.
  return s.supportQq;
}

// An environment that holds only the variables a test gives it.
class Environment {
 public:
  void Set(const std::string& name, std::string value) { values_[name] = std::move(value); }
  // The lookup keeps a pointer to this Environment, which must therefore stay alive and in place
  // while the lookup is used.
  EnvironmentLookup Lookup() const {
    return [this](const char* name) -> const char* {
      const auto found = values_.find(name);
      // Null means unset, while a variable set to "" gives a pointer to an empty string. The tests
      // of empty values depend on that difference.
      return found == values_.end() ? nullptr : found->second.c_str();
    };
  }

 private:
  std::map<std::string, std::string> values_;
};

Settings BuiltIn() {
  // The temporary Environment lives until the end of this full expression, so the lookup is valid
  // throughout the call.
  return LoadSettings(Environment().Lookup());
}

TEST(Settings, BuiltInValues) {
  ::testing::internal::CaptureStderr();
  Settings s = BuiltIn();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(s.siteRootA, "http://www.qqyewu.com");
  EXPECT_EQ(s.siteRootC, "http://www.iqshw.com");
  for (const char* variable : kSiteRootVariables) {
    EXPECT_TRUE(IsValidSiteRoot(Field(s, variable))) << variable;
  }
  // Every endpoint other than the two known sites is a placeholder that can never resolve.
  for (const std::string* url :
       {&s.siteRootB, &s.counterSiteRoot, &s.noteSiteRoot, &s.makerSiteUrl, &s.promoUrl}) {
    const std::string host = UrlHost(*url);
    // Must stop the test on failure: for a host shorter than 8 characters, size() - 8 would wrap
    // around and substr would throw. "a.invalid" has 9 characters, so substr(1) yields ".invalid".
    ASSERT_GE(host.size(), 8u) << *url;
    EXPECT_EQ(host.substr(host.size() - 8), ".invalid") << *url;
  }
  EXPECT_EQ(s.noteId.size(), 32u);
  EXPECT_EQ(s.noteId.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The digit check below also passes for an empty string, so emptiness is checked on its own.
  EXPECT_FALSE(s.supportQq.empty());
  EXPECT_EQ(s.supportQq.find_first_not_of("0123456789"), std::string::npos);
}

TEST(Settings, ValidOverridesAreUsed) {
  // One root for each entry of kSiteRootVariables, matched by position, so both lists must grow
  // together. They cover upper-case host letters, a hyphen, an underscore, no port, and the lowest
  // and highest ports, 1 and 65535.
  const std::string roots[] = {"http://127.0.0.1:8080", "https://Example.org", "http://localhost",
                               "http://a-b.example.com:1", "https://x_y.test:65535"};
  Environment environment;
  std::size_t i = 0;
  for (const char* variable : kSiteRootVariables)
    environment.Set(variable, roots[i++]);
  for (const char* variable : kOtherVariables)
    environment.Set(variable, "override");

  ::testing::internal::CaptureStderr();
  Settings s = LoadSettings(environment.Lookup());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  i = 0;
  for (const char* variable : kSiteRootVariables)
    EXPECT_EQ(Field(s, variable), roots[i++]);
  for (const char* variable : kOtherVariables)
    EXPECT_EQ(Field(s, variable), "override");
}

TEST(Settings, EmptyFreeFormOverrideKeepsBuiltIn) {
  Settings builtIn = BuiltIn();
  Environment environment;
  for (const char* variable : kOtherVariables)
    environment.Set(variable, "");
  Settings s = LoadSettings(environment.Lookup());
  for (const char* variable : kOtherVariables) {
    EXPECT_EQ(Field(s, variable), Field(builtIn, variable));
  }
}

TEST(Settings, BadSiteRootIsReportedAndBuiltInKept) {
  Settings builtIn = BuiltIn();
  const char* badValues[] = {
      "http://example.com/path",
      "http://example.com/",
      "ftp://example.com",
      "http://",
      "https://",
      "example.com",
      "HTTP://example.com",
      "http://example.com:",
      "http://example.com:0",
      "http://example.com:65536",
      "http://example.com:8o",
      "http://exa mple.com",
      "http://a..b",
      "http://.a",
      "http://a.",
      "http://user@example.com",
      "http://example.com?x=1",
      "http://example.com#f",
      "http://[::1]:80",
      "http://\xD6\xD0.cn",
      "http://a\x1b[2Jb",
      "",
  };
  for (const char* variable : kSiteRootVariables) {
    for (const char* bad : badValues) {
      Environment environment;
      // Only one variable is set in each round, so the name found in the report belongs to the
      // value under test.
      environment.Set(variable, bad);
      ::testing::internal::CaptureStderr();
      Settings s = LoadSettings(environment.Lookup());
      const std::string report = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(report.find(variable), std::string::npos) << variable << "=" << bad;
      EXPECT_EQ(Field(s, variable), Field(builtIn, variable)) << bad;
      // A value that holds control characters is not echoed raw to the terminal.
      EXPECT_EQ(report.find('\x1b'), std::string::npos);
    }
  }
}

TEST(IsValidSiteRoot, Accepts) {
  for (const char* good : {"http://h", "https://h", "http://www.example.com", "http://1.2.3.4:80",
                           "http://localhost:65535", "https://A-1.b_2.C"}) {
    EXPECT_TRUE(IsValidSiteRoot(good)) << good;
  }
  EXPECT_FALSE(IsValidSiteRoot(std::string("http://h\0x", 10)));
}

// The process's settings are the built-in values until main hands its own over.
TEST(Settings, CurrentSettingsAreTheOnesHandedOver) {
  // A copy, so the later UseSettings call cannot change what is compared and restored.
  const Settings before = CurrentSettings();
  EXPECT_EQ(before.siteRootA, BuiltIn().siteRootA);
  Environment environment;
  environment.Set("HARVESTER_SITE_ROOT_A", "http://changed.example");
  UseSettings(LoadSettings(environment.Lookup()));
  EXPECT_EQ(CurrentSettings().siteRootA, "http://changed.example");
  EXPECT_EQ(CurrentSettings().siteRootC, before.siteRootC);
  // Other tests in the same process see these settings too. The checks above are EXPECTs, so a
  // failed one still reaches this line.
  UseSettings(before);
}

}  // namespace
}  // namespace harvester
