#include "harvest/harvest_run.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "support/regex_object.h"
#include "support/settings.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "web/fetch_page.h"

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

std::string EmptyCause(const ActivitySource& source, const Text& page, const std::string& error,
                       const Text& section) {
  if (!error.empty()) return "request failed: " + error;
  if (!section.empty()) return "the list section was found but no title matched";
  if (page.empty()) return "request failed: the page came back empty";
  if (SearchText(page, source.startMarker, 1, true) == kNotFound) {
    return "the start marker of the list was not found (the site may have changed its layout)";
  }
  return "the end marker of the list was not found (the site may have changed its layout)";
}

// Capture group 1 of the first limit matches of pattern in section (of every match without a
// limit). The object goes once its texts are read: it holds the section twice over (as given and
// in UTF-16), so keeping all three alive would hold a large page many times at once.
std::vector<Text> FirstGroups(std::string_view pattern, std::string_view section,
                              std::optional<std::size_t> limit = {}) {
  RegexObject regex;
  regex.Search(pattern, section);
  std::size_t count = static_cast<std::size_t>(regex.MatchCount());
  if (limit) count = std::min(count, *limit);
  std::vector<Text> groups;
  groups.reserve(count);
  for (std::size_t i = 1; i <= count; ++i)
    groups.push_back(regex.GroupText(static_cast<int>(i), 1));
  return groups;
}

// Text i (1-based) of groups; empty past the end, like the group of a match that is not there.
Text NthGroup(const std::vector<Text>& groups, std::size_t i) {
  return i <= groups.size() ? groups[i - 1] : Text();
}

}  // namespace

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

HarvestOutcome FillRowsFromPage(const ActivitySource& source, Text page,
                                const std::string& requestError, HarvestView& view,
                                const std::atomic<bool>* cancel) {
  HarvestOutcome outcome;
  const Text section = TextBetween(page, source.startMarker, source.endMarker);
  // Only the section is searched: the page goes once it has told why it might hold nothing.
  std::string emptyCause = EmptyCause(source, page, requestError, section);
  Text().swap(page);
  const std::vector<Text> titles = FirstGroups(source.titlePattern, section);
  if (titles.empty()) outcome.emptyCause = std::move(emptyCause);
  const std::vector<Text> dates = FirstGroups(source.datePattern, section, titles.size());
  const std::vector<Text> links = FirstGroups(source.linkPattern, section, titles.size());

  const int count = static_cast<int>(titles.size());
  view.SetProgressMaximum(count);
  for (int i = 1; i <= count && !Cancelled(cancel); ++i) {
    const int row = view.InsertRow();
    view.SetCellText(row, 1, std::to_string(i));
    const auto n = static_cast<std::size_t>(i);
    view.SetCellText(row, 2, NthGroup(titles, n));
    view.SetCellText(row, 3, NthGroup(dates, n));
    view.SetCellText(row, 4, AbsoluteLink(source, NthGroup(links, n)));
    view.RedrawList();
    view.SetProgressPosition(i);
    view.ProcessPendingEvents();
    outcome.rows = i;
  }
  return outcome;
}

HarvestOutcome HarvestRun(const ActivitySource& source, HarvestView& view,
                          const std::atomic<bool>* cancel) {
  view.RemoveAllRows();
  RunFlagGuard runFlag(view);
  view.SetProgressPosition(0);

  std::string error;
  FetchOptions request;
  request.cancel = cancel;
  request.errorText = &error;
  Text page = FetchPageText(ListingAddress(source), request);
  if (Cancelled(cancel)) return {};

  const HarvestOutcome outcome = FillRowsFromPage(source, std::move(page), error, view, cancel);
  runFlag.Clear();
  if (source.showEmptyNotice && !Cancelled(cancel)) ShowEmptyResultNotice(view);
  return outcome;
}

std::optional<std::thread> StartHarvest(int position, std::shared_ptr<HarvestView> view,
                                        const std::atomic<bool>* cancel,
                                        HarvestFinished onFinished) {
  std::optional<ActivitySource> source = SourceAt(position);
  if (!source || !view) return std::nullopt;
  // Set before the thread exists, so that a second choice cannot slip in before the run starts.
  view->SetRunFlag(true);
  try {
    return std::thread(
        [source = std::move(*source), view, cancel, onFinished = std::move(onFinished)] {
          const HarvestOutcome outcome = HarvestRun(source, *view, cancel);
          if (onFinished) onFinished(outcome);
        });
  } catch (const std::system_error&) {
    view->SetRunFlag(false);
    return std::nullopt;
  }
}

}  // namespace harvester
