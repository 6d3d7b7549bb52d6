#pragma once
// Adding a source to the user's sources file and taking one out again, without touching anything
// else the user wrote: their comments, order, spacing and other sources stay byte for byte.
//
// How the window uses it:
//   SourcesFileEdit added = AppendSourceTable(paths.userFile, SourceTableToml(rule), example);
//   if (!added.done) ...added.error...       // the file is exactly as it was
//   SourcesFileEdit removed = RemoveSourceTable(paths.userFile, "name");
// The new content goes to a temporary file in the same folder, which is then renamed over the
// file, so a failed write (read-only file or folder, full disk) leaves the old file whole. The
// edit is checked before anything is written: the file must still read as TOML and give the new
// source (or no longer give the removed one) with no new problem. No Qt, no threads; call it
// from any one thread at a time.

#include <filesystem>
#include <string>
#include <string_view>

namespace harvester {

struct SourcesFileEdit {
  bool done = false;
  std::string error;  // why nothing was changed (one line, English, names the file)
};

// text with table added at its end, after a blank line; text's last line gets the line feed it
// may lack. A file written with CR LF line ends gets the table with CR LF too.
std::string TextWithTableAppended(std::string_view text, std::string_view table);

struct EditedText {
  std::string text;
  std::string error;  // empty when text is the edited text
};

// text without the [[source]] table whose name is name: the lines from its header to its last
// value (comments on those lines included), and the one blank line before it when a blank line
// or the end of the text follows. Comments after its last value stay: they may introduce the next
// table. So TextWithoutSource(TextWithTableAppended(t, table), its name) gives t back (with the
// line feed that t's last line may have lacked).
EditedText TextWithoutSource(std::string_view text, std::string_view name);

// Adds table (one [[source]] table, as SourceTableToml writes it) at the end of file. A file that
// is not there is made from exampleText (and its folder with it). A symbolic link is followed and
// the file it points to is written.
SourcesFileEdit AppendSourceTable(const std::filesystem::path& file, std::string_view table,
                                  std::string_view exampleText);

// Takes the source named name out of file (see TextWithoutSource).
SourcesFileEdit RemoveSourceTable(const std::filesystem::path& file, std::string_view name);

}  // namespace harvester
