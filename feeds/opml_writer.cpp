/*
 * Writes the subscription list as a head with the title and a flat body of outlines, one per feed
 * in the given order; an empty list still gives a complete document.
 */
#include "feeds/opml_writer.h"

#include "feeds/xml_writer.h"

namespace harvester {

std::string WriteOpml(std::string_view title, const std::vector<OpmlFeed>& feeds) {
  XmlWriter xml;
  xml.Start("opml");
  xml.Attribute("version", "2.0");
  xml.Start("head");
  xml.Element("title", title);
  xml.End();
  xml.Start("body");
  for (const OpmlFeed& feed : feeds) {
    xml.Start("outline");
    xml.Attribute("type", "rss");
    xml.Attribute("text", feed.title);
    xml.Attribute("title", feed.title);
    xml.Attribute("xmlUrl", feed.xmlUrl);
    // Left out when empty, so that no reader gets a blank page address.
    if (!feed.htmlUrl.empty()) xml.Attribute("htmlUrl", feed.htmlUrl);
    xml.End();
  }
  xml.End();
  xml.End();
  return xml.Finish();
}

}  // namespace harvester
