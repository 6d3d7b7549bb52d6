/*
 * Paints a window's whole background from one child widget and turns presses on its title bar into
 * window moves. The constructor creates the buttons, watches the window through an event filter
 * and calls FollowWindow, which the filter calls again at each resize, so that frame and buttons
 * keep to the window's size. A press on the bar first offers the move to the platform; dragging_
 * and dragOffset_ carry it from press to release when the platform declines.
 */
#include "app/skin_frame.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWindow>

#include "app/controls.h"

namespace harvester {
namespace {

constexpr int kButtonWidth = 38;
constexpr int kButtonHeight = 30;

// Both buttons draw a glyph of their own, so that they need no image files.
class GlyphButton : public QToolButton {
 public:
  enum class Glyph { Minimise, Close };
  GlyphButton(QWidget* parent, Glyph glyph) : QToolButton(parent), glyph_(glyph) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // Has Qt repaint the button as the pointer enters or leaves, which paintEvent relies on
    // because it reads underMouse().
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hot = underMouse();
    const bool down = isDown();
    if (hot || down) {
      QColor fill = glyph_ == Glyph::Close ? QColor(0xe0, 0x43, 0x3b) : QColor(255, 255, 255, 46);
      // darker(115) divides the brightness by 1.15 and keeps the alpha, so the translucent white
      // drops from 255 to about 221.
      if (down) fill = fill.darker(115);
      painter.fillRect(rect(), fill);
    }
    painter.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    if (glyph_ == Glyph::Close) {
      painter.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
      painter.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    } else {
      // In a 38 by 30 button the centre is (19, 15); the extra 0.5 puts the line at y = 15.5, the
      // middle of a pixel row, which keeps it crisp.
      painter.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5));
    }
  }

 private:
  Glyph glyph_;
};

// A rounded square with a tick: the tool's mark.
void DrawBadge(QPainter& painter, const QRectF& badge) {
  // The pen, brush and render hint set below must not leak into the caller's later drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xff, 0x9a, 0x3c));
  // The mark is designed on a 20-unit grid and scales with the width. For the badge at (12, 11),
  // 20 wide, unit is 1 and the tick runs (17, 21.5), (21, 25.5), (27.5, 17).
  const qreal unit = badge.width() / 20.0;
  painter.drawRoundedRect(badge, 5 * unit, 5 * unit);
  painter.setPen(QPen(Qt::white, 2.2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  QPainterPath tick;
  const QPointF c = badge.center();
  tick.moveTo(badge.left() + 5 * unit, c.y() + 0.5 * unit);
  tick.lineTo(badge.left() + 9 * unit, c.y() + 4.5 * unit);
  tick.lineTo(badge.left() + 15.5 * unit, c.y() - 4 * unit);
  painter.drawPath(tick);
  painter.restore();
}

}  // namespace

SkinFrame::SkinFrame(QWidget* window, const QString& title, Buttons buttons)
    : QWidget(window), title_(title) {
  setObjectName(QStringLiteral("窗口EX1"));
  // Qt no longer clears the background first, so paintEvent has to cover every pixel; its body
  // fill does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  close_ = new GlyphButton(this, GlyphButton::Glyph::Close);
  close_->setObjectName(QStringLiteral("closeButton"));
  close_->setToolTip(QStringLiteral("关闭"));
  // A glyph button has no text a screen reader could announce.
  close_->setAccessibleName(QStringLiteral("关闭"));
  connect(close_, &QToolButton::clicked, window, &QWidget::close);
  if (buttons == Buttons::MinimiseAndClose) {
    minimise_ = new GlyphButton(this, GlyphButton::Glyph::Minimise);
    minimise_->setObjectName(QStringLiteral("minimiseButton"));
    minimise_->setToolTip(QStringLiteral("最小化"));
    minimise_->setAccessibleName(QStringLiteral("最小化"));
    connect(minimise_, &QToolButton::clicked, window, &QWidget::showMinimized);
  }
  // Resize events go to the window and not to this child, hence the filter.
  window->installEventFilter(this);
  FollowWindow();
  // Keeps the opaque frame beneath the window's other children, which it would otherwise cover.
  lower();
}

void SkinFrame::SetTitle(const QString& title) {
  title_ = title;
  update(0, 0, width(), kTitleBarHeight);
}

void SkinFrame::FollowWindow() {
  const QWidget* window = parentWidget();
  setGeometry(0, 0, window->width(), window->height());
  int right = width() - 1;
  // Leaves the border's pixels free at the top and right. In a window 400 wide, right is 399: the
  // close button spans x 361 to 398 and the minimise button 323 to 360.
  close_->setGeometry(right - kButtonWidth, 1, kButtonWidth, kButtonHeight);
  right -= kButtonWidth;
  if (minimise_ != nullptr)
    minimise_->setGeometry(right - kButtonWidth, 1, kButtonWidth, kButtonHeight);
}

bool SkinFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) FollowWindow();
  // The event is passed on, so the window still handles its own resize.
  return QWidget::eventFilter(watched, event);
}

void SkinFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect whole = rect();
  // Body.
  painter.fillRect(whole, QColor(0xf3, 0xf6, 0xfa));
  // Title bar: a deep blue band, lighter at the top.
  const QRect bar(0, 0, width(), kTitleBarHeight);
  QLinearGradient band(bar.topLeft(), bar.bottomLeft());
  band.setColorAt(0.0, QColor(0x2c, 0x6c, 0xb5));
  band.setColorAt(1.0, QColor(0x1d, 0x4f, 0x8d));
  painter.fillRect(bar, band);
  painter.fillRect(QRect(0, kTitleBarHeight - 1, width(), 1), QColor(0x16, 0x3f, 0x72));
  painter.fillRect(QRect(0, kTitleBarHeight, width(), 2), QColor(0xdb, 0xe5, 0xf1));

  DrawBadge(painter, QRectF(12, (kTitleBarHeight - 20) / 2.0, 20, 20));

  // Title text, plain, elided before the buttons.
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = DesignFont(13);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const int textLeft = 40;
  // With two buttons in a window 400 wide this is 84, so the text is 276 wide and ends at x = 315,
  // short of the minimise button at 323.
  const int buttonsWidth = (minimise_ != nullptr ? 2 : 1) * kButtonWidth + 8;
  const QRect textRect(textLeft, 0, width() - textLeft - buttonsWidth, kTitleBarHeight);
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   painter.fontMetrics().elidedText(title_, Qt::ElideRight, textRect.width()));

  // Border around the whole window.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QColor(0x16, 0x3f, 0x72));
  // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so it is
  // shrunk by one to keep them visible.
  painter.drawRect(whole.adjusted(0, 0, -1, -1));
}

void SkinFrame::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || event->position().y() >= kTitleBarHeight) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The window manager moves the window where it can; otherwise the frame follows the pointer.
  QWindow* handle = window()->windowHandle();
  // dragging_ stays false here, so mouseMoveEvent does not compete with the system's move.
  if (handle != nullptr && handle->startSystemMove()) return;
  dragging_ = true;
  // Measured in global coordinates, since local ones shift as the window moves. A press at (500,
  // 300) on a window at (420, 290) gives (80, 10); a pointer at (510, 305) then puts the window at
  // (430, 295).
  dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void SkinFrame::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) {
    window()->move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void SkinFrame::mouseReleaseEvent(QMouseEvent* event) {
  dragging_ = false;
  QWidget::mouseReleaseEvent(event);
}

}  // namespace harvester
