#pragma once
// The notice window: a small box with a title, a body and one button that dismisses it (so do
// Enter and Esc). It is loaded once, hidden, and only ever hidden and shown again; its height
// grows with the body.

#include <QWidget>
#include <functional>
#include <string_view>

#include "text/gbk_text.h"

class QLabel;
class QPushButton;

namespace harvester {

class SkinFrame;

inline constexpr int kNoticeWidth = 368;
inline constexpr int kNoticeBaseHeight = 145;
inline constexpr int kNoticeStep = 15;          // pixels per length or line step
inline constexpr int kNoticeBytesPerStep = 50;  // body bytes per length step
inline constexpr int kNoticeButtonFromBottom = 50;

// Occurrences of sub in text, overlapping ones included, with ASCII case ignored and never
// starting on a trail byte. processEvents, when given, runs after every search past the first.
int CountOccurrences(std::string_view text, std::string_view sub,
                     const std::function<void()>& processEvents = {});

// The copies of the last notice's title and body (code page 936), program-wide.
const Text& NoticeTitle();
const Text& NoticeBody();
// Releases both copies; registered to run when the program ends.
void FreeNoticeTexts();

class NoticeWindow : public QWidget {
  Q_OBJECT

 public:
  // Created hidden, laid out for the stored texts (the design title when they are empty).
  NoticeWindow();

  // Stores copies of both texts, lays the window out and shows it with the keyboard.
  void ShowNotice(const Text& title, const Text& body);
  void LayoutNotice();
  void FitNoticeHeight();
  void OnNoticeResized();

  SkinFrame* Frame() const { return frame_; }
  QLabel* BodyLabel() const { return label_; }
  QPushButton* Button() const { return button_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetHeight(int height);

  SkinFrame* frame_ = nullptr;
  QLabel* label_ = nullptr;
  QPushButton* button_ = nullptr;
};

}  // namespace harvester
