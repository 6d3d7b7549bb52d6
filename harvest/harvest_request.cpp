#include "harvest/harvest_request.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harvest/clean_text.h"
#include "harvest/html_document.h"
#include "harvest/html_tree.h"
#include "harvest/list_section.h"
#include "harvest/page_encoding.h"
#include "harvest/row_pairing.h"
#include "harvest/selector_run.h"
#include "support/regex_object.h"
#include "text/codepage.h"
#include "text/converted_text.h"
#include "text/large_buffer.h"
#include "text/markers.h"
#include "web/fetch_page.h"
#include "web/link_address.h"

namespace harvester {
namespace {

// The encoding a file source's page declares, when it is not the one the page was read in.
std::string DeclaredEncoding(const ActivitySource& source, std::string_view page,
                             std::string_view contentType, int codePage) {
  if (!source.rule) return {};
  const DetectedEncoding declared = DetectEncoding(page, contentType);
  if (declared.how == "default" || static_cast<int>(declared.encoding) == codePage) return {};
  return std::string(EncodingName(declared.encoding)) + " (" + declared.how + ")";
}

// "HTTP/1.1 404 Not Found ..." gives 404; 0 when the block starts with no status line.
int StatusOfHeaderBlock(std::string_view block) {
  if (!block.starts_with("HTTP/")) return 0;
  const std::size_t space = block.find(' ');
  if (space == std::string_view::npos || block.size() < space + 4) return 0;
  int status = 0;
  for (const char digit : block.substr(space + 1, 3)) {
    if (digit < '0' || digit > '9') return 0;
    status = status * 10 + (digit - '0');
  }
  return status;
}

// The matches of one pattern in the section; the three searches share one conversion of it.
struct PatternMatches {
  RegexObject regex;
  bool hitLimit = false;
};

PatternMatches Matches(std::string_view pattern,
                       const std::shared_ptr<const ConvertedText>& section, int codePage,
                       const SearchBudget& budget) {
  PatternMatches result{RegexObject(codePage)};
  result.regex.SetBudget(budget);
  result.regex.SearchConverted(pattern, section);
  result.hitLimit = result.regex.Failure() == RegexFailure::Limit;
  return result;
}

// Whether text is ASCII without a zero byte: then it reads the same in every code page, and
// text joined after it converts on its own.
bool IsPlainAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0 && byte < 0x80;
  });
}

// Keeps only [begin, begin + length) of text, in its own memory.
void CutInPlace(Text& text, std::size_t begin, std::size_t length) {
  text.erase(0, begin);
  text.resize(length);
}

// The markers of a source in the code page its page is read in.
struct PageRule {
  int codePage = kCodePageGbk;
  Text startMarker;
  Text endMarker;
};

PageRule RuleForPage(const ActivitySource& source, std::string_view page,
                     std::string_view contentType, HarvestDiagnosis& diagnosis) {
  PageRule rule{kCodePageGbk, source.startMarker, source.endMarker};
  if (!source.rule) {
    diagnosis.encoding = "gbk (built-in)";
    return rule;
  }
  PageEncoding encoding = source.rule->encoding;
  if (encoding == PageEncoding::Auto) {
    const DetectedEncoding detected = DetectEncoding(page, contentType);
    encoding = detected.encoding;
    diagnosis.encoding = std::string(EncodingName(encoding)) + " (" + detected.how + ")";
  } else {
    diagnosis.encoding = std::string(EncodingName(encoding)) + " (the rule's)";
  }
  rule.codePage = static_cast<int>(encoding);
  // A file source's markers are prepared in code page 936 when its encoding is found per page.
  if (source.rule->encoding == PageEncoding::Auto && encoding != PageEncoding::Gbk) {
    rule.startMarker = FromUtf8(source.rule->startMarker, rule.codePage);
    rule.endMarker = FromUtf8(source.rule->endMarker, rule.codePage);
  }
  return rule;
}

// Where a file source's relative links point from.
std::string LinkBase(const FileRule& rule, const FetchedPage& page) {
  return !rule.linkBase.empty() ? rule.linkBase : !page.finalUrl.empty() ? page.finalUrl : rule.url;
}

// The rows of one run: room for all of them at once, handed to the receiver as they are read.
class RowSink {
 public:
  RowSink(HarvestResult& result, RowReceiver* receiver, std::stop_token stop)
      : result_(result), receiver_(receiver), stop_(std::move(stop)) {}

  void Start(int expected) {
    if (expected > 0) {
      auto& rows = result_.rows;
      rows.reserve(static_cast<std::size_t>(expected));
      PreferHugePages(rows.data(), rows.capacity() * sizeof(HarvestedRow));
    }
    if (receiver_ != nullptr) receiver_->Started(expected);
  }
  // False once the run is stopped: no more rows.
  bool Add(HarvestedRow&& row) {
    if (stop_.stop_requested()) return false;
    if (receiver_ != nullptr) receiver_->Row(row);
    result_.rows.push_back(std::move(row));
    return true;
  }

 private:
  HarvestResult& result_;
  RowReceiver* receiver_;
  std::stop_token stop_;
};

// Sets the cause when the page did not arrive or arrived empty.
bool RequestFailedOrEmpty(HarvestResult& result, const std::string& error, bool emptyBody) {
  if (!error.empty()) {
    result.cause = EmptyCause::RequestFailed;
    result.detail = error;
    return true;
  }
  if (emptyBody) {
    result.cause = EmptyCause::EmptyPage;
    return true;
  }
  return false;
}

// The run of a selector rule once the page's code page is known: the page is read into a tree,
// and each item the items expression selects is one row (at most kMaxRowsPerHarvest).
void FillRowsFromSelector(const ActivitySource& source, const FetchedPage& page, int codePage,
                          HarvestResult& result, RowSink& sink, const std::stop_token& stop) {
  HarvestDiagnosis& diagnosis = result.diagnosis;
  diagnosis.selector = true;
  std::string_view body = AsText(page.body);
  if (codePage == kCodePageUtf8 && body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  diagnosis.pageBytes = body.size();
  if (RequestFailedOrEmpty(result, page.error, body.empty())) {
    sink.Start(0);
    return;
  }
  const XmlDocPtr tree = ParseHtmlTree(ToUtf8(body, codePage));
  const LinkResolver resolver(LinkBase(*source.rule, page));
  SelectorRows rows = EvaluateSelector(tree.get(), *source.rule->selector, resolver,
                                       static_cast<std::size_t>(kMaxRowsPerHarvest), stop);
  diagnosis.items = rows.items;
  diagnosis.itemsWithoutTitle = rows.withoutTitle;
  diagnosis.itemsWithoutLink = rows.withoutLink;
  diagnosis.titles = rows.rowCount;
  diagnosis.links = rows.rowCount - rows.withoutLink;
  diagnosis.dates = rows.withDate;
  diagnosis.rowsCapped = rows.rowCount > kMaxRowsPerHarvest;
  if (rows.failed) {
    diagnosis.failedExpression = rows.failed;
    if (rows.limitHit) diagnosis.limitHit = rows.failed;
    result.cause = rows.limitHit ? EmptyCause::TooComplex : EmptyCause::ExpressionFailed;
    result.part = *rows.failed;
    result.detail = rows.error;
    rows.rows.clear();
  } else if (rows.rows.empty()) {
    result.cause = rows.items == 0 ? EmptyCause::StartMarkerMissing : EmptyCause::NothingMatched;
  }
  sink.Start(static_cast<int>(rows.rows.size()));
  for (HarvestedRow& row : rows.rows) {
    if (!sink.Add(std::move(row))) break;
  }
}

// Why a pattern rule's page gave no list section.
EmptyCause SectionCause(const ListSection& section) {
  if (!section.startAt) return EmptyCause::StartMarkerMissing;
  if (!section.endAt) return EmptyCause::EndMarkerMissing;
  return EmptyCause::NothingMatched;
}

// The part of a run after the download: cut the list section out of the page, match titles,
// dates and links, and hand over one row per title (at most kMaxRowsPerHarvest). A pattern that
// hits a matching limit, or the three searches together running past kRegexRunTime, ends the
// run with no row and says which pattern.
void FillRowsFromPage(const ActivitySource& source, FetchedPage page, HarvestResult& result,
                      RowSink& sink, const std::stop_token& stop) {
  HarvestDiagnosis& diagnosis = result.diagnosis;
  diagnosis.httpStatus = page.httpStatus;
  diagnosis.finalAddress = page.finalUrl;
  const PageRule rule = RuleForPage(source, page.body, page.contentType, diagnosis);
  if (source.rule && source.rule->selector) {
    FillRowsFromSelector(source, page, rule.codePage, result, sink, stop);
    return;
  }
  std::string_view body = AsText(page.body);
  if (rule.codePage == kCodePageUtf8 && body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  diagnosis.pageBytes = body.size();
  const ListSection section = CutListSection(body, rule.startMarker, rule.endMarker, rule.codePage);
  diagnosis.startMarkerAt = section.startAt;
  diagnosis.endMarkerAt = section.endAt;
  diagnosis.sectionBytes = section.text.size();
  if (section.startAt && !section.endAt) {
    diagnosis.endMarkerBeforeStartAt =
        CutListSection(body.substr(0, *section.startAt), rule.endMarker, {}, rule.codePage).startAt;
  }
  if (!body.empty() && !section.endAt) {
    diagnosis.declaredEncoding =
        DeclaredEncoding(source, page.body, page.contentType, rule.codePage);
  }
  const bool emptyBody = body.empty();
  // Only the section is searched: the page's memory keeps it, and the rest goes.
  const std::size_t sectionAt =
      section.text.empty() ? 0 : static_cast<std::size_t>(section.text.data() - page.body.data());
  Text sectionText = std::move(page.body);
  CutInPlace(sectionText, sectionAt, section.text.size());
  if (sectionText.empty()) Text().swap(sectionText);
  // A file source's section is matched as UTF-8 with its UTF-8 patterns (the regex sees the
  // same characters as in the page's code page), so its captures need no conversion per row.
  // A UTF-8 page is read as it is: its conversion replaces invalid bytes as ToUtf8 would.
  const int matchCodePage = source.rule ? kCodePageUtf8 : kCodePageGbk;
  if (source.rule && rule.codePage != kCodePageUtf8) {
    sectionText = ToUtf8(sectionText, rule.codePage);
  }
  auto sectionForSearch =
      std::make_shared<const ConvertedText>(std::move(sectionText), matchCodePage);

  // One budget for the three searches; a match beyond the row cap tells that the cap was hit.
  const SearchBudget budget =
      SearchBudget::ForRun(stop, static_cast<std::size_t>(kMaxRowsPerHarvest) + 1);
  const PatternMatches titles =
      Matches(source.titlePattern, sectionForSearch, matchCodePage, budget);
  const PatternMatches dates = Matches(source.datePattern, sectionForSearch, matchCodePage, budget);
  const PatternMatches links = Matches(source.linkPattern, sectionForSearch, matchCodePage, budget);
  if (stop.stop_requested()) {
    sink.Start(0);
    return;
  }
  diagnosis.titles = titles.regex.MatchCount();
  diagnosis.dates = dates.regex.MatchCount();
  diagnosis.links = links.regex.MatchCount();
  if (diagnosis.dates != diagnosis.titles || diagnosis.links != diagnosis.titles) {
    const std::string_view searched = AsText(sectionForSearch->Original());
    const std::vector<std::size_t> titleAt = MatchPositions(titles.regex, searched);
    if (diagnosis.dates != diagnosis.titles)
      diagnosis.datesOffFrom = FirstMispairedRow(titleAt, MatchPositions(dates.regex, searched));
    if (diagnosis.links != diagnosis.titles)
      diagnosis.linksOffFrom = FirstMispairedRow(titleAt, MatchPositions(links.regex, searched));
  }
  sectionForSearch.reset();  // the searches keep it while the rows are read from it
  for (const auto& [pattern, part] :
       {std::pair{&titles, RulePart::Title}, std::pair{&dates, RulePart::Date},
        std::pair{&links, RulePart::Link}}) {
    if (pattern->hitLimit && !diagnosis.limitHit) diagnosis.limitHit = part;
  }
  if (diagnosis.limitHit) {
    result.cause = EmptyCause::TooComplex;
    result.part = *diagnosis.limitHit;
    sink.Start(0);
    return;
  }
  diagnosis.rowsCapped = diagnosis.titles > kMaxRowsPerHarvest;
  const int count = std::min(diagnosis.titles, kMaxRowsPerHarvest);
  if (count == 0 && !RequestFailedOrEmpty(result, page.error, emptyBody)) {
    result.cause = SectionCause(section);
  }

  const LinkResolver resolver(source.rule ? LinkBase(*source.rule, page) : std::string());
  const bool plainRoot = IsPlainAscii(source.siteRoot);  // then UTF-8 joins as code page 936
  const auto cell = [&](const PatternMatches& matches, int i, bool link) {
    if (source.rule) {
      std::string text = matches.regex.GroupText(i, 1);
      if (link) return resolver.Resolve(AttributeValue(text));
      return source.rule->clean ? CleanText(text) : text;
    }
    if (!link) return matches.regex.GroupUtf8(i, 1);
    if (plainRoot) return AbsoluteLink(source, matches.regex.GroupUtf8(i, 1));
    return GbkToUtf8(AbsoluteLink(source, matches.regex.GroupText(i, 1)));
  };
  sink.Start(count);
  for (int i = 1; i <= count; ++i) {
    if (!sink.Add({i, cell(titles, i, false), cell(dates, i, false), cell(links, i, true)})) break;
  }
}

}  // namespace

FetchedPage FetchListingPage(std::string_view url, std::stop_token stop) {
  FetchedPage page;
  FetchOptions request;
  request.stop = std::move(stop);
  request.errorText = &page.error;
  request.finalUrl = &page.finalUrl;
  request.contentType = &page.contentType;
  Text headerBlock;
  request.rawHeaders = &headerBlock;
  page.body = FetchPageText(url, request);
  page.httpStatus = StatusOfHeaderBlock(headerBlock);
  return page;
}

HarvestResult RunHarvest(const HarvestRequest& request) {
  const ActivitySource& source = request.source;
  HarvestResult result;
  FetchedPage page;
  std::string address;
  if (request.savedPage) {
    page.body = *request.savedPage;
    page.contentType = request.savedPageContentType;
    if (source.rule) {
      page.finalUrl = !source.rule->linkBase.empty()  ? source.rule->linkBase
                      : !request.savedPageUrl.empty() ? request.savedPageUrl
                                                      : source.rule->url;
    }
  } else {
    address = ListingAddress(source);
    page = FetchListingPage(address, request.stop);
  }
  if (request.stop.stop_requested()) {
    result.stopped = true;
    return result;
  }
  RowSink sink(result, request.receiver, request.stop);
  FillRowsFromPage(source, std::move(page), result, sink, request.stop);
  result.diagnosis.address = std::move(address);
  result.stopped = request.stop.stop_requested();
  if (result.stopped) {
    result.cause = EmptyCause::None;
  } else if (result.rows.empty()) {
    result.showNotice = source.showEmptyNotice;
  }
  return result;
}

}  // namespace harvester
