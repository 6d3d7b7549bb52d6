/*
 * Builds the table of eight built-in sources and derives a source's name, origin, listing address
 * and row links. The table is made on first use from the three site roots in the current settings
 * and then kept, so the settings must be in place before SourceCatalogue, SourceNames or SourceAt
 * is first called. SourceNames and SourceAt read that table, while ListingAddress and AbsoluteLink
 * work only on the source handed to them.
 */
#include "harvest/catalogue.h"

#include "support/settings.h"
#include "text/codepage.h"
#include "web/link_address.h"

namespace harvester {
namespace {

// Each pattern has one capture group, whose text becomes the row's cell. Row i joins the i-th
// match of all three, so within a section they must match equally often and in the same order.
struct SitePatterns {
  const char* title;
  const char* date;
  const char* link;
};

// All sources of one site share its three patterns.
constexpr SitePatterns kPatternsA = {
    "class=\"showlist\" title=\"(.*?)\">",
    "'>(.*?)</font></td>",
    "<a href='(.*?)' class=\"showlist",
};
constexpr SitePatterns kPatternsB = {
    "\" title=\"(.*?)\">",
    "Date\">(.*?)</em></span></li>",
    "<li><a href=\"(.*?)\" title=",
};
// The title and date patterns both take in the opening of the time span. That works because each
// pattern is searched over the section on its own.
constexpr SitePatterns kPatternsC = {
    "title=\"(.*?)\"> <span class=\"time\">",
    "<span class=\"time\">(.*?)</span>",
    "<li> <a href=\"(.*?)\" title=\"",
};

// The texts here are UTF-8 in the source; names and markers are turned into code page 936 once.
ActivitySource MakeSource(int position, const char* slug, const char* displayName,
                          const std::string& siteRoot, const char* listingPath,
                          const char* startMarker, const char* endMarker,
                          const SitePatterns& patterns, bool showEmptyNotice = true) {
  ActivitySource source;
  source.position = position;
  // Derived from the position, as in "builtin:3", so renumbering a source would also change who it
  // is in the history.
  source.identity = "builtin:" + std::to_string(position);
  source.slug = slug;
  source.displayName = Gbk(displayName);
  source.siteRoot = siteRoot;
  source.listingPath = listingPath;
  source.startMarker = Gbk(startMarker);
  source.endMarker = Gbk(endMarker);
  // The patterns are plain ASCII, which reads the same in code page 936, so they need no
  // conversion.
  source.titlePattern = patterns.title;
  source.datePattern = patterns.date;
  source.linkPattern = patterns.link;
  source.showEmptyNotice = showEmptyNotice;
  return source;
}

std::vector<ActivitySource> BuildCatalogue() {
  const Settings& settings = CurrentSettings();
  const std::string& rootA = settings.siteRootA;
  const std::string& rootB = settings.siteRootB;
  const std::string& rootC = settings.siteRootC;
  // The first two start markers end in a bare carriage return: the page's line feed after it
  // belongs to the section.
  constexpr const char* kMarkerNews = "周边资讯</a> </div> <div class=\"list-wrap\">";
  // Sources 6 and 7 start at the link to source 8's listing path; source 8 has its own marker,
  // without that link.
  constexpr const char* kMarkerBeforeCash = "</a><a href=\"/qita/rmb/\">现金活动";
  // Entries must stay in position order without gaps, because SourceAt takes position N from index
  // N - 1.
  return {
      MakeSource(1, "qqyewu-tuijian", "QQ业务乐园（推荐）", rootA, "/",
                 "<td valign=\"top\" class=\"showbody2\"><table width=\"100%\" border=\"0\" "
                 "cellpadding=\"2\" cellspacing=\"0\"><tr>\r",
                 "</tr></table></td>", kPatternsA),
      MakeSource(2, "qqzyw-tuijian", "QQ资源网（推荐）", rootB, "/qq/html/list1-1.htl",
                 "<ul class=\"artlist\">\r", "var strPageLinks=", kPatternsB),
      MakeSource(3, "iqshw-qb", "爱Q生活网（QB活动）", rootC, "/qqnews/qzqb/", kMarkerNews,
                 "page-nav", kPatternsC),
      MakeSource(4, "iqshw-qqnews", "爱Q生活网（QQ新闻）", rootC, "/qqnews/xw/", kMarkerNews,
                 "page-nav", kPatternsC),
      MakeSource(5, "iqshw-qqgame", "爱Q生活网（QQ游戏）", rootC, "/qqnews/qita/", kMarkerNews,
                 "page-nav", kPatternsC),
      MakeSource(6, "iqshw-weixin", "爱Q生活网（微信活动）", rootC, "/qita/weixin/",
                 kMarkerBeforeCash, "page-nav", kPatternsC),
      MakeSource(7, "iqshw-huafei", "爱Q生活网（话费流量）", rootC, "/qita/hfll/",
                 kMarkerBeforeCash, "page-nav", kPatternsC, /*showEmptyNotice=*/false),
      MakeSource(8, "iqshw-xianjin", "爱Q生活网（现金活动）", rootC, "/qita/rmb/",
                 "现金活动</a> </div> <div class=\"list-wrap\">", "page-nav", kPatternsC),
  };
}

}  // namespace

std::string ActivitySource::Name() const {
  return rule ? rule->name : GbkToUtf8(displayName);
}

SourceOrigin ActivitySource::Origin() const {
  if (!rule) return SourceOrigin::BuiltIn;
  return rule->replaces != 0 ? SourceOrigin::Replaced : SourceOrigin::File;
}

const std::vector<ActivitySource>& SourceCatalogue() {
  // A local static is initialised once even when several threads make the first call together.
  static const std::vector<ActivitySource> catalogue = BuildCatalogue();
  return catalogue;
}

const Text& SourceNames() {
  static const Text names = [] {
    Text joined;
    for (const ActivitySource& source : SourceCatalogue()) {
      if (source.position > 1) joined += "\r\n";
      joined += source.displayName;
    }
    return joined;
  }();
  return names;
}

std::optional<ActivitySource> SourceAt(int position) {
  // Positions 0 and 9 both give none, which keeps the index below within the table.
  if (position < 1 || position > kSourceCount) return std::nullopt;
  return SourceCatalogue()[position - 1];
}

Text ListingAddress(const ActivitySource& source) {
  return source.siteRoot + source.listingPath;
}

Text AbsoluteLink(const ActivitySource& source, std::string_view capturedLink) {
  Text link = source.siteRoot + Text(AsText(capturedLink));
  // After a root without a path, a text that starts with a path, query or fragment leaves the
  // host as it is: only other texts need reading as an address.
  const char first = capturedLink.empty() ? '/' : capturedLink.front();
  // An empty capture counts as "/" here, so it gives the site root itself.
  if (first == '/' || first == '?' || first == '#') return link;
  const std::string rootAuthority = HttpAuthority(source.siteRoot);
  // An empty root authority is refused first, since it would otherwise equal the empty authority
  // of an unreadable link.
  if (rootAuthority.empty() || HttpAuthority(link) != rootAuthority) return {};
  return link;
}

}  // namespace harvester
