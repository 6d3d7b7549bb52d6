/*
 * Writes a feed as RSS 2.0: WriteRss lays down the channel's own fields first, then WriteItem adds
 * each entry in the feed's order. Optional fields that are empty are left out rather than written
 * as empty elements.
 */
#include "feeds/feed_writers.h"
#include "feeds/time_text.h"
#include "feeds/xml_writer.h"

namespace harvester {
namespace {

void WriteItem(XmlWriter& xml, const FeedEntry& entry) {
  xml.Start("item");
  xml.Element("title", entry.title);
  if (!entry.link.empty()) xml.Element("link", entry.link);
  xml.Element("description", entry.summary);
  xml.Start("guid");
  // RSS takes a guid for a web address unless told otherwise; the entry's id is only an identifier
  // here, so readers must not open it.
  xml.Attribute("isPermaLink", "false");
  xml.Text(entry.id);
  xml.End();
  xml.Element("pubDate", Rfc822Time(entry.updated));
  if (!entry.category.empty()) xml.Element("category", entry.category);
  xml.End();
}

}  // namespace

std::string WriteRss(const Feed& feed) {
  XmlWriter xml;
  xml.Start("rss");
  xml.Attribute("version", "2.0");
  // Declares the prefix that atom:link below uses; without it the document would not be
  // namespace-valid.
  xml.Attribute("xmlns:atom", "http://www.w3.org/2005/Atom");
  xml.Start("channel");
  xml.Element("title", feed.title);
  // A channel needs a link: the site's page, else where the feed is served.
  const std::string& link = feed.siteLink.empty() ? feed.selfLink : feed.siteLink;
  if (!link.empty()) xml.Element("link", link);
  xml.Element("description", feed.description);
  xml.Element("lastBuildDate", Rfc822Time(feed.updated));
  xml.Element("generator", "activity-harvester 1.0");
  if (!feed.selfLink.empty()) {
    xml.Start("atom:link");
    xml.Attribute("href", feed.selfLink);
    xml.Attribute("rel", "self");
    xml.Attribute("type", "application/rss+xml");
    xml.End();
  }
  for (const FeedEntry& entry : feed.entries)
    WriteItem(xml, entry);
  xml.End();
  xml.End();
  return xml.Finish();
}

}  // namespace harvester
