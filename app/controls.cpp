#include "app/controls.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

#include "text/codepage.h"

namespace harvester {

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

QString DisplayText(std::string_view gbk) {
  return ToQString(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QFont DesignFont(int pixelSize) {
  QFont font;
  font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK")});
  font.setPixelSize(pixelSize);
  return font;
}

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

void BlockLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QRectF box = contentsRect();
  // Each line sits centred in its pitch.
  const QFontMetricsF metrics(font());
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
    layout.draw(&painter, box.topLeft() - QPointF(0, box.top()));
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

// ---- ReportList

ReportList::ReportList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(0);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setMinimumSectionSize(0);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
    const int index = indexOfTopLevelItem(item);
    if (index >= 0) emit RowDoubleClicked(index + 1, column + 1);
  });
}

void ReportList::InsertColumn(int position, int width, const Text& title, int titleAlignment,
                              int cellAlignment) {
  const int count = columnCount();
  if (position < 1 || position > count + 1) return;
  const int at = position - 1;
  // Keep what the existing columns hold, shifted to make room.
  std::vector<QString> titles;
  std::vector<Qt::Alignment> titleAlignments;
  std::vector<int> widths;
  for (int c = 0; c < count; ++c) {
    titles.push_back(headerItem()->text(c));
    titleAlignments.push_back(Qt::Alignment(headerItem()->textAlignment(c)));
    widths.push_back(columnWidth(c));
  }
  titles.insert(titles.begin() + at, ToQString(title));
  titleAlignments.insert(titleAlignments.begin() + at, ColumnAlignment(titleAlignment));
  widths.insert(widths.begin() + at, ClampExtent(width));
  cellAlignments_.insert(cellAlignments_.begin() + at, ColumnAlignment(cellAlignment));

  setColumnCount(count + 1);
  for (int c = 0; c <= count; ++c) {
    headerItem()->setText(c, titles[static_cast<std::size_t>(c)]);
    headerItem()->setTextAlignment(c, titleAlignments[static_cast<std::size_t>(c)]);
    header()->resizeSection(c, widths[static_cast<std::size_t>(c)]);
    // A hidden column must stay hidden: its border cannot be dragged.
    header()->setSectionResizeMode(c, widths[static_cast<std::size_t>(c)] == 0
                                          ? QHeaderView::Fixed
                                          : QHeaderView::Interactive);
  }
}

int ReportList::InsertRow() {
  auto* item = new QTreeWidgetItem;
  for (int c = 0; c < static_cast<int>(cellAlignments_.size()); ++c) {
    item->setTextAlignment(c, cellAlignments_[static_cast<std::size_t>(c)]);
  }
  addTopLevelItem(item);
  return topLevelItemCount();
}

void ReportList::SetCellText(int row, int column, const QString& text) {
  if (column < 1 || column > columnCount() || row < 0 || row > topLevelItemCount()) return;
  QTreeWidgetItem* item = row == 0 ? headerItem() : topLevelItem(row - 1);
  item->setText(column - 1, text);
}

Text ReportList::CellText(int row, int column) const {
  if (column < 1 || column > columnCount() || row < 0 || row > topLevelItemCount()) return {};
  const QTreeWidgetItem* item = row == 0 ? headerItem() : topLevelItem(row - 1);
  return FromQString(item->text(column - 1));
}

void ReportList::RemoveAllRows() {
  clear();
  viewport()->update();
}

int ReportList::RowCount() const {
  return topLevelItemCount();
}

void ReportList::Redraw() {
  viewport()->update();
}

int ReportList::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = selectedItems();
  if (selected.isEmpty()) return 0;
  return indexOfTopLevelItem(selected.first()) + 1;
}

// ---- DropDown

DropDown::DropDown(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setMaxVisibleItems(10);
  connect(this, &QComboBox::activated, this, [this] { emit Picked(); });
}

void DropDown::AddEntry(const Text& text) {
  addItem(ToQString(text));
  // Adding to an empty list must not choose an entry: the prompt stays until the user picks.
  if (count() == 1) setCurrentIndex(-1);
}

int DropDown::CurrentEntry() const {
  return currentIndex() + 1;
}

void DropDown::SetRunFlag(bool running) {
  running_ = running;
  if (running) hidePopup();
  setEnabled(!running);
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

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  // The count of rows shows once a run has set a maximum.
  setTextVisible(false);
  setAlignment(Qt::AlignCenter);
  Show();
}

void ProgressBar::SetMaximum(int maximum) {
  setTextVisible(true);
  maximum_ = std::max(0, maximum);
  position_ = std::clamp(position_, 0, maximum_);
  Show();
}

void ProgressBar::SetPosition(int position) {
  position_ = std::clamp(position, 0, maximum_);
  Show();
}

void ProgressBar::Show() {
  // QProgressBar turns a 0..0 range into a busy animation; an empty list is not busy.
  setRange(0, std::max(1, maximum_));
  setValue(position_);
  setFormat(maximum_ == 0 ? QStringLiteral("0 / 0")
                          : QStringLiteral("%1 / %2").arg(position_).arg(maximum_));
}

}  // namespace harvester
