/*
 * Supplies the widgets and text helpers that windows are built from. GBK text is converted to Qt's
 * strings at the edge, and row, column and entry numbers passed in or reported start at 1, though
 * the hover row is Qt's own 0-based number. ReportList and ProgressBar announce row and value
 * changes to a PaintPacer first, so a burst of them ends in few repaints. The list tracks the
 * hover row and its delegate paints it. ProgressBar's setters store their numbers and leave the
 * display to Show.
 */
#include "app/controls.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>
#include <utility>

#include "text/codepage.h"

namespace harvester {

// -5 becomes 0 and a value above kMaxExtent becomes kMaxExtent, so the two functions below never
// hand Qt a negative size.
int ClampExtent(int value) {
  return std::clamp(value, 0, kMaxExtent);
}

void PlaceControl(QWidget* control, int x, int y, int width, int height) {
  control->setGeometry(x, y, ClampExtent(width), ClampExtent(height));
}

void SetControlHeight(QWidget* control, int height) {
  control->resize(control->width(), ClampExtent(height));
}

QString ToQString(std::string_view gbk) {
  const WideText wide = GbkToWide(gbk);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

Text FromQString(const QString& text) {
  return WideToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                       static_cast<std::size_t>(text.size())));
}

// BlockLabel breaks paragraphs at the line feed alone, so the carriage return of a pair has to go;
// one standing by itself stays.
QString DisplayText(std::string_view gbk) {
  return ToQString(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QFont DesignFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK")});
  font.setPixelSize(pixelSize);
  return font;
}

// The format is set before the text, so markup in it is shown as written instead of being
// rendered.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

BlockLabel::BlockLabel(QWidget* parent, const char* name, const QString& text, int linePitch)
    : QLabel(parent), linePitch_(linePitch) {
  setObjectName(QString::fromUtf8(name));
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setText(text);
}

// Draws the text itself, because QLabel has no setting for a fixed line pitch. Each paragraph gets
// its own layout, but top runs on through all of them, so an empty paragraph still takes one
// pitch.
void BlockLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QRectF box = contentsRect();
  // Each line sits centred in its pitch.
  const QFontMetricsF metrics(font());
  // With a font height of 16 and a pitch of 20 this is -2, so the line starts 2 pixels below top;
  // a font taller than the pitch is raised by half the excess.
  const qreal lift = (metrics.height() - linePitch_) / 2.0;
  qreal top = box.top();
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  for (const QString& paragraph : text().split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, font());
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(box.width());
      line.setPosition(QPointF(0, top - lift));
      top += linePitch_;
    }
    layout.endLayout();
    // top already includes the top of the box, so the origin adds only the left edge; adding the
    // top too would count it twice.
    layout.draw(&painter, box.topLeft() - QPointF(0, box.top()));
  }
}

bool IsCloseKey(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return true;
    default:
      return false;
  }
}

Qt::Alignment ColumnAlignment(int alignment) {
  switch (alignment) {
    case 1:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// ---- PaintPacer

PaintPacer::PaintPacer(QWidget* target, int intervalMs)
    : QObject(target), target_(target), intervalMs_(intervalMs) {
  resume_.setSingleShot(true);
  connect(&resume_, &QTimer::timeout, this, [this] { target_->setUpdatesEnabled(true); });
  target_->installEventFilter(this);
}

// Call before a change to the target. With a 25 ms interval and a picture 10 ms old, updates go
// off for 15 ms and the changes in that time share one repaint.
void PaintPacer::Changing() {
  if (resume_.isActive()) return;  // a picture is already due
  if (!sincePaint_.isValid() || sincePaint_.elapsed() >= intervalMs_) return;  // paint as usual
  // Too soon after the last picture: updates wait, and re-enabling them repaints the whole.
  target_->setUpdatesEnabled(false);
  resume_.start(static_cast<int>(intervalMs_ - sincePaint_.elapsed()));
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_ && event->type() == QEvent::Paint) sincePaint_.start();
  return QObject::eventFilter(watched, event);
}

// ---- ReportList

// Paints the row under the pointer in a light tint, across all its cells.
class RowHoverDelegate : public QStyledItemDelegate {
 public:
  explicit RowHoverDelegate(ReportList* list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The tint goes under the cell: the base class paints the text over it. A selected row keeps
    // the selection colour instead.
    if (index.row() == list_->HoverRow() && !(option.state & QStyle::State_Selected)) {
      painter->fillRect(option.rect, QColor(0xdf, 0xec, 0xfc));
    }
    QStyledItemDelegate::paint(painter, option, index);
  }

 protected:
  // A row with a colour of its own (a new activity) keeps it when selected.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Selected text is drawn with HighlightedText, so the cell's own colour is copied there; a
    // cell without one gives an invalid value here and keeps the usual colour.
    const QVariant colour = index.data(Qt::ForegroundRole);
    if (colour.canConvert<QBrush>())
      option->palette.setBrush(QPalette::HighlightedText, colour.value<QBrush>());
  }

 private:
  const ReportList* list_;
};

// About 40 pictures a second.
constexpr int kPaintIntervalMs = 25;

ReportList::ReportList(QWidget* parent)
    : QTableWidget(parent), pacer_(new PaintPacer(viewport(), kPaintIntervalMs)) {
  setColumnCount(0);
  setRowCount(0);
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(24);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setMinimumSectionSize(0);
  setItemDelegate(new RowHoverDelegate(this));
  // Without tracking, move events come only while a button is held, and the hover row would not
  // follow the pointer.
  viewport()->setMouseTracking(true);
  connect(this, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { emit RowDoubleClicked(row + 1, column + 1); });
}

// Takes positions 1 to count + 1, the last of which appends; others are ignored. Columns belong in
// place before the first row: rows already there get no item in a new column, and SetCellText then
// has nothing to write to.
void ReportList::InsertColumn(int position, int width, const Text& title, int titleAlignment,
                              int cellAlignment) {
  const int count = columnCount();
  if (position < 1 || position > count + 1) return;
  const int at = position - 1;
  insertColumn(at);
  auto* heading = new QTableWidgetItem(ToQString(title));
  heading->setTextAlignment(ColumnAlignment(titleAlignment));
  setHorizontalHeaderItem(at, heading);
  cellAlignments_.insert(cellAlignments_.begin() + at, ColumnAlignment(cellAlignment));
  const int kept = ClampExtent(width);
  horizontalHeader()->resizeSection(at, kept);
  // A hidden column must stay hidden: its border cannot be dragged.
  horizontalHeader()->setSectionResizeMode(
      at, kept == 0 ? QHeaderView::Fixed : QHeaderView::Interactive);
}

// Appends a row of empty cells and returns its number, counted from 1. The items must exist, since
// SetCellText does not create them.
int ReportList::InsertRow() {
  pacer_->Changing();
  const int row = rowCount();
  insertRow(row);
  for (int c = 0; c < static_cast<int>(cellAlignments_.size()); ++c) {
    auto* cell = new QTableWidgetItem;
    cell->setTextAlignment(cellAlignments_[static_cast<std::size_t>(c)]);
    setItem(row, c, cell);
  }
  return row + 1;
}

// Row 0 is the column's heading, which is not paced because it lies outside the viewport that the
// pacer holds back. Numbers out of range are ignored.
void ReportList::SetCellText(int row, int column, const QString& text) {
  if (column < 1 || column > columnCount() || row < 0 || row > rowCount()) return;
  QTableWidgetItem* cell = row == 0 ? horizontalHeaderItem(column - 1) : item(row - 1, column - 1);
  if (row > 0) pacer_->Changing();
  if (cell != nullptr) cell->setText(text);
}

Text ReportList::CellText(int row, int column) const {
  if (column < 1 || column > columnCount() || row < 0 || row > rowCount()) return {};
  const QTableWidgetItem* cell =
      row == 0 ? horizontalHeaderItem(column - 1) : item(row - 1, column - 1);
  return cell != nullptr ? FromQString(cell->text()) : Text();
}

void ReportList::RemoveAllRows() {
  pacer_->Changing();
  clearSelection();
  setRowCount(0);
  viewport()->update();
}

int ReportList::RowCount() const {
  return rowCount();
}

void ReportList::Redraw() {
  pacer_->Changing();
  viewport()->update();
}

int ReportList::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

void ReportList::SetBottomReserve(int pixels) {
  bottomReserve_ = pixels;
  updateGeometries();
}

// QTableView sets the margins anew from its headers and leaves nothing at the bottom, so the
// reserve is put back after it; the test avoids a needless second layout.
void ReportList::updateGeometries() {
  QTableWidget::updateGeometries();
  const QMargins margins = viewportMargins();
  if (margins.bottom() != bottomReserve_) {
    setViewportMargins(margins.left(), margins.top(), margins.right(), bottomReserve_);
  }
}

void ReportList::mouseMoveEvent(QMouseEvent* event) {
  SetHoverRow(rowAt(static_cast<int>(event->position().y())));
  QTableWidget::mouseMoveEvent(event);
}

bool ReportList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave) SetHoverRow(-1);
  return QTableWidget::viewportEvent(event);
}

// Repaints just the row left and the row entered. hoverRow_ counts from 0 and RowRect from 1, so
// hover row 2 asks for rectangle 3; -1 stands for no row.
void ReportList::SetHoverRow(int row) {
  if (row == hoverRow_) return;
  const int old = std::exchange(hoverRow_, row);
  for (int r : {old, row}) {
    if (r >= 0) viewport()->update(RowRect(r + 1).adjusted(0, 0, viewport()->width(), 0));
  }
}

QRect ReportList::RowRect(int row) const {
  return visualRect(model()->index(row - 1, 0))
      .united(visualRect(model()->index(row - 1, std::max(0, columnCount() - 2))));
}

// ---- DropDown

DropDown::DropDown(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setMaxVisibleItems(10);
  // activated comes from the user's choice alone, so setting the index in code emits no Picked.
  connect(this, &QComboBox::activated, this, [this] { emit Picked(); });
}

void DropDown::AddEntry(const QString& text) {
  addItem(text);
  // Adding to an empty list must not choose an entry: the prompt stays until the user picks.
  if (count() == 1) setCurrentIndex(-1);
}

int DropDown::CurrentEntry() const {
  return currentIndex() + 1;
}

// An open popup is closed before the box is disabled. RunFlagChanged comes last and only on a
// change, so its receivers see the new state and a repeated call stays silent.
void DropDown::SetRunFlag(bool running) {
  const bool changed = running != running_;
  running_ = running;
  if (running) hidePopup();
  setEnabled(!running);
  if (changed) emit RunFlagChanged(running);
}

void DropDown::keyPressEvent(QKeyEvent* event) {
  // These keys would otherwise change the entry at once, each press counting as a pick; opening
  // the list lets the user look before choosing.
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      showPopup();
      return;
    default:
      QComboBox::keyPressEvent(event);
  }
}

// The style draws the box; the arrow is ours, so that it matches the skin in every state.
void DropDown::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = isEnabled() ? QColor(0x2f, 0x6f, 0xb8) : QColor(0xa8, 0xb4, 0xc2);
  painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPointF centre(width() - 12.5, height() / 2.0 + 0.5);
  QPainterPath chevron;
  chevron.moveTo(centre + QPointF(-4, -2));
  chevron.lineTo(centre + QPointF(0, 2));
  chevron.lineTo(centre + QPointF(4, -2));
  painter.drawPath(chevron);
}

// ---- ProgressBar

ProgressBar::ProgressBar(QWidget* parent)
    : QProgressBar(parent), pacer_(new PaintPacer(this, kPaintIntervalMs)) {
  // The count of rows shows once a run has set a maximum.
  setTextVisible(false);
  setAlignment(Qt::AlignCenter);
  Show();
}

void ProgressBar::SetMaximum(int maximum) {
  setTextVisible(true);
  maximum_ = std::max(0, maximum);
  // A maximum lowered from 10 to 4 pulls a position of 7 down to 4.
  position_ = std::clamp(position_, 0, maximum_);
  Show();
}

void ProgressBar::SetPosition(int position) {
  position_ = std::clamp(position, 0, maximum_);
  Show();
}

void ProgressBar::Show() {
  pacer_->Changing();
  // QProgressBar turns a 0..0 range into a busy animation; an empty list is not busy.
  setRange(0, std::max(1, maximum_));
  setValue(position_);
  // After SetFilteredCount(3, 20) the bar reads "3 / 20" whatever the position; a negative shown
  // count brings back position and maximum.
  if (filteredShown_ >= 0) {
    setTextVisible(true);
    setFormat(QStringLiteral("%1 / %2").arg(filteredShown_).arg(filteredTotal_));
    return;
  }
  setFormat(maximum_ == 0 ? QStringLiteral("0 / 0")
                          : QStringLiteral("%1 / %2").arg(position_).arg(maximum_));
}

void ProgressBar::SetFilteredCount(int shown, int total) {
  filteredShown_ = shown;
  filteredTotal_ = total;
  Show();
}

}  // namespace harvester
