#pragma once
// The window that lists a sources file's problems: every one of them, in file order, each with
// its file, line and column, under a first line that says how many there are. The text wraps and
// scrolls; the window grows with it up to the screen's height.
//
//   ProblemsWindow window;                 // hidden until there is something to say
//   window.ShowProblems(SortedProblems(list.Problems(), list.Paths().files));
//   Enter, Esc, 确 定 or the close button hide it again.

#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <vector>

#include "harvest/sources_file.h"

class QPushButton;
class QTextEdit;

namespace harvester {

class SkinFrame;

// problems in the order they stand in the files: by the file's place in files, then line and
// column; a problem of the file as a whole comes first.
std::vector<SourcesProblem> SortedProblems(std::vector<SourcesProblem> problems,
                                           const std::vector<std::filesystem::path>& files);

class ProblemsWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 560;

  ProblemsWindow();

  // Lists the problems (ProblemText each) and shows the window over the others.
  void ShowProblems(const std::vector<SourcesProblem>& problems);

  SkinFrame* Frame() const { return frame_; }
  QTextEdit* Text() const { return text_; }
  QPushButton* Button() const { return button_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Height for the text, up to the screen; centred on it.
  void FitToText();

  SkinFrame* frame_;
  QTextEdit* text_;
  QPushButton* button_;
};

}  // namespace harvester
