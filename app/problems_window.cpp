/*
 * Sorts the problems of the sources files and shows them as one block of plain text in a frameless
 * window. SortedProblems is a separate step that the caller runs first; ShowProblems lists what it
 * gets in the order given. It sets the text before FitToText measures it, and shows the window
 * only after that, so the window appears at its final size and place. Closing by key, button or
 * close event just hides the window, and the next ShowProblems replaces the text.
 */
#include "app/problems_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <tuple>

#include "app/app_icon.h"
#include "app/controls.h"
#include "app/skin_frame.h"

namespace harvester {
namespace {

const QString kTitle = QStringLiteral("源文件有误：");
constexpr int kMargin = 24;
constexpr int kTextTop = SkinFrame::kTitleBarHeight + 14;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 32;
constexpr int kGap = 14;
constexpr int kScreenMargin = 40;  // kept free around the window on a full screen

}  // namespace

std::vector<SourcesProblem> SortedProblems(std::vector<SourcesProblem> problems,
                                           const std::vector<std::filesystem::path>& files) {
  // A file's rank is its index in files; one that is not listed gets files.size() and so sorts
  // last. With files {a, b}, a is 0, b is 1 and anything else is 2.
  const auto fileRank = [&files](const std::string& file) {
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const std::filesystem::path& p) { return p == file; });
    return found - files.begin();
  };
  std::stable_sort(problems.begin(), problems.end(),
                   [&](const SourcesProblem& a, const SourcesProblem& b) {
                     return std::tuple(fileRank(a.file), a.line, a.column) <
                            std::tuple(fileRank(b.file), b.line, b.column);
                   });
  return problems;
}

ProblemsWindow::ProblemsWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      frame_(new SkinFrame(this, kTitle, SkinFrame::Buttons::CloseOnly)),
      text_(new QTextEdit(this)),
      button_(new QPushButton(QStringLiteral("确 定"), this)) {
  setObjectName(QStringLiteral("problemsWindow"));
  setWindowIcon(AppIcon());
  setWindowTitle(kTitle);
  // File names and messages may hold anything: plain text, never markup.
  text_->setObjectName(QStringLiteral("problemsText"));
  text_->setAccessibleName(QStringLiteral("源文件的错误"));
  text_->setAcceptRichText(false);
  text_->setReadOnly(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A long path has no spaces to break at, and there is no horizontal scroll bar to reach its end,
  // so a line may break inside a word.
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setFont(DesignFont());
  button_->setObjectName(QStringLiteral("按钮EX1"));
  button_->setAccessibleName(QStringLiteral("确定"));
  button_->setCursor(Qt::PointingHandCursor);
  connect(button_, &QPushButton::clicked, this, &QWidget::hide);
  // Only a starting size; FitToText fixes the real one at each showing.
  resize(kWidth, 200);
}

void ProblemsWindow::ShowProblems(const std::vector<SourcesProblem>& problems) {
  // The count is filled in before the problem texts are appended, so a "%1" inside a message or
  // file name stays as it was written.
  QString text = QStringLiteral("源文件有 %1 处错误，这些来源暂不可用：").arg(problems.size());
  for (const SourcesProblem& problem : problems)
    text += QStringLiteral("\n\n") + QString::fromStdString(ProblemText(problem));
  text_->setPlainText(text);
  FitToText();
  show();
  raise();
  activateWindow();
  // The focus goes to the button so that Enter and Esc reach keyPressEvent from there and not
  // through the text edit.
  button_->setFocus(Qt::OtherFocusReason);
}

// Works from the outside in: the width gives the text's width, that gives the wrapped height, and
// that the window's height. On a free area 1920 by 1040 the window is min(560, 1880) = 560 wide,
// its text 560 - 48 = 512, and its height stops at 1000.
void ProblemsWindow::FitToText() {
  const QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  const QRect area = where != nullptr ? where->availableGeometry() : QRect(0, 0, 1024, 768);
  const int width = std::min(kWidth, area.width() - kScreenMargin);
  const int textWidth = width - 2 * kMargin;
  const int frame = 2 * text_->frameWidth();
  // Measured on a copy: a hidden text edit lays its text out only once it is shown.
  QTextDocument measure;
  // Font, wrapping and margin must match the real text edit, or the lines would break elsewhere
  // and the measured height would be wrong.
  measure.setDefaultFont(text_->font());
  measure.setDefaultTextOption(text_->document()->defaultTextOption());
  measure.setDocumentMargin(text_->document()->documentMargin());
  measure.setPlainText(text_->toPlainText());
  measure.setTextWidth(textWidth - frame);
  const int wanted = static_cast<int>(measure.size().height()) + frame;
  const int chrome = kTextTop + kGap + kButtonHeight + kGap;
  // When the screen's limit wins, the text edit gets less than wanted and scrolls; the title bar,
  // gaps and button keep their full height.
  const int height = std::min(chrome + wanted, area.height() - kScreenMargin);
  setFixedSize(width, height);
  text_->setGeometry(kMargin, kTextTop, textWidth, height - chrome);
  button_->setGeometry(width - kMargin - kButtonWidth, height - kGap - kButtonHeight, kButtonWidth,
                       kButtonHeight);
  // The area's own origin is added because a second screen, or one with a panel at its left or
  // top, does not start at 0, 0.
  move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
}

// Enter and Esc close it as its button does; they come here from the focused button.
void ProblemsWindow::keyPressEvent(QKeyEvent* event) {
  if (IsCloseKey(*event)) {
    hide();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The window stays loaded for the next problems.
void ProblemsWindow::closeEvent(QCloseEvent* event) {
  hide();
  event->ignore();
}

}  // namespace harvester
