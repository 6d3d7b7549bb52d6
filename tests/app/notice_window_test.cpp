/*
 * Checks the notice window's layout, its sizing to the body text, its closing by mouse and
 * keyboard, and the substring counter CountOccurrences. ShowNotice takes GBK text, sets title,
 * body, height and position, and shows the window; closing only hides it, so one object serves
 * many notices. The title and body are also kept in program-wide copies, which outlive a single
 * window until FreeNoticeTexts empties them.
 */
#include "app/notice_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <string>

#include "app/controls.h"
#include "app/skin_frame.h"
#include "harvest/harvest_run.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::Utf;

TEST(NoticeWindow, LoadsHiddenWithTheDesignLayout) {
  App();
  // Texts left by an earlier test in the same process are dropped first.
  FreeNoticeTexts();
  NoticeWindow notice;
  EXPECT_FALSE(notice.isVisible());
  EXPECT_EQ(notice.size(), QSize(368, 145));
  EXPECT_TRUE(notice.windowFlags() & Qt::FramelessWindowHint);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(notice.pos(), QPoint((screen.width() - 368) / 2, (screen.height() - 145) / 2));
  EXPECT_EQ(notice.Frame()->Title(), Utf("信息框"));
  EXPECT_EQ(notice.Frame()->geometry(), QRect(0, 0, 368, 145));
  // This frame has no minimise button, so callers of MinimiseButton() must expect null.
  EXPECT_EQ(notice.Frame()->MinimiseButton(), nullptr);
  EXPECT_EQ(notice.BodyLabel()->objectName(), Utf("标签EX1"));
  EXPECT_EQ(notice.BodyLabel()->text(), QString());
  // The label reaches below the window: only the window cuts the body.
  EXPECT_EQ(notice.BodyLabel()->geometry(), QRect(24, 64, 320, kMaxExtent));
  EXPECT_EQ(notice.Button()->objectName(), Utf("按钮EX1"));
  EXPECT_EQ(notice.Button()->text(), Utf("确 定"));
  // The right edge, 280 + 64 = 344, lines up with the label's, 24 + 320. The top is 50 above the
  // window's bottom, a distance kept at every height.
  EXPECT_EQ(notice.Button()->geometry(), QRect(280, 95, 64, 32));
}

// Repeats a piece of several bytes, which Text(n, c) cannot do. Zero times gives an empty text.
Text Repeated(const Text& piece, int times) {
  Text text;
  for (int i = 0; i < times; ++i)
    text += piece;
  return text;
}

// The height follows the body's line count when it has CR LF pairs, else its byte length.
TEST(NoticeWindow, HeightFollowsTheBody) {
  App();
  NoticeWindow notice;
  struct Case {
    const char* what;
    Text body;
    int height;
  };
  // The expected heights fit 145 plus 15 for each CR LF pair or, without pairs, 15 for each full
  // 50 bytes: 49 bytes add nothing, 50 add 15, 120 add 30. The 200 bytes with two pairs give 175
  // and not 205, so pairs win over length. The last case counts bytes, not characters: 100 × 2 =
  // 200, hence 205.
  const Case cases[] = {
      {"the advice: eight CR LF pairs", EmptyResultBody(), 265},
      {"120 bytes", Text(120, 'a'), 175},
      {"49 bytes", Text(49, 'a'), 145},
      {"50 bytes", Text(50, 'a'), 160},
      {"200 bytes, two CR LF pairs", Text(98, 'a') + "\r\n" + Text(98, 'a') + "\r\n", 175},
      {"empty", Text(), 145},
      {"100 two-byte characters", Repeated(Gbk("字"), 100), 205},
  };
  for (const Case& c : cases) {
    // One window serves all cases, so the height must also shrink again, as from 265 to 175 after
    // the first.
    notice.ShowNotice(Gbk("搜索失败："), c.body);
    EXPECT_EQ(notice.height(), c.height) << c.what;
    EXPECT_EQ(notice.Button()->y(), c.height - 50) << c.what;
    EXPECT_EQ(notice.Button()->x(), 280) << c.what;
    EXPECT_EQ(notice.width(), 368) << c.what;
    EXPECT_TRUE(notice.isVisible()) << c.what;
  }
}

TEST(NoticeWindow, ShownNoticeIsCentredForItsFinalHeight) {
  App();
  NoticeWindow notice;
  notice.ShowNotice("x", Text(30, 'a'));
  // The second notice grows the window from 145 to 265. Centring before the resize would leave it
  // 60 pixels too low.
  notice.ShowNotice(Gbk("搜索失败："), EmptyResultBody());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(notice.pos(), QPoint((screen.width() - 368) / 2, (screen.height() - 265) / 2));
}

TEST(NoticeWindow, TitleBodyAndTheirProgramWideCopies) {
  App();
  NoticeWindow notice;
  notice.ShowNotice(Gbk("搜索失败："), Gbk("第一行\r\n第二行"));
  EXPECT_EQ(notice.Frame()->Title(), Utf("搜索失败："));
  EXPECT_EQ(notice.windowTitle(), Utf("搜索失败："));
  EXPECT_EQ(notice.BodyLabel()->text(), Utf("第一行\n第二行"));
  EXPECT_EQ(NoticeTitle(), Gbk("搜索失败："));
  // The label shows plain line feeds, but the copy keeps the GBK bytes with their CR LF.
  EXPECT_EQ(NoticeBody(), Gbk("第一行\r\n第二行"));

  // An empty title shows the design title.
  notice.ShowNotice("", "body");
  EXPECT_EQ(notice.Frame()->Title(), Utf("信息框"));

  FreeNoticeTexts();
  EXPECT_TRUE(NoticeTitle().empty());
  EXPECT_TRUE(NoticeBody().empty());
}

TEST(NoticeWindow, CloseAndButtonOnlyHideIt) {
  App();
  NoticeWindow notice;
  notice.ShowNotice("first", "one");
  // The frame's close button asks the window to close: it is hidden, never unloaded.
  notice.Frame()->CloseButton()->click();
  EXPECT_FALSE(notice.isVisible());
  notice.ShowNotice("second", Text(120, 'b'));
  EXPECT_TRUE(notice.isVisible());
  EXPECT_EQ(notice.Frame()->Title(), Utf("second"));
  // 120 bytes give 175 again, so a notice that was closed is still laid out afresh.
  EXPECT_EQ(notice.height(), 175);
  notice.Button()->click();
  EXPECT_FALSE(notice.isVisible());
}

// A shown notice has the keyboard; Enter, the keypad's Enter and Esc close it as its button does.
TEST(NoticeWindow, EnterAndEscCloseIt) {
  App();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    NoticeWindow notice;
    notice.ShowNotice("title", "body");
    // Activation arrives through the event loop, so the key is sent only once the window is
    // active.
    ASSERT_TRUE(testing::WaitUntil([&] { return notice.isActiveWindow(); })) << key;
    EXPECT_EQ(notice.focusWidget(), notice.Button());
    QTest::keyClick(notice.focusWidget(), key);
    EXPECT_FALSE(notice.isVisible()) << key;
  }
}

TEST(NoticeWindow, CountOccurrencesCountsOverlapsIgnoringCase) {
  struct Case {
    Text text;
    Text sub;
    int count;
  };
  // Overlaps count because the search moves on by one character after a find: "aa" is found in
  // "aaa" at 0 and at 1.
  const Case cases[] = {
      {"\r\n\r\n", "\r\n", 2},
      {"aaa", "aa", 2},
      {"xAbyab", "aB", 2},
      {"abc", "d", 0},
      {"", "a", 0},
      // "\xB0\xA1" holds "\xA1" as its trail byte; only the character "\xA1\xA1" counts.
      {"\xB0\xA1\xA1\xA1", "\xA1\xA1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountOccurrences(c.text, c.sub), c.count) << c.text;
  }
  // Three finds and the closing miss make four searches; the first runs no event, which leaves
  // three rounds.
  int rounds = 0;
  EXPECT_EQ(CountOccurrences("a\r\nb\r\nc\r\n", "\r\n", [&] { ++rounds; }), 3);
  EXPECT_EQ(rounds, 3);  // events run after every search past the first
}

}  // namespace
}  // namespace harvester
