#pragma once
// Real feed clients for tests: feedparser (python3-feedparser, under Debian's /usr/bin/python3)
// tells what a reader sees, xmllint (libxml2-utils) whether the XML is well-formed.

#include <string>

#include "tests/common/program_output.h"
#include "tests/common/scratch_folder.h"

namespace harvester::testing {

// Prints what feedparser reads, one `key=value` per line (a newline in a value shown as \n); it
// exits 1 when feedparser reports a problem (bozo).
inline constexpr const char* kFeedparserScript = R"PY(
import sys, time
import feedparser

def show(key, value):
    print(f"{key}={str(value).replace(chr(10), chr(92) + 'n')}")

def when(parsed):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", parsed) if parsed else ""

feed = feedparser.parse(sys.argv[1])
if feed.bozo:
    print(f"bozo: {feed.bozo_exception!r}")
    sys.exit(1)
show("version", feed.version)
show("feed.title", feed.feed.get("title", ""))
show("feed.id", feed.feed.get("id", ""))
show("feed.updated", when(feed.feed.get("updated_parsed")))
show("entries", len(feed.entries))
for i, entry in enumerate(feed.entries):
    show(f"{i}.title", entry.get("title", ""))
    show(f"{i}.link", entry.get("link", ""))
    show(f"{i}.id", entry.get("id", ""))
    show(f"{i}.updated", when(entry.get("updated_parsed") or entry.get("published_parsed")))
    show(f"{i}.summary", entry.get("summary", ""))
    show(f"{i}.category", ",".join(tag.term for tag in entry.get("tags", [])))
)PY";

// Reads an OPML subscription list as a reader's import does: one `title|xmlUrl|htmlUrl` line per
// outline, and for an http feed address feedparser's reading of that feed (`  entries=N`, or
// `  bozo: ...` with exit status 1).
inline constexpr const char* kOpmlScript = R"PY(
import sys, xml.etree.ElementTree as tree
import feedparser

status = 0
for outline in tree.parse(sys.argv[1]).getroot().iter("outline"):
    url = outline.get("xmlUrl")
    print(f"{outline.get('title')}|{url}|{outline.get('htmlUrl')}")
    if url.startswith("http"):
        feed = feedparser.parse(url)
        if feed.bozo:
            print(f"  bozo: {feed.bozo_exception!r}")
            status = 1
        print(f"  title={feed.feed.get('title', '')} entries={len(feed.entries)}")
sys.exit(status)
)PY";

// feedparser's view of a feed document (status 0), or its complaint (status 1).
inline ProgramOutput FeedparserView(const std::string& document) {
  const ScratchFolder folder("feedparser");
  const std::string script = folder.Write("feedparser-view.py", kFeedparserScript).string();
  const std::string feed = folder.Write("feed.xml", document).string();
  return RunProgram("/usr/bin/python3 '" + script + "' '" + feed + "'");
}

// The OPML document's outlines and their feeds, as kOpmlScript prints them.
inline ProgramOutput OpmlView(const std::string& document) {
  const ScratchFolder folder("opml");
  const std::string script = folder.Write("opml-view.py", kOpmlScript).string();
  const std::string opml = folder.Write("feeds.opml", document).string();
  return RunProgram("/usr/bin/python3 '" + script + "' '" + opml + "' 2>&1");
}

// xmllint --noout's exit status and complaints for a document.
inline ProgramOutput XmllintCheck(const std::string& document) {
  const ScratchFolder folder("xmllint");
  const std::string feed = folder.Write("feed.xml", document).string();
  return RunProgram("xmllint --noout '" + feed + "' 2>&1");
}

}  // namespace harvester::testing
