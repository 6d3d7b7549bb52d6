/*
 * Builds an Atom document from a Feed, and picks the writer and the content type for a format.
 * WriteAtom writes the feed's own data first, then one entry element per FeedEntry, all through
 * one XmlWriter. Each Start needs its End, or what follows would nest inside the open element.
 */
#include "feeds/feed_writers.h"
#include "feeds/time_text.h"
#include "feeds/xml_writer.h"

namespace harvester {
namespace {

constexpr const char* kGenerator = "activity-harvester";

// Attributes belong to the start tag, so they come straight after Start.
void Link(XmlWriter& xml, std::string_view relation, std::string_view type, std::string_view href) {
  xml.Start("link");
  xml.Attribute("rel", relation);
  xml.Attribute("type", type);
  xml.Attribute("href", href);
  xml.End();
}

void WriteEntry(XmlWriter& xml, const FeedEntry& entry) {
  xml.Start("entry");
  xml.Element("title", entry.title);
  if (!entry.link.empty()) Link(xml, "alternate", "text/html", entry.link);
  // Feed readers tell entries apart by id, so it has to stay the same from one harvest to the
  // next.
  xml.Element("id", entry.id);
  xml.Element("updated", Rfc3339Time(entry.updated));
  xml.Element("summary", entry.summary);
  if (!entry.category.empty()) {
    xml.Start("category");
    xml.Attribute("term", entry.category);
    xml.End();
  }
  xml.End();
}

}  // namespace

std::string WriteAtom(const Feed& feed) {
  XmlWriter xml;
  xml.Start("feed");
  xml.Attribute("xmlns", "http://www.w3.org/2005/Atom");
  xml.Element("title", feed.title);
  xml.Element("subtitle", feed.description);
  xml.Element("id", feed.id);
  xml.Element("updated", Rfc3339Time(feed.updated));
  // Atom wants an author on the feed when its entries have none, as here; the feed's title fills
  // the place.
  xml.Start("author");
  xml.Element("name", feed.title);
  xml.End();
  xml.Start("generator");
  xml.Attribute("version", "1.0");
  xml.Text(kGenerator);
  xml.End();
  if (!feed.selfLink.empty()) Link(xml, "self", "application/atom+xml", feed.selfLink);
  if (!feed.siteLink.empty()) Link(xml, "alternate", "text/html", feed.siteLink);
  for (const FeedEntry& entry : feed.entries)
    WriteEntry(xml, entry);
  xml.End();
  return xml.Finish();
}

std::string WriteFeed(const Feed& feed, FeedFormat format) {
  return format == FeedFormat::Atom ? WriteAtom(feed) : WriteRss(feed);
}

// Has to choose as WriteFeed does: whatever is not Atom is RSS.
std::string_view FeedContentType(FeedFormat format) {
  return format == FeedFormat::Atom ? "application/atom+xml; charset=utf-8"
                                    : "application/rss+xml; charset=utf-8";
}

}  // namespace harvester
