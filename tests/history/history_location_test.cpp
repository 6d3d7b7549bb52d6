/*
 * Checks how the history file's place is picked from three inputs: an explicit setting, the data
 * folder and the home folder. One table drives a single loop, and a null input stands for a
 * variable that is not set.
 */
#include "history/history_location.h"

#include <gtest/gtest.h>

namespace harvester {
namespace {

TEST(HistoryFileSetting, ChoosesTheFileFromTheSettingOrTheDataFolder) {
  struct Case {
    const char* name;
    const char* historyFile;
    const char* xdgDataHome;
    const char* home;
    const char* expected;  // null: no file
    // Tells apart the two ways of having no file: "off" is a choice and gives no error, while
    // having nowhere to put the file does.
    bool error;
  };
  const Case cases[] = {
      {"setting names a file", "/srv/h.db", "/x", "/home/u", "/srv/h.db", false},
      {"off", "off", "/x", "/home/u", nullptr, false},
      {"data folder", nullptr, "/data", "/home/u", "/data/activity-harvester/history.sqlite3",
       false},
      {"empty setting means unset", "", "/data", "/home/u",
       "/data/activity-harvester/history.sqlite3", false},
      {"home when no data folder", nullptr, nullptr, "/home/u",
       "/home/u/.local/share/activity-harvester/history.sqlite3", false},
      {"relative data folder is ignored", nullptr, "rel/data", "/home/u",
       "/home/u/.local/share/activity-harvester/history.sqlite3", false},
      {"nowhere to put it", nullptr, "", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HistoryFileChoice choice = HistoryFileSetting(c.historyFile, c.xdgDataHome, c.home);
    // The assertion stops the test before an absent file is dereferenced.
    if (c.expected) {
      ASSERT_TRUE(choice.file);
      EXPECT_EQ(choice.file->string(), c.expected);
    } else {
      EXPECT_FALSE(choice.file);
    }
    EXPECT_EQ(!choice.error.empty(), c.error) << choice.error;
  }
}

}  // namespace
}  // namespace harvester
