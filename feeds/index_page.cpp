#include "feeds/index_page.h"

#include <algorithm>

#include "feeds/time_text.h"
#include "feeds/xml_writer.h"

namespace harvester {
namespace {

void Anchor(XmlWriter& html, const std::string& href, const std::string& text) {
  html.Start("a");
  html.Attribute("href", href);
  html.Text(text);
  html.End();
}

std::string LastHarvestText(const SourceSnapshot* snapshot) {
  if (snapshot == nullptr || !snapshot->lastHarvest) return "not harvested yet";
  std::string text = Rfc3339Time(*snapshot->lastHarvest);
  if (!snapshot->error.empty()) text += " (" + snapshot->error + ")";
  return text;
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
  html.End();
  html.Start("body");
  html.Element("h1", "Activity harvester feeds");
  html.Start("table");
  html.Start("tr");
  for (const char* heading : {"Source", "Feeds", "Last harvest (UTC)"})
    html.Element("th", heading);
  html.End();
  for (const FeedSource& source : sources) {
    const auto snapshot = std::find_if(snapshots.begin(), snapshots.end(),
                                       [&](const auto& s) { return s.number == source.number; });
    const std::string feed = "/feed/" + std::to_string(source.number);
    html.Start("tr");
    html.Element("td", std::to_string(source.number) + " " + source.name);
    html.Start("td");
    Anchor(html, feed + ".atom", "Atom");
    html.Text(" ");
    Anchor(html, feed + ".rss", "RSS");
    html.End();
    html.Element("td", LastHarvestText(snapshot == snapshots.end() ? nullptr : &*snapshot));
    html.End();
  }
  html.End();
  html.Start("p");
  html.Text("Every source in one feed: ");
  Anchor(html, "/feed/all.atom", "Atom");
  html.Text(" ");
  Anchor(html, "/feed/all.rss", "RSS");
  html.End();
  html.End();
  html.End();
  return html.Finish();
}

}  // namespace harvester
