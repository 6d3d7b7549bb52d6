#include "harvest/harvest_run.h"

#include <string>
#include <system_error>
#include <utility>

#include "support/settings.h"
#include "text/codepage.h"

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

// The window's controls follow the rows: the progress bar's maximum once the page is searched,
// then per row the list's new row, its four cells, a redraw and the progress position.
class ViewReceiver : public RowReceiver {
 public:
  explicit ViewReceiver(HarvestView& view) : view_(view) {}

  void Started(int expected) override { view_.SetProgressMaximum(expected); }
  void Row(const HarvestedRow& row) override {
    const int at = view_.InsertRow();
    view_.SetCellText(at, 1, std::to_string(row.number));
    view_.SetCellText(at, 2, row.title);
    view_.SetCellText(at, 3, row.date);
    view_.SetCellText(at, 4, row.link);
    view_.RedrawList();
    view_.SetProgressPosition(row.number);
    view_.ProcessPendingEvents();
  }

 private:
  HarvestView& view_;
};

}  // namespace

Text EmptyResultTitle() {
  return Gbk("搜索失败：");
}

Text EmptyResultBody() {
  // Made per call: a run the program does not wait for may still read it at the program's end.
  const Text body = Gbk(
      "发现没有任何活动列表！Quenlor给您以下解决方案：\r\n\r\n1.重启电脑。或重启路由器。\r\n\r\n"
      "2.检查电脑是否能正常联网。\r\n\r\n3.网站服务器问题，过几个小时再试。\r\n\r\n"
      "其他问题联系QQ：");
  return body + CurrentSettings().supportQq;
}

void ShowEmptyResultNotice(HarvestView& view) {
  if (view.RowCount() == 0) view.ShowNotice(EmptyResultTitle(), EmptyResultBody());
}

HarvestResult HarvestRun(HarvestRequest request, HarvestView& view) {
  view.RemoveAllRows();
  RunFlagGuard runFlag(view);
  view.SetProgressPosition(0);
  ViewReceiver receiver(view);
  request.receiver = &receiver;
  HarvestResult result = RunHarvest(request);
  runFlag.Clear();
  if (result.showNotice) ShowEmptyResultNotice(view);
  return result;
}

std::optional<std::thread> StartHarvest(HarvestRequest request, std::shared_ptr<HarvestView> view,
                                        HarvestFinished onFinished) {
  if (!view) return std::nullopt;
  // Set before the thread exists, so that a second choice cannot slip in before the run starts.
  view->SetRunFlag(true);
  try {
    return std::thread([request = std::move(request), view, onFinished = std::move(onFinished)] {
      HarvestResult result = HarvestRun(request, *view);
      if (onFinished) onFinished(std::move(result));
    });
  } catch (const std::system_error&) {
    view->SetRunFlag(false);
    return std::nullopt;
  }
}

}  // namespace harvester
