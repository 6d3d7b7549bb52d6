#include "harvest/harvest_request.h"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "text/codepage.h"
#include "text/large_buffer.h"

namespace harvester {
namespace {

// A view that keeps the rows as UTF-8 and remembers whether the notice was shown.
class RowCollector : public HarvestView {
 public:
  explicit RowCollector(std::function<void()> onPageArrived)
      : onPageArrived_(std::move(onPageArrived)) {}

  void RemoveAllRows() override { rows_.clear(); }
  void SetRunFlag(bool) override {}
  void SetProgressMaximum(int maximum) override {
    if (onPageArrived_) std::exchange(onPageArrived_, nullptr)();
    // The run appends this many rows next: room for them at once rather than by doubling.
    if (maximum > 0) {
      rows_.reserve(rows_.size() + static_cast<std::size_t>(maximum));
      PreferHugePages(rows_.data() + rows_.size(),
                      (rows_.capacity() - rows_.size()) * sizeof(HarvestedRow));
    }
  }
  void SetProgressPosition(int) override {}
  int InsertRow() override {
    rows_.emplace_back();
    return static_cast<int>(rows_.size());
  }
  void SetCellText(int row, int column, const Text& text) override {
    MoveCellTextUtf8(row, column, GbkToUtf8(text));
  }
  void SetCellTextUtf8(int row, int column, const std::string& utf8) override {
    MoveCellTextUtf8(row, column, std::string(utf8));
  }
  bool KeepsUtf8Cells() const override { return true; }
  void MoveCellTextUtf8(int row, int column, std::string&& utf8) override {
    if (row < 1 || row > static_cast<int>(rows_.size())) return;
    HarvestedRow& target = rows_[static_cast<std::size_t>(row - 1)];
    switch (column) {
      case 1:
        target.number = std::atoi(utf8.c_str());
        break;
      case 2:
        target.title = std::move(utf8);
        break;
      case 3:
        target.date = std::move(utf8);
        break;
      case 4:
        target.link = std::move(utf8);
        break;
      default:
        break;
    }
  }
  void RedrawList() override {}
  int RowCount() override { return static_cast<int>(rows_.size()); }
  void ShowNotice(const Text&, const Text&) override { noticeShown_ = true; }

  std::vector<HarvestedRow> TakeRows() { return std::move(rows_); }
  bool NoticeShown() const { return noticeShown_; }

 private:
  std::function<void()> onPageArrived_;
  std::vector<HarvestedRow> rows_;
  bool noticeShown_ = false;
};

}  // namespace

HarvestResult RunHarvest(const HarvestRequest& request) {
  std::atomic<bool> cancel{false};
  const std::stop_callback onStop(request.stop, [&cancel] { cancel = true; });
  RowCollector collector(request.onPageArrived);
  HarvestOutcome outcome;
  if (request.savedPage) {
    FetchedPage page;
    page.body = *request.savedPage;
    page.contentType = request.savedPageContentType;
    if (request.source.rule) {
      page.finalUrl = !request.source.rule->linkBase.empty() ? request.source.rule->linkBase
                      : !request.savedPageUrl.empty()        ? request.savedPageUrl
                                                             : request.source.rule->url;
    }
    outcome = FillRowsFromPage(request.source, std::move(page), collector, &cancel);
    if (request.source.showEmptyNotice && !cancel) ShowEmptyResultNotice(collector);
  } else {
    outcome = HarvestRun(request.source, collector, &cancel);
  }
  HarvestResult result;
  result.stopped = cancel;
  result.rows = collector.TakeRows();
  result.emptyCause = std::move(outcome.emptyCause);
  result.diagnosis = std::move(outcome.diagnosis);
  result.showNotice = collector.NoticeShown();
  return result;
}

}  // namespace harvester
