/*
 * Builds the front page as one HTML document pushed through XmlWriter, whose Start and End calls
 * must pair up in nesting order. The head announces an Atom and an RSS feed for each source and
 * for all sources together; the body repeats them as links, beside each source's harvest times in
 * a table. The sources set the rows and their order, and a snapshot is matched to its source by
 * number, so one without a source is not shown.
 */
#include "feeds/index_page.h"

#include <algorithm>

#include "feeds/feed_address.h"
#include "feeds/time_text.h"
#include "feeds/xml_writer.h"

namespace harvester {
namespace {

void Anchor(XmlWriter& html, const std::string& href, const std::string& text) {
  html.Start("a");
  // Attributes must come right after Start, before text or a child element closes the opening tag.
  html.Attribute("href", href);
  html.Text(text);
  html.End();
}

// A null snapshot, meaning none matched the source, reads the same as one without a harvest time.
// The error is appended only beside a time, as in "2026-12-31T08:00:00Z (timeout)".
std::string LastHarvestText(const SourceSnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->lastHarvest) return "not harvested yet";
  std::string text = Rfc3339Time(*snapshot->lastHarvest);
  if (!snapshot->error.empty()) text += " (" + snapshot->error + ")";
  return text;
}

std::string LastSuccessText(const SourceSnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->lastSuccess) return "none yet";
  return Rfc3339Time(*snapshot->lastSuccess);
}

// Puts lastError's time before its cause. The "failing since" part is added only when failure is
// set, but without a lastError the answer is "none" whatever failure holds.
std::string LastErrorText(const SourceSnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->lastError) return "none";
  std::string text = Rfc3339Time(snapshot->lastError->since) + " " + snapshot->lastError->cause;
  if (snapshot->failure) text += " (failing since " + Rfc3339Time(snapshot->failure->since) + ")";
  return text;
}

// <link rel="alternate"> in the head, so a reader given the page finds every feed.
void Autodiscovery(XmlWriter& html, const std::string& title, const std::string& href,
                   FeedFormat format) {
  html.Start("link");
  html.Attribute("rel", "alternate");
  html.Attribute("type",
                 format == FeedFormat::Atom ? "application/atom+xml" : "application/rss+xml");
  html.Attribute("title", title + (format == FeedFormat::Atom ? " (Atom)" : " (RSS)"));
  html.Attribute("href", href);
  html.End();
}

}  // namespace

std::string IndexPage(const std::vector<FeedSource>& sources,
                      const std::vector<SourceSnapshot>& snapshots) {
  XmlWriter html(false, "html");
  html.Start("html");
  html.Start("head");
  html.Start("meta");
  html.Attribute("charset", "utf-8");
  html.End();
  html.Element("title", "Activity harvester feeds");
  for (const FeedSource& source : sources) {
    for (const FeedFormat format : {FeedFormat::Atom, FeedFormat::Rss})
      Autodiscovery(html, source.name, SlugFeedPath(source.slug, format), format);
  }
  Autodiscovery(html, "All sources", "/feed/all.atom", FeedFormat::Atom);
  Autodiscovery(html, "All sources", "/feed/all.rss", FeedFormat::Rss);
  html.End();
  html.Start("body");
  html.Element("h1", "Activity harvester feeds");
  html.Start("table");
  html.Start("tr");
  for (const char* heading :
       {"Source", "Feeds", "Last harvest (UTC)", "Last success (UTC)", "Last error (UTC)"})
    html.Element("th", heading);
  html.End();
  for (const FeedSource& source : sources) {
    const auto snapshot = std::find_if(snapshots.begin(), snapshots.end(),
                                       [&](const auto& s) { return s.number == source.number; });
    // The end iterator must not be dereferenced, so a source with no snapshot gets null here,
    // which the three text helpers accept. If numbers repeat, the first snapshot wins.
    const SourceSnapshot* known = snapshot == snapshots.end() ? nullptr : &*snapshot;
    html.Start("tr");
    html.Element("td", std::to_string(source.number) + " " + source.name);
    html.Start("td");
    Anchor(html, SlugFeedPath(source.slug, FeedFormat::Atom), "Atom");
    html.Text(" ");
    Anchor(html, SlugFeedPath(source.slug, FeedFormat::Rss), "RSS");
    html.End();
    html.Element("td", LastHarvestText(known));
    html.Element("td", LastSuccessText(known));
    html.Element("td", LastErrorText(known));
    html.End();
  }
  html.End();
  html.Start("p");
  html.Text("Every source in one feed: ");
  Anchor(html, "/feed/all.atom", "Atom");
  html.Text(" ");
  Anchor(html, "/feed/all.rss", "RSS");
  html.Text(" · every feed for a reader's import: ");
  Anchor(html, "/feeds.opml", "OPML");
  html.End();
  html.End();
  html.End();
  return html.Finish();
}

}  // namespace harvester
