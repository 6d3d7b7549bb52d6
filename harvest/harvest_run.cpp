#include "harvest/harvest_run.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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
#include "support/settings.h"
#include "text/codepage.h"
#include "text/converted_text.h"
#include "text/markers.h"
#include "web/fetch_page.h"
#include "web/link_address.h"

namespace harvester {
namespace {

// Keeps the selector's run flag set for as long as it lives, so that no way out of a run can
// leave the selector locked.
class RunFlagGuard {
 public:
  explicit RunFlagGuard(HarvestView& view) : view_(&view) { view_->SetRunFlag(true); }
  RunFlagGuard(const RunFlagGuard&) = delete;
  RunFlagGuard& operator=(const RunFlagGuard&) = delete;
  ~RunFlagGuard() { Clear(); }

  void Clear() {
    if (view_ != nullptr) std::exchange(view_, nullptr)->SetRunFlag(false);
  }

 private:
  HarvestView* view_;
};

bool Cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load();
}

std::string EmptyCause(std::string_view page, const std::string& error, const ListSection& section,
                       const HarvestDiagnosis& diagnosis) {
  if (!error.empty()) return "request failed: " + error;
  if (!section.text.empty()) return "the list section was found but no title matched";
  if (page.empty()) return "request failed: the page came back empty";
  std::string cause;
  if (!section.startAt) {
    cause = "the start marker of the list was not found";
  } else if (diagnosis.endMarkerBeforeStartAt) {
    // Worded without "start marker": the window tells the two markers apart by their names.
    cause =
        "the end marker of the list was not found after the list's start, only before it "
        "(at byte " +
        std::to_string(*diagnosis.endMarkerBeforeStartAt) + ")";
  } else {
    cause = "the end marker of the list was not found";
  }
  // A marker written in one encoding is never found in a page read in another.
  if (!diagnosis.declaredEncoding.empty()) {
    const std::string declared =
        diagnosis.declaredEncoding.substr(0, diagnosis.declaredEncoding.find(' '));
    return cause + " (the page declares " + diagnosis.declaredEncoding + " but was read as " +
           diagnosis.encoding + ": try encoding = \"" + declared + "\" or \"auto\")";
  }
  if (diagnosis.endMarkerBeforeStartAt) return cause;
  return cause + " (the site may have changed its layout)";
}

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

std::string SelectorCause(const SelectorRows& rows) {
  if (!rows.failed.empty()) {
    if (rows.limitHit) return "the " + rows.failed + " expression is too complex for this page";
    return "the " + rows.failed + " expression failed on this page: " + rows.error;
  }
  if (rows.items == 0) {
    return "the items expression selected no item (the site may have changed its layout)";
  }
  return std::to_string(rows.items) + " items were selected but no title matched";
}

// The run of a selector rule once the page's code page is known: the page is read into a tree,
// and each item the items expression selects is one row.
HarvestOutcome FillRowsFromSelector(const ActivitySource& source, const FetchedPage& page,
                                    int codePage, HarvestOutcome outcome, HarvestView& view,
                                    const std::atomic<bool>* cancel) {
  HarvestDiagnosis& diagnosis = outcome.diagnosis;
  diagnosis.selector = true;
  std::string_view body = AsText(page.body);
  if (codePage == kCodePageUtf8 && body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  diagnosis.pageBytes = body.size();
  if (!page.error.empty() || body.empty()) {
    outcome.emptyCause = page.error.empty() ? "request failed: the page came back empty"
                                            : "request failed: " + page.error;
    view.SetProgressMaximum(0);
    return outcome;
  }
  const XmlDocPtr tree = ParseHtmlTree(ToUtf8(body, codePage));
  const LinkResolver resolver(LinkBase(*source.rule, page));
  SelectorRows rows = EvaluateSelector(tree.get(), *source.rule->selector, resolver,
                                       std::numeric_limits<std::size_t>::max(), cancel);
  diagnosis.items = rows.items;
  diagnosis.itemsWithoutTitle = rows.withoutTitle;
  diagnosis.itemsWithoutLink = rows.withoutLink;
  diagnosis.titles = rows.rowCount;
  diagnosis.links = rows.rowCount - rows.withoutLink;
  diagnosis.dates = rows.withDate;
  if (!rows.failed.empty()) {
    diagnosis.failedExpression = rows.failed;
    if (rows.limitHit) diagnosis.limitHit = rows.failed;
    rows.rows.clear();
  }
  if (rows.rows.empty()) outcome.emptyCause = SelectorCause(rows);
  const int count = static_cast<int>(rows.rows.size());
  view.SetProgressMaximum(count);
  const bool utf8Cells = view.KeepsUtf8Cells();
  const auto cell = [&](int row, int column, std::string&& text) {
    if (utf8Cells) {
      view.MoveCellTextUtf8(row, column, std::move(text));
    } else {
      view.SetCellTextUtf8(row, column, text);
    }
  };
  for (int i = 1; i <= count && !Cancelled(cancel); ++i) {
    HarvestedRow& harvested = rows.rows[static_cast<std::size_t>(i - 1)];
    const int row = view.InsertRow();
    cell(row, 1, std::to_string(i));
    cell(row, 2, std::move(harvested.title));
    cell(row, 3, std::move(harvested.date));
    cell(row, 4, std::move(harvested.link));
    view.RedrawList();
    view.SetProgressPosition(i);
    view.ProcessPendingEvents();
    outcome.rows = i;
  }
  return outcome;
}

}  // namespace

FetchedPage FetchListingPage(std::string_view url, const std::atomic<bool>* cancel) {
  FetchedPage page;
  FetchOptions request;
  request.cancel = cancel;
  request.errorText = &page.error;
  request.finalUrl = &page.finalUrl;
  request.contentType = &page.contentType;
  Text headerBlock;
  request.rawHeaders = &headerBlock;
  page.body = FetchPageText(url, request);
  page.httpStatus = StatusOfHeaderBlock(headerBlock);
  return page;
}

Text EmptyResultTitle() {
  return Gbk("搜索失败：");
}

Text EmptyResultBody() {
  static const Text body = Gbk(
      "发现没有任何活动列表！Quenlor给您以下解决方案：\r\n\r\n1.重启电脑。或重启路由器。\r\n\r\n"
      "2.检查电脑是否能正常联网。\r\n\r\n3.网站服务器问题，过几个小时再试。\r\n\r\n"
      "其他问题联系QQ：");
  return body + CurrentSettings().supportQq;
}

void ShowEmptyResultNotice(HarvestView& view) {
  if (view.RowCount() == 0) view.ShowNotice(EmptyResultTitle(), EmptyResultBody());
}

HarvestOutcome FillRowsFromPage(const ActivitySource& source, FetchedPage page, HarvestView& view,
                                const std::atomic<bool>* cancel) {
  HarvestOutcome outcome;
  HarvestDiagnosis& diagnosis = outcome.diagnosis;
  diagnosis.httpStatus = page.httpStatus;
  diagnosis.finalAddress = page.finalUrl;
  const PageRule rule = RuleForPage(source, page.body, page.contentType, diagnosis);
  if (source.rule && source.rule->selector) {
    return FillRowsFromSelector(source, page, rule.codePage, std::move(outcome), view, cancel);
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
  std::string emptyCause = EmptyCause(body, page.error, section, diagnosis);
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
      SearchBudget::ForRun(cancel, static_cast<std::size_t>(kMaxRowsPerHarvest) + 1);
  const PatternMatches titles =
      Matches(source.titlePattern, sectionForSearch, matchCodePage, budget);
  const PatternMatches dates = Matches(source.datePattern, sectionForSearch, matchCodePage, budget);
  const PatternMatches links = Matches(source.linkPattern, sectionForSearch, matchCodePage, budget);
  if (Cancelled(cancel)) {
    view.SetProgressMaximum(0);
    return outcome;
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
  for (const auto& [pattern, name] :
       {std::pair{&titles, "title"}, std::pair{&dates, "date"}, std::pair{&links, "link"}}) {
    if (pattern->hitLimit && diagnosis.limitHit.empty()) diagnosis.limitHit = name;
  }
  if (!diagnosis.limitHit.empty()) {
    outcome.emptyCause = "the " + diagnosis.limitHit + " pattern is too complex for this page";
    view.SetProgressMaximum(0);
    return outcome;
  }
  diagnosis.rowsCapped = diagnosis.titles > kMaxRowsPerHarvest;
  const int count = std::min(diagnosis.titles, kMaxRowsPerHarvest);
  if (count == 0) outcome.emptyCause = std::move(emptyCause);

  const LinkResolver resolver(source.rule ? LinkBase(*source.rule, page) : std::string());
  // A view that keeps UTF-8 takes a built-in's cells in UTF-8 straight from the search, and
  // every cell's memory.
  const bool utf8Cells = view.KeepsUtf8Cells();
  const bool plainRoot = IsPlainAscii(source.siteRoot);  // then UTF-8 joins as code page 936
  const auto cell = [&](int row, int column, const PatternMatches& matches, int i) {
    if (source.rule) {
      std::string text = matches.regex.GroupText(i, 1);
      if (column == 4) {
        text = resolver.Resolve(AttributeValue(text));
      } else if (source.rule->clean) {
        text = CleanText(text);
      }
      if (utf8Cells) {
        view.MoveCellTextUtf8(row, column, std::move(text));
      } else {
        view.SetCellTextUtf8(row, column, text);
      }
    } else if (!utf8Cells) {
      const Text text = matches.regex.GroupText(i, 1);
      view.SetCellText(row, column, column == 4 ? AbsoluteLink(source, text) : text);
    } else if (column != 4 || plainRoot) {
      std::string text = matches.regex.GroupUtf8(i, 1);
      view.MoveCellTextUtf8(row, column,
                            column == 4 ? AbsoluteLink(source, text) : std::move(text));
    } else {
      view.MoveCellTextUtf8(row, column,
                            GbkToUtf8(AbsoluteLink(source, matches.regex.GroupText(i, 1))));
    }
  };
  view.SetProgressMaximum(count);
  for (int i = 1; i <= count && !Cancelled(cancel); ++i) {
    const int row = view.InsertRow();
    if (utf8Cells) {
      view.MoveCellTextUtf8(row, 1, std::to_string(i));
    } else {
      view.SetCellText(row, 1, std::to_string(i));
    }
    cell(row, 2, titles, i);
    cell(row, 3, dates, i);
    cell(row, 4, links, i);
    view.RedrawList();
    view.SetProgressPosition(i);
    view.ProcessPendingEvents();
    outcome.rows = i;
  }
  return outcome;
}

HarvestOutcome FillRowsFromPage(const ActivitySource& source, Text page,
                                const std::string& requestError, HarvestView& view,
                                const std::atomic<bool>* cancel) {
  FetchedPage fetched;
  fetched.body = std::move(page);
  fetched.error = requestError;
  return FillRowsFromPage(source, std::move(fetched), view, cancel);
}

HarvestOutcome HarvestRun(const ActivitySource& source, HarvestView& view,
                          const std::atomic<bool>* cancel) {
  view.RemoveAllRows();
  RunFlagGuard runFlag(view);
  view.SetProgressPosition(0);

  const std::string address = ListingAddress(source);
  FetchedPage page = FetchListingPage(address, cancel);
  if (Cancelled(cancel)) return {};

  HarvestOutcome outcome = FillRowsFromPage(source, std::move(page), view, cancel);
  outcome.diagnosis.address = address;
  runFlag.Clear();
  if (source.showEmptyNotice && !Cancelled(cancel)) ShowEmptyResultNotice(view);
  return outcome;
}

std::optional<std::thread> StartHarvest(int position, std::shared_ptr<HarvestView> view,
                                        const std::atomic<bool>* cancel,
                                        HarvestFinished onFinished) {
  std::optional<ActivitySource> source = SourceAt(position);
  if (!source) return std::nullopt;
  return StartHarvest(std::move(*source), std::move(view), cancel, std::move(onFinished));
}

std::optional<std::thread> StartHarvest(ActivitySource source, std::shared_ptr<HarvestView> view,
                                        const std::atomic<bool>* cancel,
                                        HarvestFinished onFinished) {
  if (!view) return std::nullopt;
  // Set before the thread exists, so that a second choice cannot slip in before the run starts.
  view->SetRunFlag(true);
  try {
    return std::thread(
        [source = std::move(source), view, cancel, onFinished = std::move(onFinished)] {
          const HarvestOutcome outcome = HarvestRun(source, *view, cancel);
          if (onFinished) onFinished(outcome);
        });
  } catch (const std::system_error&) {
    view->SetRunFlag(false);
    return std::nullopt;
  }
}

std::string RowCapText() {
  const std::string cap = std::to_string(kMaxRowsPerHarvest);
  return "rows: only the first " + cap + " titles were kept (at most " + cap + " rows a harvest)";
}

namespace {

std::string SelectorDiagnosisText(const HarvestDiagnosis& diagnosis) {
  std::string text = "items: " + std::to_string(diagnosis.items) + " selected, " +
                     std::to_string(diagnosis.itemsWithoutTitle) + " without a title (left out), " +
                     std::to_string(diagnosis.itemsWithoutLink) + " without a link\n";
  text += "rows: " + std::to_string(diagnosis.titles) + " titles, " +
          std::to_string(diagnosis.dates) + " dates, " + std::to_string(diagnosis.links) +
          " links\n";
  if (!diagnosis.limitHit.empty()) {
    text += "limit: the " + diagnosis.limitHit + " expression hit the evaluation limit\n";
  } else if (!diagnosis.failedExpression.empty()) {
    text += "failed: the " + diagnosis.failedExpression + " expression\n";
  }
  return text;
}

}  // namespace

std::string DiagnosisText(const HarvestDiagnosis& diagnosis) {
  std::string text;
  if (!diagnosis.address.empty()) {
    text += "address: " + diagnosis.address + "\n";
    if (!diagnosis.finalAddress.empty() && diagnosis.finalAddress != diagnosis.address)
      text += "final address: " + diagnosis.finalAddress + " (after redirects)\n";
    text += "HTTP status: " +
            (diagnosis.httpStatus > 0 ? std::to_string(diagnosis.httpStatus)
                                      : std::string("none read")) +
            "\n";
  }
  if (!diagnosis.encoding.empty()) text += "encoding: " + diagnosis.encoding + "\n";
  if (!diagnosis.declaredEncoding.empty())
    text += "declared encoding: " + diagnosis.declaredEncoding + "\n";
  text += "page: " + std::to_string(diagnosis.pageBytes) + " bytes\n";
  if (diagnosis.selector) return text + SelectorDiagnosisText(diagnosis);
  const auto marker = [](const char* name, const std::optional<std::size_t>& at) {
    return std::string(name) +
           " marker: " + (at ? "found at byte " + std::to_string(*at) : std::string("NOT FOUND")) +
           "\n";
  };
  text += marker("start", diagnosis.startMarkerAt);
  if (diagnosis.endMarkerBeforeStartAt) {
    text += "end marker: NOT FOUND after the start marker (found only before it, at byte " +
            std::to_string(*diagnosis.endMarkerBeforeStartAt) + ")\n";
  } else if (diagnosis.startMarkerAt) {
    text += marker("end", diagnosis.endMarkerAt);
  }
  text += "section: " + std::to_string(diagnosis.sectionBytes) + " bytes\n";
  text += "matches: " + std::to_string(diagnosis.titles) + " titles, " +
          std::to_string(diagnosis.dates) + " dates, " + std::to_string(diagnosis.links) + " links";
  // Rows pair the n-th title with the n-th date: one missing date moves every later one up.
  std::string uneven;
  const auto pairing = [&](const char* cells, int count, int offFrom) {
    if (count == diagnosis.titles) return;
    if (!uneven.empty()) uneven += "; ";
    if (count == 0) {
      uneven += std::string("no ") + cells + " matched: every row's is empty";
      return;
    }
    uneven += std::string(cells) + " pair with titles by position: from title " +
              std::to_string(offFrom > 0 ? offFrom : 1) + " on, " + cells +
              " may belong to other rows";
  };
  pairing("dates", diagnosis.dates, diagnosis.datesOffFrom);
  pairing("links", diagnosis.links, diagnosis.linksOffFrom);
  if (!uneven.empty()) text += " (UNEVEN: " + uneven + ")";
  text += "\n";
  if (!diagnosis.limitHit.empty()) {
    text += "limit: the " + diagnosis.limitHit + " pattern hit a matching limit\n";
  }
  if (diagnosis.rowsCapped) text += RowCapText() + "\n";
  return text;
}

}  // namespace harvester
