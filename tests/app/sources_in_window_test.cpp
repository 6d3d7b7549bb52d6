// The sources file in the window: file sources in the selector after the built-ins, run like a
// built-in, picked up when the file changes, its problems shown once; and, when a run finds
// nothing, the line that says why with a way to the sources file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/controls.h"
#include "app/empty_reason.h"
#include "app/main_window.h"
#include "app/notice_window.h"
#include "app/problems_window.h"
#include "app/window_gate.h"
#include "harvest/harvest_view.h"
#include "harvest/source_list.h"
#include "support/settings.h"
#include "tests/app/app_testing.h"
#include "tests/common/sanitizer_time.h"

namespace harvester {
namespace {

using testing::App;
using testing::Site;
using testing::Utf;
using testing::WaitUntil;

// A rule for a UTF-8 page on the fixture site.
std::string Rule(const std::string& name, const std::string& path) {
  return "[[source]]\nname = \"" + name + "\"\nurl = \"" + Site().Root() + path +
         "\"\nencoding = \"utf-8\"\nstart = '<ul id=\"list\">'\nend = '</ul>'\n"
         "title = '<a href=\"[^\"]*\">(.*?)</a>'\ndate = '<i>(.*?)</i>'\n"
         "link = '<a href=\"(.*?)\"'\n";
}

void Write(const QString& path, const std::string& text) {
  std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

struct SourcesWindow : testing::WindowFixture {
  QString file;

  // What stands where the user's file belongs when the window starts.
  enum class AtStart { File, FolderOnly, Nothing };

  explicit SourcesWindow(const std::string& sources, AtStart start = AtStart::File) {
    const std::filesystem::path path = folder.Path() / "activity-harvester" / "sources.toml";
    if (start != AtStart::Nothing) std::filesystem::create_directories(path.parent_path());
    file = QString::fromStdString(path.string());
    if (start == AtStart::File) Write(file, sources);
    Start([&](AppServices& made) { testing::ReadSourcesFrom(made, path); });
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < window->Selector()->count(); ++i)
      entries.push_back(window->Selector()->itemText(i).toStdString());
    return entries;
  }
  void Choose(int k) {
    window->Selector()->setCurrentIndex(k - 1);
    emit window->Selector()->activated(k - 1);
    ASSERT_TRUE(WaitUntil([&] { return window->Gate()->RunsInProgress() == 0; }));
    QCoreApplication::processEvents();
  }
};

TEST(SourcesInWindow, FileSourcesFollowTheBuiltInsAndRunLikeThem) {
  Site().Serve("/mine/list.html",
               "<html><meta charset=utf-8><ul id=\"list\">"
               "<li><a href=\"/a/1.html\">表情活动😀一</a><i>12-01</i></li>"
               "<li><a href=\"/a/2.html\">活动二</a><i>12-02</i></li></ul></html>");
  SourcesWindow w(Rule("我的源😀", "/mine/list.html"));
  const std::vector<std::string> entries = w.Entries();
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[0], "QQ业务乐园（推荐）");
  EXPECT_EQ(entries[7], "爱Q生活网（现金活动）");
  EXPECT_EQ(entries[8], "我的源😀");
  EXPECT_EQ(w->Selector()->CurrentEntry(), 0);  // the prompt stays until a pick

  w.Choose(9);
  ReportList* list = w->List();
  ASSERT_EQ(list->RowCount(), 2);
  EXPECT_EQ(list->CellText(2, 1), "2");
  EXPECT_EQ(list->item(1, 1)->text(), Utf("活动二"));
  EXPECT_EQ(list->CellText(1, 3), "12-01");
  EXPECT_EQ(w->Progress()->Maximum(), 2);
  EXPECT_FALSE(w->Reason()->isVisible());
  list->selectRow(1);
  w->OnActivityDoubleClicked();
  EXPECT_EQ(w.services.calls, std::vector<std::string>{"open " + Site().Root() + "/a/2.html"});
}

TEST(SourcesInWindow, AChangedFileIsPickedUpOnceNoRunIsGoing) {
  SourcesWindow w(Rule("源一", "/one.html"));
  ASSERT_EQ(w.Entries().size(), 9u);
  w->Selector()->setCurrentIndex(8);

  // During a run the entries stay as they are.
  w->View()->SetRunFlag(true);
  Write(w.file, Rule("源一", "/one.html") + Rule("源二", "/two.html"));
  WaitUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_EQ(w.Entries().size(), 9u);
  w->View()->SetRunFlag(false);
  EXPECT_EQ(w.Entries().size(), 10u);
  EXPECT_EQ(w.Entries()[9], "源二");
  EXPECT_EQ(w->Selector()->CurrentEntry(), 9);  // the chosen source stays chosen

  // Without a run, a change shows by itself; a removed source goes.
  Write(w.file, Rule("源二", "/two.html"));
  ASSERT_TRUE(WaitUntil([&] { return w.Entries().size() == 9u; }, std::chrono::seconds(5)));
  EXPECT_EQ(w.Entries()[8], "源二");
}

// A file made after the start is picked up, in a folder that was there or one made later.
TEST(SourcesInWindow, AFileThatAppearsLaterIsPickedUp) {
  for (const auto start : {SourcesWindow::AtStart::FolderOnly, SourcesWindow::AtStart::Nothing}) {
    SCOPED_TRACE(start == SourcesWindow::AtStart::Nothing ? "the folder came first" : "folder");
    SourcesWindow w(Rule("新源", "/new.html"), start);
    ASSERT_EQ(w.Entries().size(), 8u);
    std::filesystem::create_directories(std::filesystem::path(w.file.toStdString()).parent_path());
    Write(w.file, Rule("新源", "/new.html"));
    ASSERT_TRUE(WaitUntil([&] { return w.Entries().size() == 9u; }, std::chrono::seconds(5)));
    EXPECT_EQ(w.Entries().back(), "新源");
  }
}

// An editor's save: the new text written beside the file, then renamed over it. Each save is
// seen, also the one after a save that replaced the watched file.
TEST(SourcesInWindow, ASaveByRenameIsPickedUpEachTime) {
  SourcesWindow w(Rule("源一", "/one.html"));
  ASSERT_EQ(w.Entries().size(), 9u);
  const QString temporary = w.file + QStringLiteral(".tmp");
  const std::vector<std::pair<std::string, std::string>> saves = {
      {Rule("源一", "/one.html") + Rule("源二", "/two.html"), "源二"},
      {Rule("源一", "/one.html") + Rule("源三", "/three.html"), "源三"},
  };
  for (const auto& [text, last] : saves) {
    Write(temporary, text);
    ASSERT_TRUE(std::filesystem::exists(temporary.toStdString()));
    std::filesystem::rename(temporary.toStdString(), w.file.toStdString());
    EXPECT_TRUE(WaitUntil([&] { return w.Entries().size() == 10u && w.Entries()[9] == last; },
                          std::chrono::seconds(5)))
        << last;
  }
}

// A deleted file takes its sources with it; the built-ins stay, and it is not a problem.
TEST(SourcesInWindow, ADeletedFileTakesItsSourcesAndTheBuiltInsStay) {
  SourcesWindow w(Rule("源一", "/one.html") + Rule("源二", "/two.html"));
  ASSERT_EQ(w.Entries().size(), 10u);
  ASSERT_TRUE(QFile::remove(w.file));
  ASSERT_TRUE(WaitUntil([&] { return w.Entries().size() == 8u; }, std::chrono::seconds(5)));
  EXPECT_EQ(w.Entries().front(), "QQ业务乐园（推荐）");
  EXPECT_EQ(w.Entries().back(), "爱Q生活网（现金活动）");
  EXPECT_FALSE(w->Problems()->isVisible());
}

// A folder or a pipe put where the file was: the window keeps handling its events (a pipe is
// never opened to wait for a writer), shows a problem, and keeps the built-ins.
TEST(SourcesInWindow, AFolderOrPipeInTheFilesPlaceIsAProblemNotAHang) {
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "folder");
    SourcesWindow w(Rule("源一", "/one.html"));
    ASSERT_EQ(w.Entries().size(), 9u);
    ASSERT_TRUE(QFile::remove(w.file));
    const std::string path = w.file.toStdString();
    if (pipe) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      ASSERT_TRUE(std::filesystem::create_directory(path));
    }
    // Should the window open the pipe and wait, a writer comes after a while, so that the test
    // fails instead of hanging.
    std::jthread writer([path](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any never;
      std::unique_lock lock(mutex);
      never.wait_for(lock, stop, testing::Scaled(std::chrono::seconds(30)), [] { return false; });
      if (stop.stop_requested()) return;
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    ASSERT_TRUE(WaitUntil([&] { return w->Problems()->isVisible(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(w->Problems()->Text()->toPlainText().contains(QStringLiteral("not a regular file")))
        << w->Problems()->Text()->toPlainText().toStdString();
    EXPECT_EQ(w.Entries().size(), 8u);
    EXPECT_EQ(w.Entries().back(), "爱Q生活网（现金活动）");
  }
}

TEST(SourcesInWindow, ProblemsAreShownOnceInTheirWindow) {
  const std::string bad =
      Rule("好的", "/ok.html") + "[[source]]\nname = \"坏的\"\nurl = \"ftp://x\"\n";
  SourcesWindow w(bad);
  ProblemsWindow* problems = w->Problems();
  ASSERT_TRUE(problems->isVisible());
  EXPECT_EQ(w.Entries().size(), 9u);  // the good source is there
  const QString body = problems->Text()->toPlainText();
  EXPECT_TRUE(body.contains(QStringLiteral("sources.toml:"))) << body.toStdString();
  EXPECT_TRUE(body.contains(Utf("坏的"))) << body.toStdString();

  // The same problems again after an edit: not shown a second time; a new problem is.
  problems->hide();
  Write(w.file, bad + "\n");
  WaitUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_FALSE(problems->isVisible());
  Write(w.file, bad + "[[source]]\nname = \"拼错\"\nurl = \"http://x\"\ntitel = 'x'\n");
  ASSERT_TRUE(WaitUntil([&] { return problems->isVisible(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(problems->Text()->toPlainText().contains(Utf("拼错")));
}

// Every problem is readable: counted in the first line, then each with its line in file order
// (the clash with a built-in's name, found last, stands first in the file); the text wraps and,
// past the screen's height, scrolls, and the button never covers it. Enter and Esc close it.
TEST(SourcesInWindow, EveryProblemIsListedReadablyInFileOrder) {
  struct Case {
    int bad;
    bool scrolls;
  };
  for (const Case c : {Case{2, false}, Case{80, true}}) {
    std::string file = Rule("QQ业务乐园（推荐）", "/clash.html");
    // One problem each: an address that is not the web's.
    for (int i = 1; i <= c.bad; ++i) {
      std::string rule = Rule("坏的源" + std::to_string(i), "/and/a/rather/long/path/to/the/list");
      rule.replace(rule.find("http://"), 7, "ftp://");
      file += rule;
    }
    SourcesWindow w(file);
    ProblemsWindow* window = w->Problems();
    ASSERT_TRUE(window->isVisible()) << c.bad;
    const QString text = window->Text()->toPlainText();
    const std::vector<SourcesProblem>& problems = w->Sources().Problems();
    ASSERT_EQ(problems.size(), static_cast<std::size_t>(c.bad + 1));
    EXPECT_TRUE(
        text.startsWith(Utf("源文件有 %1 处错误，这些来源暂不可用：\n").arg(problems.size())))
        << text.left(80).toStdString();
    qsizetype at = text.indexOf(QStringLiteral(":1:"));
    EXPECT_GT(at, 0) << "the clash at line 1 first";
    for (int i = 1; i <= c.bad; ++i) {
      const qsizetype next = text.indexOf(Utf("坏的源%1\"").arg(i));
      EXPECT_GT(next, at) << i;
      at = next;
    }
    for (const SourcesProblem& problem : problems) {
      EXPECT_TRUE(text.contains(QString::fromStdString(ProblemText(problem))))
          << ProblemText(problem);
      EXPECT_GT(problem.line, 0);
    }

    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->frameGeometry())) << c.bad;
    QTextEdit* view = window->Text();
    EXPECT_LT(view->geometry().bottom(), window->Button()->geometry().top());
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "wrapped, not cut";
    EXPECT_EQ(view->verticalScrollBar()->maximum() > 0, c.scrolls) << c.bad;
    if (!c.scrolls) {
      EXPECT_LT(window->height(), screen.height() / 2);
    }

    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      window->show();
      QTest::keyClick(window->focusWidget(), key);
      EXPECT_FALSE(window->isVisible()) << key;
    }
  }
}

TEST(SourcesInWindow, AnEmptyRunSaysWhyOverTheListAndLeadsToTheFile) {
  Site().Serve("/moved.html", "<html><ul class=\"new-layout\"></ul></html>");
  SourcesWindow w(Rule("改版的源", "/moved.html"));
  w.Choose(9);
  // The notice shows exactly as specified, and the line over the list says why besides.
  EXPECT_TRUE(w->Notice()->isVisible());
  EXPECT_EQ(w->Notice()->Frame() != nullptr, true);
  EmptyReason* reason = w->Reason();
  ASSERT_TRUE(reason->isVisible());
  EXPECT_TRUE(reason->Text()->text().contains(Utf("网站可能改了版面")))
      << reason->Text()->text().toStdString();
  EXPECT_EQ(reason->parentWidget(), w->List());
  EXPECT_TRUE(w->List()->rect().contains(reason->geometry()));
  EXPECT_EQ(w->List()->geometry(), QRect(8, 96, 512, 408));

  w.services.calls.clear();
  reason->OpenFolderButton()->click();
  const std::string folder = QUrl::fromLocalFile(QFileInfo(w.file).path()).toString().toStdString();
  EXPECT_EQ(w.services.calls, std::vector<std::string>{"open " + folder});

  // The file is written from the example when it is not there, then opened.
  QFile::remove(w.file);
  w.services.calls.clear();
  reason->EditFileButton()->click();
  ASSERT_TRUE(QFile::exists(w.file));
  QFile created(w.file);
  ASSERT_TRUE(created.open(QIODevice::ReadOnly));
  const QByteArray content = created.readAll();
  EXPECT_TRUE(content.startsWith("# Sources file of the activity harvester"))
      << content.left(200).toStdString();
  EXPECT_EQ(w.services.calls, std::vector<std::string>{
                                  "open " + QUrl::fromLocalFile(w.file).toString().toStdString()});

  // The next run with rows takes the line away.
  Site().Serve("/moved.html",
               "<ul id=\"list\"><li><a href=\"/x.html\">回来了</a><i>1</i></li></ul>");
  Write(w.file, Rule("改版的源", "/moved.html"));
  ASSERT_TRUE(WaitUntil([&] { return w.Entries().size() == 9u; }, std::chrono::seconds(5)));
  w.Choose(9);
  EXPECT_EQ(w->List()->RowCount(), 1);
  EXPECT_FALSE(reason->isVisible());
}

// Each cause in a user's words; the cause's own detail stays in view, and only a failure that
// never reached the site is called a network problem.
TEST(SourcesInWindow, EveryEmptyCauseInAUsersWords) {
  struct Case {
    EmptyCause cause;
    std::string detail;
    const char* says;
    bool network;
  };
  const Case cases[] = {
      {EmptyCause::RequestFailed, "HTTP 404", "网站回答了 HTTP 404：这个页面已不存在", false},
      {EmptyCause::RequestFailed, "HTTP 410", "HTTP 410：这个页面已不存在", false},
      {EmptyCause::RequestFailed, "HTTP 503", "HTTP 503：网站出了故障", false},
      {EmptyCause::RequestFailed, "HTTP 403", "HTTP 403：网站拒绝了这个请求", false},
      {EmptyCause::RequestFailed, "Couldn't connect to server",
       "（Couldn't connect to server）。请检查网络", true},
      {EmptyCause::EmptyPage, "", "空白页面", false},
      {EmptyCause::StartMarkerMissing, "", "开头标记，网站可能改了版面", false},
      {EmptyCause::EndMarkerMissing, "", "结尾标记，网站可能改了版面", false},
      {EmptyCause::NothingMatched, "", "标题规则一条也没有匹配", false},
      {EmptyCause::TooComplex, "", "太复杂", false},
      {EmptyCause::NotRun, "the source is no longer in the sources file",
       "the source is no longer in the sources file", false},
  };
  for (const Case& c : cases) {
    HarvestResult result;
    result.cause = c.cause;
    result.detail = c.detail;
    const QString text = EmptyReasonText(result);
    EXPECT_TRUE(text.contains(Utf(c.says))) << CauseText(result) << " -> " << text.toStdString();
    EXPECT_EQ(text.contains(Utf("网络")), c.network)
        << CauseText(result) << " -> " << text.toStdString();
  }
  // A selector rule has no markers: its items expression selected nothing, or an expression
  // failed.
  HarvestResult noItem;
  noItem.cause = EmptyCause::StartMarkerMissing;
  noItem.diagnosis.selector = true;
  EXPECT_TRUE(EmptyReasonText(noItem).contains(Utf("items 表达式在页面里一项也没有选中")));
  HarvestResult failed;
  failed.cause = EmptyCause::ExpressionFailed;
  failed.part = RulePart::Title;
  failed.detail = "Invalid expression";
  EXPECT_TRUE(
      EmptyReasonText(failed).contains(Utf("title 表达式在这个页面上出错（Invalid expression）")))
      << EmptyReasonText(failed).toStdString();
}

// Without a browser or file launcher nothing opens: a message says so with the address, which
// is also put on the clipboard; with one, nothing is said or copied.
TEST(SourcesInWindow, AnAddressNothingCanOpenIsShownAndCopied) {
  SourcesWindow w(Rule("源", "/x.html"));
  auto* promo = w.window->findChild<QPushButton*>(QStringLiteral("按钮EX1"));
  struct Case {
    const char* what;
    std::function<void()> act;
    QString address;
  };
  const Case cases[] = {
      {"promotional button", [&] { promo->click(); },
       QString::fromStdString(CurrentSettings().promoUrl)},
      {"edit the sources file", [&] { w->Reason()->EditFileButton()->click(); },
       QDir::toNativeSeparators(w.file)},
      {"open its folder", [&] { w->Reason()->OpenFolderButton()->click(); },
       QDir::toNativeSeparators(QFileInfo(w.file).path())},
  };
  for (const bool noBrowser : {false, true}) {
    w.services.noBrowser = noBrowser;
    for (const Case& c : cases) {
      w.services.calls.clear();
      w.services.copied.clear();
      c.act();
      ASSERT_EQ(w.services.calls.size(), noBrowser ? 2u : 1u) << c.what;
      EXPECT_EQ(w.services.calls[0].rfind("open ", 0), 0u) << c.what;
      if (!noBrowser) {
        EXPECT_TRUE(w.services.copied.empty()) << c.what;
        continue;
      }
      EXPECT_EQ(w.services.copied, std::vector<QString>{c.address}) << c.what;
      const QString message = QString::fromStdString(w.services.calls[1]);
      EXPECT_TRUE(message.startsWith(Utf("message 无法打开|"))) << c.what;
      EXPECT_TRUE(message.contains(c.address)) << message.toStdString();
      EXPECT_TRUE(message.contains(Utf("已复制到剪贴板"))) << message.toStdString();
    }
  }
}

}  // namespace
}  // namespace harvester
