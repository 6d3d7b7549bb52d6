#pragma once
// The line over an empty list after a run found nothing: why, in a user's words, with buttons
// that open the sources file's folder and the file itself. It lies inside the list, so no
// control moves; the empty-result notice is shown as always besides.

#include <QFrame>
#include <QString>
#include "harvest/harvest_result.h"

class QLabel;
class QPushButton;

namespace harvester {

// Why a run gave no row, in a user's words.
QString EmptyReasonText(const HarvestResult& result);

// Why a page did not download (a request's error text), in a user's words; the advice for a
// missing page points to the sources file only for a listedSource.
QString RequestFailedText(const std::string& detail, bool listedSource = true);

class EmptyReason : public QFrame {
  Q_OBJECT

 public:
  explicit EmptyReason(QWidget* list);

  // Shows why the run gave no row over the list's rows area; a run without a cause (it gave
  // rows, or it was stopped) hides it.
  void ShowCause(const HarvestResult& result);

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
