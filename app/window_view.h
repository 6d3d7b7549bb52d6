#pragma once
// The control binding: a HarvestView whose every call takes effect on the window thread before it
// returns, and returns at once once the window is closing.

#include <memory>

#include "harvest/harvest_view.h"

namespace harvester {

class MainWindow;
class WindowGate;

class WindowView : public HarvestView {
 public:
  // window must close gate before it is destroyed.
  WindowView(MainWindow* window, std::shared_ptr<WindowGate> gate);

  void RemoveAllRows() override;
  void SetRunFlag(bool running) override;
  void SetProgressMaximum(int maximum) override;
  void SetProgressPosition(int position) override;
  int InsertRow() override;
  void SetCellText(int row, int column, const std::string& utf8) override;
  void RedrawList() override;
  int RowCount() override;
  void ShowNotice(const Text& title, const Text& body) override;
  // On the window thread: runs its pending events. Elsewhere nothing is needed: the window
  // thread's own loop handles them between hand-overs.
  void ProcessPendingEvents() override;

 private:
  MainWindow* window_;
  std::shared_ptr<WindowGate> gate_;
};

}  // namespace harvester
