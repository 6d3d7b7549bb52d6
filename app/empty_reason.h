#pragma once
// The line over an empty list after a run found nothing: why, in a user's words, with buttons
// that open the sources file's folder and the file itself. It lies inside the list, so no
// control moves; the empty-result notice is shown as always besides.

#include <QFrame>
#include <QString>
#include <string>

class QLabel;
class QPushButton;

namespace harvester {

// A run's empty cause (the command line's cause line) in a user's words.
QString EmptyReasonText(const std::string& cause);

class EmptyReason : public QFrame {
  Q_OBJECT

 public:
  explicit EmptyReason(QWidget* list);

  // Shows the reason over the list's rows area; an empty cause hides it.
  void ShowCause(const std::string& cause);

  QLabel* Text() const { return text_; }
  QPushButton* OpenFolderButton() const { return folder_; }
  QPushButton* EditFileButton() const { return file_; }

 signals:
  void OpenFolder();
  void EditFile();

 private:
  void Place();

  QLabel* text_;
  QPushButton* folder_;
  QPushButton* file_;
};

}  // namespace harvester
