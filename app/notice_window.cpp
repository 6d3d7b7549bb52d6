#include "app/notice_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "app/app_icon.h"
#include "app/controls.h"
#include "app/skin_frame.h"
#include "text/codepage.h"

namespace harvester {
namespace {

// Written only on the window thread: every caller reaches the window through the control binding.
Text noticeTitle;
Text noticeBody;

const QString kDesignTitle = QStringLiteral("信息框");

}  // namespace

int CountOccurrences(std::string_view text, std::string_view sub,
                     const std::function<void()>& processEvents) {
  int p = SearchText(text, sub, 1, true);
  if (p == kNotFound) return 0;
  int count = 1;
  for (;;) {
    int q = SearchText(text, sub, p + 1, true);
    // From p + 1 the walk may start on the trail byte of the character at p; p + 2 does not.
    if (q == kNotFound) q = SearchText(text, sub, p + 2, true);
    if (processEvents) processEvents();
    if (q == kNotFound) return count;
    ++count;
    p = q;
  }
}

const Text& NoticeTitle() {
  return noticeTitle;
}

const Text& NoticeBody() {
  return noticeBody;
}

void FreeNoticeTexts() {
  Text().swap(noticeTitle);
  Text().swap(noticeBody);
}

NoticeWindow::NoticeWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("noticeWindow"));
  setFixedWidth(kNoticeWidth);
  resize(kNoticeWidth, kNoticeBaseHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - kNoticeWidth) / 2,
         area.y() + (area.height() - kNoticeBaseHeight) / 2);
  }

  frame_ = new SkinFrame(this, kDesignTitle, SkinFrame::Buttons::CloseOnly);
  setWindowIcon(AppIcon());
  setWindowTitle(kDesignTitle);

  label_ = MakeLabel(this, "标签EX1", QString());
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setWordWrap(true);
  PlaceControl(label_, 24, 64, 320, 48);

  button_ = new QPushButton(QStringLiteral("确 定"), this);
  button_->setObjectName(QStringLiteral("按钮EX1"));
  button_->setAccessibleName(QStringLiteral("确定"));  // the caption's spacing is only for the eye
  button_->setCursor(Qt::PointingHandCursor);
  PlaceControl(button_, 280, 96, 64, 32);
  connect(button_, &QPushButton::clicked, this, &QWidget::hide);  // OnNoticeButtonClicked

  LayoutNotice();
  // The size-changed handler runs for the first size too, which LayoutNotice keeps.
  OnNoticeResized();
}

void NoticeWindow::ShowNotice(const Text& title, const Text& body) {
  noticeTitle = Text(AsText(title));
  noticeBody = Text(AsText(body));
  LayoutNotice();
  show();
  raise();
  activateWindow();
  button_->setFocus(Qt::OtherFocusReason);
}

void NoticeWindow::LayoutNotice() {
  SetHeight(kNoticeBaseHeight);
  const QString title = noticeTitle.empty() ? kDesignTitle : ToQString(noticeTitle);
  frame_->SetTitle(title);
  setWindowTitle(title);
  label_->setText(DisplayText(noticeBody));
  FitNoticeHeight();
}

void NoticeWindow::FitNoticeHeight() {
  // A copy: the events processed while counting may run another notice.
  const Text body = noticeBody;
  const int length = static_cast<int>(body.size());
  const int lengthSteps = static_cast<int>(length / static_cast<double>(kNoticeBytesPerStep) + 5);
  for (int i = 1; i <= lengthSteps; ++i) {
    if (length - kNoticeBytesPerStep * i >= -0.0000001)
      SetHeight(kNoticeBaseHeight + kNoticeStep * i);
  }
  const int lines = CountOccurrences(body, "\r\n", [] { QGuiApplication::processEvents(); });
  for (int j = 1; j <= lines; ++j)
    SetHeight(kNoticeBaseHeight + kNoticeStep * j);
}

void NoticeWindow::OnNoticeResized() {
  button_->move(button_->x(), height() - kNoticeButtonFromBottom);
  SetControlHeight(label_, 99999);
  if (!isVisible()) return;
  if (isMinimized() || isMaximized()) showNormal();
  if (const QScreen* where = screen()) {
    const QRect area = where->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void NoticeWindow::SetHeight(int height) {
  if (height == this->height()) return;
  resize(kNoticeWidth, height);
  OnNoticeResized();
}

// OnNoticeCloseRequested: the window stays loaded for the next notice.
void NoticeWindow::closeEvent(QCloseEvent* event) {
  hide();
  event->ignore();
}

// Enter and Esc close it as its button does; they come here from the focused button.
void NoticeWindow::keyPressEvent(QKeyEvent* event) {
  if (IsCloseKey(*event)) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

void NoticeWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  OnNoticeResized();
}

}  // namespace harvester
