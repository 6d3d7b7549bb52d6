#pragma once
// The skin frame (窗口EX): a control that covers its whole frameless window and draws the
// window's background, border and title bar with the title text, a close button and optionally a
// minimise button. Dragging the title bar moves the window.

#include <QPoint>
#include <QString>
#include <QWidget>

class QToolButton;

namespace harvester {

class SkinFrame : public QWidget {
  Q_OBJECT

 public:
  enum class Buttons { CloseOnly, MinimiseAndClose };
  static constexpr int kTitleBarHeight = 42;

  SkinFrame(QWidget* window, const QString& title, Buttons buttons);

  QString Title() const { return title_; }
  void SetTitle(const QString& title);

  QToolButton* CloseButton() const { return close_; }
  QToolButton* MinimiseButton() const { return minimise_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void FollowWindow();

  QString title_;
  QToolButton* minimise_ = nullptr;
  QToolButton* close_ = nullptr;
  bool dragging_ = false;
  QPoint dragOffset_;
};

}  // namespace harvester
