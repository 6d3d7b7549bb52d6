// File sources: the source list (numbers, replacements, lookup, several files) and runs of a
// file source through RunHarvest against a loopback site.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>

#include "harvest/harvest_request.h"
#include "harvest/source_list.h"
#include "harvest/source_slug.h"
#include "harvest/sources_file.h"
#include "tests/common/fixture_site.h"
#include "tests/common/sanitizer_time.h"
#include "tests/common/scratch_folder.h"
#include "text/codepage.h"

namespace harvester {
namespace {

using testing::FixtureSite;

// Returns one [[source]] table as TOML. The patterns stand in single quotes, where TOML takes
// backslashes literally; name and url stand in double quotes and must hold neither quotes nor
// backslashes. The table takes nine lines with no extra or a one-line extra, and the line numbers
// expected in problem texts count on that. TOML refuses a repeated key, so extra can only add keys
// that are not set here.
std::string Rule(const std::string& name, const std::string& url, const std::string& extra = {}) {
  return "[[source]]\nname = \"" + name + "\"\nurl = \"" + url +
         "\"\nstart = \"<ul class=\\\"list\\\">\"\nend = \"</ul>\"\n"
         "title = '<a href=\"[^\"]*\">(.*?)</a>'\ndate = '<em>(.*?)</em>'\n"
         "link = '<a href=\"(.*?)\">'\n" +
         extra + "\n";
}

FileRule OneRule(const std::string& text) {
  SourcesFileContent content = ParseSourcesText(text, "rule.toml");
  EXPECT_TRUE(content.problems.empty())
      << (content.problems.empty() ? "" : ProblemText(content.problems[0]));
  // ASSERT cannot be used in a function that returns a value, so after a parse failure the test
  // goes on; the empty rule keeps it from indexing an empty list.
  return content.rules.empty() ? FileRule{} : content.rules[0];
}

TEST(SourcesPaths, SystemFilesThenTheUserFileOrOnlyTheNamedOne) {
  // The four texts are the system folders, the user's configuration folder, the home folder and a
  // file named outright. With the second one empty, the user's file is looked for under .config in
  // the home folder.
  SourcesPaths paths = DefaultSourcesPaths({"/a:/b", "", "/home/u", ""});
  ASSERT_EQ(paths.files.size(), 3u);
  EXPECT_EQ(paths.files[0], "/b/activity-harvester/sources.toml");  // least important first
  EXPECT_EQ(paths.files[1], "/a/activity-harvester/sources.toml");
  EXPECT_EQ(paths.files[2], "/home/u/.config/activity-harvester/sources.toml");
  EXPECT_EQ(paths.userFile, paths.files[2]);
  EXPECT_FALSE(paths.named);

  // No system folders given: /etc/xdg stands in for them. A given configuration folder wins over
  // the one in the home folder.
  paths = DefaultSourcesPaths({"", "/cfg", "/home/u", ""});
  EXPECT_EQ(paths.files.front(), "/etc/xdg/activity-harvester/sources.toml");
  EXPECT_EQ(paths.userFile, "/cfg/activity-harvester/sources.toml");

  // A named file pushes out all the others, although the folders are set too.
  paths = DefaultSourcesPaths({"/a", "/cfg", "/home/u", "/x/mine.toml"});
  ASSERT_EQ(paths.files.size(), 1u);
  EXPECT_EQ(paths.userFile, "/x/mine.toml");
  EXPECT_TRUE(paths.named);
}

// Built-ins keep 1..8 unless replaced; the files' other sources follow in file order; the user's
// file overrides the system's by name; a bad source costs only itself.
TEST(SourceList, NumbersReplacementsLookupAndOverrides) {
  const testing::ScratchFolder dir("sources");
  dir.Write("etc/activity-harvester/sources.toml",
            Rule("Alpha", "http://a.cn/") + Rule("Beta", "http://b.cn/") +
                Rule("Three", "http://c.cn/", "replaces = 3"));
  // Two kinds of clash with the system's file: Beta has the same name and takes over, while "Three
  // again" has another name and asks for a number already replaced, so it is refused.
  dir.Write("home/activity-harvester/sources.toml",
            Rule("Beta", "http://b2.cn/") + Rule("Gamma", "http://g.cn/") +
                Rule("Broken", "ftp://x.cn/") +
                Rule("Three again", "http://d.cn/", "replaces = 3"));
  const SourceList list = LoadSourceList(
      DefaultSourcesPaths({(dir.Path() / "etc").string(), (dir.Path() / "home").string(), "", ""}));

  // Eight built-ins plus Alpha, Beta and Gamma. Three sits at 3 instead of adding a number, and
  // Broken and "Three again" are left out.
  ASSERT_EQ(list.Sources().size(), 11u);
  for (int n = 1; n <= 11; ++n)
    EXPECT_EQ(list.Sources()[n - 1].position, n);
  EXPECT_EQ(list.At(1)->identity, "builtin:1");
  EXPECT_EQ(list.At(1)->Origin(), SourceOrigin::BuiltIn);
  EXPECT_EQ(list.At(3)->Name(), "Three");
  // A replacement is the built-in with a new rule: its feed address and history stay.
  EXPECT_EQ(list.At(3)->identity, "builtin:3");
  EXPECT_EQ(list.At(3)->slug, "iqshw-qb");
  // Compares pointers: looking up by slug must lead to the very entry the number leads to, not to
  // a copy of it.
  EXPECT_EQ(list.Find("iqshw-qb"), list.At(3));
  EXPECT_EQ(list.At(3)->Origin(), SourceOrigin::Replaced);
  EXPECT_EQ(list.At(9)->Name(), "Alpha");
  EXPECT_EQ(list.At(10)->Name(), "Beta");
  // Beta keeps number 10, the place the system's file gave it, though its rule now comes from the
  // user's file.
  EXPECT_EQ(ListingAddress(*list.At(10)), "http://b2.cn/");  // the user's Beta
  EXPECT_EQ(list.At(11)->Name(), "Gamma");
  EXPECT_EQ(list.At(11)->Origin(), SourceOrigin::File);
  EXPECT_EQ(list.At(12), nullptr);

  EXPECT_EQ(list.Find("10"), list.At(10));
  EXPECT_EQ(list.Find("Gamma"), list.At(11));
  // The catalogue holds its names in GBK while Find is asked in UTF-8, hence the conversion.
  EXPECT_EQ(list.Find(GbkToUtf8(SourceAt(2)->displayName)), list.At(2));
  EXPECT_EQ(list.Find("gamma"), nullptr);
  EXPECT_EQ(list.Find("0"), nullptr);
  // All digits, but too large for a 32-bit int: it must come back as not found rather than wrap
  // round to some valid number.
  EXPECT_EQ(list.Find("99999999999999"), nullptr);

  // Overriding Beta by name is allowed and is not reported, so only the two refused sources
  // appear.
  ASSERT_EQ(list.Problems().size(), 2u);
  EXPECT_NE(ProblemText(list.Problems()[0]).find("source \"Broken\""), std::string::npos);
  EXPECT_NE(ProblemText(list.Problems()[1]).find("already replaced by source \"Three\""),
            std::string::npos);
  EXPECT_EQ(list.Paths().userFile, dir.Path() / "home/activity-harvester/sources.toml");
}

// Slugs stay with their source when the file gains a source at its top; a second source asking
// for a taken slug (a built-in's, another id, another name) is left out, named at its id.
TEST(SourceList, SlugsAreStableAndUnique) {
  std::set<std::string> builtInSlugs;
  for (const ActivitySource& source : SourceCatalogue()) {
    // An empty text means no objection: the built-in slugs obey the same rule as an id written in
    // a file.
    EXPECT_EQ(SlugIdProblem(source.slug), "") << source.slug;
    builtInSlugs.insert(source.slug);
  }
  // A set drops duplicates, so eight entries left from the catalogue mean that no two built-ins
  // share a slug.
  EXPECT_EQ(builtInSlugs.size(), 8u);
  EXPECT_EQ(SourceCatalogue()[2].slug, "iqshw-qb");

  // Alpha gives no id and is looked up by its name; Beta brings an id that differs from its name.
  // Both ways of getting a slug are covered.
  const std::string alpha = Rule("Alpha 活动", "http://a.cn/");
  const std::string beta = Rule("Beta", "http://b.cn/", "id = \"beta-list\"");
  const SourceList before =
      SourceListFromRules(ParseSourcesText(alpha + beta, "s.toml").rules, {}, SourcesPaths{});
  const SourceList after = SourceListFromRules(
      ParseSourcesText(Rule("New", "http://n.cn/") + alpha + beta, "s.toml").rules, {},
      SourcesPaths{});
  for (const char* slug : {"Alpha 活动", "beta-list"}) {
    ASSERT_NE(before.Find(slug), nullptr) << slug;
    ASSERT_NE(after.Find(slug), nullptr) << slug;
    EXPECT_EQ(before.Find(slug)->identity, after.Find(slug)->identity);
    // Alpha moves from 9 to 10 and Beta from 10 to 11, which shows that the identity does not hang
    // on the number.
    EXPECT_NE(before.Find(slug)->position, after.Find(slug)->position);
  }
  EXPECT_EQ(after.Find("beta-list")->Name(), "Beta");
  EXPECT_EQ(after.Find("iqshw-qb"), after.At(3));

  // Copy and Builtin ask for slugs already in use. Taker claims "beta", which is free because
  // Beta's own slug is "beta-list"; the last source has no id, so its name would give it the slug
  // Taker now holds.
  const std::string text = beta + Rule("Copy", "http://c.cn/", "id = \"beta-list\"") +
                           Rule("Builtin", "http://d.cn/", "id = \"iqshw-qb\"") +
                           Rule("Taker", "http://e.cn/", "id = \"beta\"") +
                           Rule("Other", "http://f.cn/", "id = \"x\"\nreplaces = 4") +
                           Rule("beta", "http://g.cn/");
  const SourceList list =
      SourceListFromRules(ParseSourcesText(text, "s.toml").rules, {}, SourcesPaths{});
  ASSERT_EQ(list.Problems().size(), 3u);
  EXPECT_EQ(ProblemText(list.Problems()[0]),
            "s.toml:18:6: source \"Copy\": the slug \"beta-list\" is already source \"Beta\"'s; "
            "give this one another \"id\"");
  EXPECT_NE(ProblemText(list.Problems()[1]).find("already source \"爱Q生活网（QB活动）\"'s"),
            std::string::npos);
  EXPECT_TRUE(ProblemText(list.Problems()[2]).starts_with("s.toml:47:1: source \"beta\""));
  EXPECT_EQ(list.Find("x"), list.At(4));  // a replacement's own id
  // The id in the file changes only the slug; the identity remains that of the built-in being
  // replaced.
  EXPECT_EQ(list.At(4)->identity, "builtin:4");
  EXPECT_EQ(list.Find("beta")->Name(), "Taker");
}

TEST(SourceList, NamedFileThatIsMissingIsAProblemAndTheBuiltInsStay) {
  const SourceList list = LoadSourceList(DefaultSourcesPaths({"", "", "", "/nonexistent/s.toml"}));
  EXPECT_EQ(list.Sources().size(), 8u);
  ASSERT_EQ(list.Problems().size(), 1u);
  EXPECT_EQ(ProblemText(list.Problems()[0]), "/nonexistent/s.toml: the file is not there");
}

// A folder or a pipe where the user's file belongs is a problem: the reader neither waits for a
// pipe's writer nor takes a folder for an empty file, and the built-ins stay.
TEST(SourceList, AFolderOrPipeInTheFilesPlaceIsAProblemAndTheBuiltInsStay) {
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    const testing::ScratchFolder dir("sources");
    const std::filesystem::path file = dir.Path() / "activity-harvester" / "sources.toml";
    // For the folder case sources.toml itself is created as a folder; for the pipe only its
    // parent, since mkfifo needs the name to be free.
    std::filesystem::create_directories(pipe ? file.parent_path() : file);
    if (pipe) {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    // A system folder that does not exist keeps the sources file of the machine running the test
    // out of the result.
    const SourcesPaths paths = DefaultSourcesPaths({"/nonexistent", dir.Path().string(), "", ""});
    // Loading runs on a thread of its own, so that a read stuck on the pipe can be noticed by a
    // timeout instead of hanging the test.
    auto loaded = std::async(std::launch::async, [&] { return LoadSourceList(paths); });
    if (loaded.wait_for(testing::Scaled(std::chrono::seconds(10))) != std::future_status::ready) {
      ADD_FAILURE() << "reading waits for the pipe's writer";
      // Opening a pipe for reading blocks until a writer opens it. Without this writer, get()
      // below would wait for ever after the failure had been noted.
      std::ofstream(file).close();  // the writer that lets the reader go
    }
    const SourceList list = loaded.get();
    EXPECT_EQ(list.Sources().size(), 8u);
    ASSERT_EQ(list.Problems().size(), 1u);
    EXPECT_EQ(ProblemText(list.Problems()[0]),
              file.string() +
                  ": not a regular file (a folder, a pipe or a device); no source of it is used");
  }
}

// One loopback site shared by the tests of this file, built at the first call. Each test serves
// paths of its own, so that pages do not replace one another.
FixtureSite& FileSite() {
  static FixtureSite site;
  return site;
}

// Each row carries a trap: a list before the start marker that must be skipped, an emoji GBK
// cannot hold, tags and references inside a title, spaces round a date, a javascript link, and an
// absolute link to another host.
const std::string kUtf8Page =
    "<html><ul class=\"other\"><li><a href=\"/no\">Not this</a><em>x</em></li></ul>"
    "<ul class=\"list\">\n"
    "<li><a href=\"../item/1.html\"><i></i>Emoji \xF0\x9F\x98\x80 &amp; <b>bold</b></a>"
    "<em> 03-18 </em></li>\n"
    "<li><a href=\"javascript:void(0)\">\xE4\xB8\xAD  \t second&nbsp;&eacute;</a>"
    "<em>03-17</em></li>\n"
    "<li><a href=\"https://other.cn/p\">Third</a><em>03-16</em></li>\n"
    "</ul></html>";

TEST(FileSourceRun, Utf8RowsCleanedWithResolvedLinks) {
  FileSite().Serve("/utf8/list/", kUtf8Page, 200, "text/html");
  const std::string url = FileSite().Root() + "/utf8/list/";
  HarvestRequest request;
  request.source = FileSource(OneRule(Rule("U", url, "encoding = \"utf-8\"\nclean = true")), 9);
  const HarvestResult result = RunHarvest(request);
  ASSERT_EQ(result.rows.size(), 3u) << CauseText(result);
  EXPECT_EQ(result.rows[0].number, 1);
  // The captured text still has the empty i element, the b tags and "&amp;"; cleaning drops the
  // tags and decodes the reference.
  EXPECT_EQ(result.rows[0].title, "Emoji \xF0\x9F\x98\x80 & bold");
  EXPECT_EQ(result.rows[0].date, "03-18");
  // The page's folder is /utf8/list/, so "../" climbs to /utf8/ before item/1.html is added.
  EXPECT_EQ(result.rows[0].link, FileSite().Root() + "/utf8/item/1.html");
  // Two spaces, a tab and a space shrink to one space, and the non-breaking space also ends up as
  // a plain one.
  EXPECT_EQ(result.rows[1].title, "\xE4\xB8\xAD second \xC3\xA9");
  EXPECT_EQ(result.rows[1].link, "");  // not http(s): the row stays, its link cell is empty
  EXPECT_EQ(result.rows[2].link, "https://other.cn/p");
  EXPECT_EQ(result.diagnosis.titles, 3);
  EXPECT_EQ(result.diagnosis.encoding, "utf-8 (the rule's)");
  EXPECT_FALSE(result.showNotice);
}

// A link is resolved against link_base when the rule gives one, else against where the page
// finally came from (after a redirect), else the rule's address; its character references are
// decoded first by the rules a browser reads an href by.
TEST(FileSourceRun, LinksResolveAgainstTheBaseAfterTheirReferencesAreDecoded) {
  const std::string page =
      "<ul class=\"list\"><li><a href=\"item.html?a=1&amp;b=2&#38;c=3&copy=4\">T</a><em>d</em>"
      "</li><li><a href=\"/top.html?x&amp;y\">U</a><em>e</em></li></ul>";
  FileSite().Serve("/links/now/list.html", page, 200, "text/html");
  // The old and the new address lie in different folders, so the relative link shows which of them
  // served as the base.
  FileSite().Redirect("/links/old/", FileSite().Root() + "/links/now/list.html");
  const std::string query = "item.html?a=1&b=2&c=3&copy=4";
  const struct {
    const char* name;
    std::string url;
    std::string extra;
    bool saved;  // the page is given, not fetched
    std::vector<std::string> links;
  } cases[] = {
      {"the rule's link_base",
       FileSite().Root() + "/links/now/list.html",
       "link_base = \"http://base.example/dir/page.html\"",
       false,
       {"http://base.example/dir/" + query, "http://base.example/top.html?x&y"}},
      {"the address after a redirect",
       FileSite().Root() + "/links/old/",
       "",
       false,
       {FileSite().Root() + "/links/now/" + query, FileSite().Root() + "/top.html?x&y"}},
      {"the rule's address for a saved page",
       "http://saved.example/s/list.html",
       "",
       true,
       {"http://saved.example/s/" + query, "http://saved.example/top.html?x&y"}},
  };
  for (const auto& c : cases) {
    HarvestRequest request;
    request.source = FileSource(OneRule(Rule("L", c.url, "encoding = \"utf-8\"\n" + c.extra)), 9);
    // With a saved page nothing is fetched, so the host in the rule's address need not exist.
    if (c.saved) request.savedPage = page;
    const HarvestResult result = RunHarvest(request);
    std::vector<std::string> links;
    for (const HarvestedRow& row : result.rows)
      links.push_back(row.link);
    EXPECT_EQ(links, c.links) << c.name << ": " << CauseText(result);
  }
}

// "auto" reads the page's own declaration; the same rule then finds GBK text in a GBK page.
TEST(FileSourceRun, AutoEncodingConvertsTheRuleForThePage) {
  const std::string gbkPage = "<meta charset=\"gb2312\"><ul class=\"list\"><li><a href=\"/a\">" +
                              Gbk("活动") + "</a><em>1</em></li></ul>";
  const std::string utf8Page =
      "<meta charset=\"utf-8\"><ul class=\"list\"><li><a href=\"/a\">"
      "活动 \xF0\x9F\x98\x80</a><em>1</em></li></ul>";
  FileSite().Serve("/auto/gbk", gbkPage, 200, "text/html");
  FileSite().Serve("/auto/utf8", utf8Page, 200, "text/html");
  // The pattern itself holds Chinese text, written in UTF-8. It can match the GBK page only if the
  // rule is converted to the page's encoding as well.
  const std::string extra = "encoding = \"auto\"\ntitle = '\">(活动.*?)</a>'";
  for (const auto& [path, title] :
       {std::pair{"/auto/gbk", "活动"}, std::pair{"/auto/utf8", "活动 \xF0\x9F\x98\x80"}}) {
    std::string text = Rule("A", FileSite().Root() + path, extra);
    // Takes out the standard title line, since the one in extra would otherwise repeat the key.
    // Searching for "title = '<a" finds only the standard line: the other one begins with a quote
    // and a bracket.
    text.erase(text.find("title = '<a"), text.find("date =") - text.find("title = '<a"));
    HarvestRequest request;
    request.source = FileSource(OneRule(text), 9);
    const HarvestResult result = RunHarvest(request);
    ASSERT_EQ(result.rows.size(), 1u) << path << ": " << CauseText(result);
    // The title is compared as UTF-8 for both pages, so the GBK page's text has to be converted on
    // its way into the row.
    EXPECT_EQ(result.rows[0].title, title);
    EXPECT_TRUE(result.diagnosis.encoding.ends_with("(meta declaration)"));
  }
}

// A pattern that backtracks without end ends the run with its cause and no rows: the matching
// limit stops it (were there none, the run would outlast the test's time limit).
TEST(FileSourceRun, CatastrophicPatternEndsTheRunWithACause) {
  // The "!" after the run of "a" keeps "$" from matching, so the nested repeats of the pattern
  // below try one way after another of dividing the run.
  FileSite().Serve("/limit", "<ul class=\"list\">" + std::string(20000, 'a') + "!</ul>", 200,
                   "text/html");
  std::string text = Rule("L", FileSite().Root() + "/limit");
  text.replace(text.find("title = '"), text.find("date =") - text.find("title = '"),
               "title = '((a+)+)$'\n");
  HarvestRequest request;
  request.source = FileSource(OneRule(text), 9);
  const HarvestResult result = RunHarvest(request);
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(result.cause, EmptyCause::TooComplex);
  EXPECT_EQ(CauseText(result), "the title pattern is too complex for this page");
  EXPECT_EQ(result.diagnosis.limitHit, RulePart::Title);
  EXPECT_TRUE(result.showNotice);
}

TEST(FileSourceRun, OfflinePageAndStopToken) {
  HarvestRequest request;
  request.source = FileSource(
      OneRule(Rule("O", "http://o.cn/list/", "encoding = \"utf-8\"\nnotice = false")), 9);
  request.savedPage = kUtf8Page;
  HarvestResult result = RunHarvest(request);
  ASSERT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(result.rows[0].link, "http://o.cn/item/1.html");  // against the rule's address
  // The rule does not set clean, so the spaces round the date survive, unlike in the cleaned run
  // of the same page.
  EXPECT_EQ(result.rows[0].date, " 03-18 ");                  // not cleaned

  // The same request is used again with another page; the rule and its notice setting carry over.
  request.savedPage = "<p>no list</p>";
  result = RunHarvest(request);
  EXPECT_FALSE(result.showNotice);  // notice = false
  EXPECT_FALSE(result.diagnosis.startMarkerAt);
  EXPECT_EQ(result.cause, EmptyCause::StartMarkerMissing);

  std::stop_source stop;
  // Stopped before the run begins, on the page that gave three rows above, so the missing rows can
  // only come from the stop.
  stop.request_stop();
  request.savedPage = kUtf8Page;
  request.stop = stop.get_token();
  result = RunHarvest(request);
  EXPECT_TRUE(result.stopped);
  EXPECT_TRUE(result.rows.empty());
  EXPECT_FALSE(result.showNotice);
}

}  // namespace
}  // namespace harvester
