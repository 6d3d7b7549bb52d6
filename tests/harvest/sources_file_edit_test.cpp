// Adding a source to the user's sources file and taking it out again: what the user wrote stays
// byte for byte, and a file that cannot be written is reported and left as it was.
#include "harvest/sources_file_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harvest/sources_file.h"
#include "tests/common/rule_table.h"
#include "tests/common/scratch_folder.h"

namespace harvester {
namespace {

namespace fs = std::filesystem;

std::string Table(const std::string& name) {
  return "[[source]]\nname = \"" + name +
         "\"\nurl = \"http://127.0.0.1/list\"\nstart = '<ul>'\nend = '</ul>'\n"
         "title = '<a[^>]*>(.*?)</a>'\ndate = '<i>(.*?)</i>'\nlink = 'href=\"(.*?)\"'\n";
}

// This stands for the text that a missing sources file is started from; it holds a source of its
// own, which the tests expect to stay.
const std::string kExample = "# The example file.\n\n" + Table("示例");

// The user's own file: comments, odd spacing, a source with values over several lines.
const std::string kUserFile =
    "# my sources   \n\n"
    "[[source]]  # first\n"
    "name = \"Mine\"\nurl = \"http://127.0.0.1/a\"\nstart = '''\n<ul\n>'''\nend = '</ul>'\n"
    "title = '(.*?)'\ndate = '()'\nlink = '()'\n"
    "  # a note about the next one\n"
    "[[source]]\n"
    "name = \"Other\"\nurl = \"http://127.0.0.1/b\"\nstart = 'a'\nend = 'b'\ntitle = '(x)'\n"
    "date = '()'\nlink = '()'\n";

// Binary mode keeps CR LF and a missing final line feed visible to the comparisons. A file that
// cannot be opened reads as an empty string.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so it is closed at the end of the statement and the next line of a
// test finds the bytes in the file.
void Write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The order of directory entries is unspecified, so the tests compare this with a single name or
// look at its size.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// Appending and removing are inverse except in one case: a text without a final line feed gets
// one, and removal leaves it there.
TEST(SourcesFileEdit, AppendThenRemoveGivesTheTextBack) {
  const struct {
    const char* what;
    std::string text;
    std::string back;  // what removing the appended table gives
  } cases[] = {
      {"empty", "", ""},
      {"user file", kUserFile, kUserFile},
      {"no final line feed", "# only a comment", "# only a comment\n"},
      {"ends in blank lines", kUserFile + "\n\n", kUserFile + "\n\n"},
      {"CR LF", "# a\r\n[[source]]\r\nname = \"A\"\r\n", "# a\r\n[[source]]\r\nname = \"A\"\r\n"},
  };
  for (const auto& c : cases) {
    const std::string appended = TextWithTableAppended(c.text, Table("New"));
    // The old text must be an untouched beginning of the new one.
    EXPECT_EQ(appended.substr(0, c.back.size()), c.back) << c.what;
    const EditedText removed = TextWithoutSource(appended, "New");
    EXPECT_EQ(removed.error, "") << c.what;
    EXPECT_EQ(removed.text, c.back) << c.what;
  }
  // A CR LF file gets its table in CR LF.
  EXPECT_NE(TextWithTableAppended("# a\r\n", Table("New")).find("name = \"New\"\r\n"),
            std::string::npos);
}

TEST(SourcesFileEdit, RemovesExactlyTheTablesLines) {
  // The first table: from its header to its last value, the multi-line marker included; the note
  // before the next table stays.
  const EditedText first = TextWithoutSource(kUserFile, "Mine");
  // The text starts with a comment and a blank line before the table, and both remain.
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.text, "# my sources   \n\n  # a note about the next one\n" +
                            kUserFile.substr(kUserFile.find("[[source]]\nname = \"Other\"")));

  // The note above this table belongs to the user and stays, even though the table it speaks of is
  // gone.
  const EditedText last = TextWithoutSource(kUserFile, "Other");
  ASSERT_EQ(last.error, "");
  EXPECT_EQ(last.text, kUserFile.substr(0, kUserFile.find("[[source]]\nname = \"Other\"")));

  // A value spread over lines and a comment on the last value's line go with the table.
  const std::string spread = "a = 1\n\n[[source]]\nname = \"S\"\nlist = [\n  1,\n  2,\n] # end\n";
  // Nothing follows this table, so the blank line before it goes too, just as the one that
  // appending puts before a new table.
  EXPECT_EQ(TextWithoutSource(spread, "S").text, "a = 1\n");
}

TEST(SourcesFileEdit, RefusesWhatItCannotRemoveSafely) {
  const struct {
    const char* what;
    std::string text;
    const char* name;
    const char* error;
  } cases[] = {
      {"not there", kUserFile, "Nobody", "no source is named \"Nobody\""},
      {"named twice", Table("Twin") + Table("Twin"), "Twin", "more than one source"},
      {"bad TOML", "[[source]]\nname = \"A\"\nx = \n", "A", "not valid TOML at line 3"},
      {"inline table", "source = [{name = \"A\"}]\n", "A", "not written as a [[source]] table"},
      // toml++ would need stack in proportion to the key's parts.
      {"key of 40,000 parts", Table("A") + testing::ManyParts(40000) + " = 1\n", "A",
       "more than 8 dotted parts at line 9"},
  };
  for (const auto& c : cases) {
    const EditedText edited = TextWithoutSource(c.text, c.name);
    EXPECT_NE(edited.error.find(c.error), std::string::npos) << c.what << ": " << edited.error;
    EXPECT_EQ(edited.text, "") << c.what;
  }
}

TEST(SourcesFileEdit, AppendsToAMissingFileFromTheExample) {
  const testing::ScratchFolder scratch("sources-edit");
  // Neither config nor the folder in it exists yet, so appending has to create both levels.
  const fs::path file = scratch.Path() / "config" / "activity-harvester" / "sources.toml";
  const SourcesFileEdit edit = AppendSourceTable(file, Table("New"), kExample);
  ASSERT_TRUE(edit.done) << edit.error;
  // The example comes first, then a blank line, then the new table, so the example's source is
  // rule 0 and the new one rule 1.
  EXPECT_EQ(Read(file), kExample + "\n" + Table("New"));
  const SourcesFileContent content = ReadSourcesFile(file);
  ASSERT_EQ(content.rules.size(), 2u);
  EXPECT_EQ(content.rules[1].name, "New");
  EXPECT_EQ(Names(file.parent_path()), std::vector<std::string>{"sources.toml"});
}

TEST(SourcesFileEdit, AppendsAndRemovesInAnExistingFile) {
  const testing::ScratchFolder scratch("sources-edit");
  const fs::path file = scratch.Path() / "sources.toml";
  Write(file, kUserFile);
  // The mode is narrowed to the owner before the edit, so that a file written anew with default
  // permissions would show in the check below.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(AppendSourceTable(file, Table("New"), kExample).done);
  EXPECT_EQ(Read(file), kUserFile + "\n" + Table("New"));
  // The mask compares the nine read, write and execute bits and ignores special bits such as
  // set-user-ID.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(RemoveSourceTable(file, "New").done);
  EXPECT_EQ(Read(file), kUserFile);
  ASSERT_TRUE(RemoveSourceTable(file, "Mine").done);
  // The file must hold just what the text function gives, so both ways of removing follow the same
  // rules.
  EXPECT_EQ(Read(file), TextWithoutSource(kUserFile, "Mine").text);
  // A leftover temporary or backup file would appear as a second name.
  EXPECT_EQ(Names(scratch.Path()), std::vector<std::string>{"sources.toml"});
}

// An edit that put a new file in place of the given path would turn the link into a plain file and
// leave the real one unchanged. Both are checked: the link is still a link, and the text is in its
// target.
TEST(SourcesFileEdit, FollowsASymbolicLink) {
  const testing::ScratchFolder scratch("sources-edit");
  const fs::path real = scratch.Path() / "dotfiles-sources.toml";
  const fs::path link = scratch.Path() / "sources.toml";
  Write(real, kUserFile);
  fs::create_symlink(real, link);
  ASSERT_TRUE(AppendSourceTable(link, Table("New"), kExample).done);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), kUserFile + "\n" + Table("New"));
}

TEST(SourcesFileEdit, ReportsAndKeepsTheFileWhenItCannotBeChanged) {
  const testing::ScratchFolder scratch("sources-edit");
  const fs::path file = scratch.Path() / "sources.toml";
  const fs::path blocker = scratch.Path() / "not-a-folder";
  Write(blocker, "x");
  // The content always goes into file, while target is the path handed to the edit; they differ
  // where a plain file stands in the place of a folder. In the last case the content is 1 + (limit
  // - 10) + 1 bytes, 8 below the limit, so the file is accepted by size until the table is added.
  const struct {
    const char* what;
    std::string content;  // of file
    fs::perms permissions;
    fs::path target;
    std::string table;
    const char* error;
  } cases[] = {
      {"read-only file", kUserFile, fs::perms::owner_read, file, Table("New"), "is read-only"},
      {"folder is a file", kUserFile, fs::perms::owner_all, blocker / "sources.toml", Table("New"),
       "cannot create the folder"},
      {"name taken", kUserFile, fs::perms::owner_all, file, Table("Mine"),
       "already written at line 3"},
      {"broken file", "[[source]\n", fs::perms::owner_all, file, Table("New"), "not valid TOML"},
      {"bad table", kUserFile, fs::perms::owner_all, file, "[[source]]\nname = \"X\"\n",
       "missing field"},
      {"file at its limit", "#" + std::string(kMaxSourcesFileBytes - 10, 'x') + "\n",
       fs::perms::owner_all, file, Table("New"), "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    std::error_code notYet;
    // The case before may have left the file read-only, and Write would then fail. In the first
    // round the file does not exist yet; the error_code form keeps that from throwing.
    fs::permissions(file, fs::perms::owner_all, notYet);
    Write(file, c.content);
    fs::permissions(file, c.permissions);
    const SourcesFileEdit edit = AppendSourceTable(c.target, c.table, kExample);
    EXPECT_FALSE(edit.done) << c.what;
    EXPECT_NE(edit.error.find(c.error), std::string::npos) << c.what << ": " << edit.error;
    EXPECT_EQ(Read(file), c.content) << c.what;
    // The two names are the sources file and the blocker.
    EXPECT_EQ(Names(scratch.Path()).size(), 2u) << c.what << ": no temporary file is left";
  }
  // Removal is held to the same rule. The permissions are opened for the write and closed again
  // before the call.
  fs::permissions(file, fs::perms::owner_all);
  Write(file, kUserFile + "\n" + Table("New"));
  fs::permissions(file, fs::perms::owner_read);
  const SourcesFileEdit removal = RemoveSourceTable(file, "New");
  EXPECT_FALSE(removal.done);
  EXPECT_NE(removal.error.find("is read-only"), std::string::npos) << removal.error;
  EXPECT_NE(RemoveSourceTable(scratch.Path() / "none.toml", "New").error.find("is not there"),
            std::string::npos);
}

TEST(SourcesFileEdit, ReportsAFolderItCannotWriteIn) {
  // Permission bits do not bind root, so the edit would succeed and the expectations below would
  // fail.
  if (geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
  const testing::ScratchFolder scratch("sources-edit");
  const fs::path file = scratch.Path() / "sources.toml";
  Write(file, kUserFile);
  // The file itself stays writable, but without the write bit on the folder no file can be created
  // or renamed in it. The edit has to report this and leave the text alone.
  fs::permissions(scratch.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  const SourcesFileEdit edit = AppendSourceTable(file, Table("New"), kExample);
  EXPECT_FALSE(edit.done);
  EXPECT_NE(edit.error.find("cannot write in"), std::string::npos) << edit.error;
  EXPECT_EQ(Read(file), kUserFile);
}

}  // namespace
}  // namespace harvester
