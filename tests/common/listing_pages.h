#pragma once
// Listing pages in code page 936, built to the markers and patterns of each source, for the
// harvest, command-line and benchmark fixtures. Items are given in UTF-8.

#include <string>
#include <vector>

#include "harvest/catalogue.h"
#include "text/codepage.h"

namespace harvester::testing {

struct ListingItem {
  std::string title;  // UTF-8
  std::string date;
  std::string link;
};

// One item as the source's site writes it, ending in CR LF.
inline std::string ListingItemHtml(int position, const ListingItem& item) {
  const Text title = Gbk(item.title);
  const Text date = Gbk(item.date);
  const Text link = Gbk(item.link);
  if (position == 1) {
    return "<tr><td><a href='" + link + "' class=\"showlist\" title=\"" + title + "\">" + title +
           "</a></td><td><font color='#666666'>" + date + "</font></td></tr>\r\n";
  }
  if (position == 2) {
    return "<li><a href=\"" + link + "\" title=\"" + title + "\">" + title +
           "</a><span><em class=\"Date\">" + date + "</em></span></li>\r\n";
  }
  return "<li> <a href=\"" + link + "\" title=\"" + title + "\"> <span class=\"time\">" + date +
         "</span>" + title + "</a></li>\r\n";
}

// A whole page: some markup, the start marker, the items, the end marker, some more markup.
inline std::string ListingPage(const ActivitySource& source, const std::vector<ListingItem>& items,
                               const std::string& extraSectionHtml = {}) {
  std::string page = "<html><head><title>" + Gbk("活动") + "</title></head><body>\r\n";
  page += source.startMarker + "\n";
  for (const auto& item : items)
    page += ListingItemHtml(source.position, item);
  page += extraSectionHtml;
  page += source.endMarker + "\r\n</body></html>\r\n";
  return page;
}

inline std::vector<ListingItem> NumberedItems(int count) {
  std::vector<ListingItem> items;
  for (int i = 1; i <= count; ++i) {
    items.push_back({"免费领取QQ币活动" + std::to_string(i), "12-" + std::to_string(10 + i % 20),
                     "/html/" + std::to_string(i) + ".html"});
  }
  return items;
}

}  // namespace harvester::testing
