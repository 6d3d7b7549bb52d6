/*
 * Wraps each list, progress and notice operation in a task for the gate, which runs it on the
 * window thread while the caller waits. One caller's operations thus take effect in the order it
 * makes them. window_ is dereferenced only inside those tasks, and tasks with nothing to report
 * return 0 because the gate expects an int.
 */
#include "app/window_view.h"

#include <QCoreApplication>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/notice_window.h"
#include "app/window_gate.h"

namespace harvester {

WindowView::WindowView(MainWindow* window, std::shared_ptr<WindowGate> gate)
    : window_(window), gate_(std::move(gate)) {}

// Each task copies what it uses: a caller let go at closing does not wait for it.

void WindowView::RemoveAllRows() {
  gate_->Run([w = window_] {
    w->List()->RemoveAllRows();
    return 0;
  });
}

void WindowView::SetRunFlag(bool running) {
  gate_->Run([w = window_, running] {
    w->Selector()->SetRunFlag(running);
    return 0;
  });
}

void WindowView::SetProgressMaximum(int maximum) {
  gate_->Run([w = window_, maximum] {
    w->Progress()->SetMaximum(maximum);
    return 0;
  });
}

void WindowView::SetProgressPosition(int position) {
  gate_->Run([w = window_, position] {
    w->Progress()->SetPosition(position);
    return 0;
  });
}

int WindowView::InsertRow() {
  // Once the gate is closed this gives Run's fallback, 0, which looks the same as a first row at
  // index 0.
  return gate_->Run([w = window_] { return w->List()->InsertRow(); });
}

void WindowView::SetCellText(int row, int column, const std::string& utf8) {
  // Converted on the caller's thread, so that the window thread only stores it.
  gate_->Run([w = window_, row, column, shown = QString::fromStdString(utf8)] {
    w->List()->SetCellText(row, column, shown);
    return 0;
  });
}

void WindowView::RedrawList() {
  gate_->Run([w = window_] {
    w->List()->Redraw();
    return 0;
  });
}

int WindowView::RowCount() {
  return gate_->Run([w = window_] { return w->List()->RowCount(); });
}

void WindowView::ShowNotice(const Text& title, const Text& body) {
  gate_->Run([w = window_, title, body] {
    // Notice() can be null, in which case the notice is dropped.
    if (NoticeWindow* notice = w->Notice()) notice->ShowNotice(title, body);
    return 0;
  });
}

void WindowView::ProcessPendingEvents() {
  // Events are left alone once closing has begun, even on the window thread.
  if (gate_->OnWindowThread() && !gate_->Closing()) QCoreApplication::processEvents();
}

}  // namespace harvester
