/*
 * Turns the cause an empty run ended with into one Chinese sentence and shows it in a frame laid
 * over the list's rows. ShowCause drives it: cause None hides the frame, while any other cause has
 * its sentence built by EmptyReasonText, then the frame is placed, shown and raised. Download
 * failures go through RequestFailedText, which adds no prefix and so can also stand alone. The
 * buttons only emit signals; the opening itself is left to whoever connects to them.
 */
#include "app/empty_reason.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace harvester {
namespace {

// "404" for a failure that is an HTTP status ("HTTP 404"); empty for any other.
QString HttpStatus(const std::string& detail) {
  // With a start of 0, rfind can match only at the very beginning, so "HTTP " further inside an
  // error text does not count.
  constexpr std::string_view kHttp = "HTTP ";
  if (detail.rfind(kHttp, 0) != 0) return {};
  // At most three characters are read: "HTTP 5040" gives "504", while "HTTP 50" comes out too
  // short and is turned down below.
  const std::string status = detail.substr(kHttp.size(), 3);
  if (status.size() != 3 || status.find_first_not_of("0123456789") != std::string::npos) return {};
  return QString::fromStdString(status);
}

QString MarkerText(bool start) {
  return QStringLiteral(
             "页面里找不到活动列表的%1标记，网站可能改了版面。"
             "可以在源文件里修改这个源的规则。")
      .arg(start ? QStringLiteral("开头") : QStringLiteral("结尾"));
}

}  // namespace

QString RequestFailedText(const std::string& detail, bool listedSource) {
  if (const QString status = HttpStatus(detail); !status.isEmpty()) {
    // The site answered: the network works, the address or the site does not.
    QString advice = QStringLiteral("网站拒绝了这个请求。");
    // "503" takes the come-back-later advice and "404" or "410" the missing-page advice; a status
    // such as "403" keeps the refusal set above.
    if (status.startsWith(QLatin1Char('5'))) {
      advice = QStringLiteral("网站出了故障，请稍后再试。");
    } else if (status == QLatin1String("404") || status == QLatin1String("410")) {
      advice =
          listedSource
              ? QStringLiteral("这个页面已不存在，网址可能改了。可以在源文件里修改这个源的地址。")
              : QStringLiteral("这个页面不存在，请检查网址。");
    }
    return QStringLiteral("网站回答了 HTTP %1：%2").arg(status, advice);
  }
  return QStringLiteral("网页没有下载成功（%1）。请检查网络，或稍后再试。")
      .arg(QString::fromStdString(detail));
}

QString EmptyReasonText(const HarvestResult& result) {
  const QString prefix = QStringLiteral("没有找到活动：");
  switch (result.cause) {
    case EmptyCause::None:
      return {};
    case EmptyCause::RequestFailed:
      return prefix + RequestFailedText(result.detail);
    case EmptyCause::EmptyPage:
      return prefix + QStringLiteral("网站返回了空白页面。");
    case EmptyCause::StartMarkerMissing:
      // A selector rule has no markers: its items expression found nothing.
      if (result.diagnosis.selector) {
        return prefix + QStringLiteral(
                            "规则的 items 表达式在页面里一项也没有选中，网站可能改了版面。"
                            "可以在源文件里修改这个源的规则。");
      }
      return prefix + MarkerText(true);
    case EmptyCause::EndMarkerMissing:
      return prefix + MarkerText(false);
    case EmptyCause::NothingMatched:
      return prefix + QStringLiteral(
                          "找到了活动列表，但标题规则一条也没有匹配。"
                          "可以在源文件里修改这个源的规则。");
    case EmptyCause::TooComplex:
      return prefix + QStringLiteral("规则对这个页面太复杂，匹配已停止（%1）。")
                          .arg(QString::fromStdString(CauseText(result)));
    case EmptyCause::ExpressionFailed:
      // Both places are filled by one arg call. With chained calls, a "%1" inside the quoted
      // detail would be taken for a place to fill.
      return prefix + QStringLiteral(
                          "规则的 %1 表达式在这个页面上出错（%2）。"
                          "可以在源文件里修改这个源的规则。")
                          .arg(QString::fromUtf8(RulePartName(result.part)),
                               QString::fromStdString(result.detail));
    case EmptyCause::NotRun:
      return prefix + QString::fromStdString(CauseText(result));
  }
  // Reached only by a value outside the cases above. Leaving out a default lets compilers warn
  // when a new cause is not handled.
  return {};
}

EmptyReason::EmptyReason(QWidget* list)
    : QFrame(list),
      text_(new QLabel(this)),
      folder_(new QPushButton(QStringLiteral("打开源文件夹"), this)),
      file_(new QPushButton(QStringLiteral("编辑源文件"), this)) {
  setObjectName(QStringLiteral("emptyReason"));
  setAccessibleName(QStringLiteral("没有找到活动的原因"));
  text_->setObjectName(QStringLiteral("emptyReasonText"));
  // The cause may quote a server's words: plain text only.
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  folder_->setObjectName(QStringLiteral("openSourcesFolder"));
  folder_->setAccessibleName(QStringLiteral("打开源文件所在的文件夹"));
  file_->setObjectName(QStringLiteral("editSourcesFile"));
  file_->setAccessibleName(QStringLiteral("编辑源文件"));
  for (QPushButton* button : {folder_, file_})
    button->setCursor(Qt::PointingHandCursor);
  // Each click is passed on signal to signal, so the frame needs no slot of its own.
  connect(folder_, &QPushButton::clicked, this, &EmptyReason::OpenFolder);
  connect(file_, &QPushButton::clicked, this, &EmptyReason::EditFile);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(folder_);
  buttons->addWidget(file_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 8, 10, 8);
  layout->addWidget(text_);
  layout->addLayout(buttons);
  hide();
}

void EmptyReason::ShowCause(const HarvestResult& result) {
  if (result.cause == EmptyCause::None) {
    hide();
    return;
  }
  text_->setText(EmptyReasonText(result));
  // Placing comes after the text is set, because adjustSize works from the current contents.
  Place();
  show();
  raise();
}

// Across the top of the rows area, under the column headings.
void EmptyReason::Place() {
  const auto* list = qobject_cast<QAbstractScrollArea*>(parentWidget());
  // The viewport leaves out the headers, and its geometry is in the list's coordinates, the same
  // ones move() uses for this child frame.
  const QRect rows = list != nullptr ? list->viewport()->geometry() : parentWidget()->rect();
  const int width = rows.width() - 16;
  // With the width fixed, adjustSize can change only the height. A viewport 600 wide gives a frame
  // of 584, with 8 pixels free on either side.
  setFixedWidth(width);
  adjustSize();
  move(rows.left() + 8, rows.top() + 12);
}

}  // namespace harvester
