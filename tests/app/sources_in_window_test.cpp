// The sources file in the window: file sources in the selector after the built-ins, run like a
// built-in, picked up when the file changes, its problems shown once; and, when a run finds
// nothing, the line that says why with a way to the sources file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/empty_reason.h"
#include "app/main_window.h"
#include "app/notice_window.h"
#include "app/window_gate.h"
#include "harvest/source_list.h"
#include "tests/app/app_testing.h"

namespace harvester {
namespace {

using testing::App;
using testing::Site;
using testing::WaitUntil;

QString Utf(const char* text) {
  return QString::fromUtf8(text);
}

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

struct SourcesWindow {
  QTemporaryDir home;
  QString file;
  testing::RecordedServices services;
  std::unique_ptr<MainWindow> window;

  explicit SourcesWindow(const std::string& sources, bool writeFile = true) {
    App();
    testing::ServeStartPages("今天访问：1&#累计访问：2&#", "quorvatide-1.0-");
    QDir(home.path()).mkpath(QStringLiteral("activity-harvester"));
    file = home.filePath(QStringLiteral("activity-harvester/sources.toml"));
    if (writeFile) Write(file, sources);
    AppServices made = services.Make();
    SourcesPaths paths;
    paths.files = {file.toStdString()};
    paths.userFile = file.toStdString();
    made.loadSources = [paths] { return LoadSourceList(paths); };
    window = std::make_unique<MainWindow>(std::move(made));
    window->show();
    window->OnMainWindowCreated();
  }
  MainWindow* operator->() const { return window.get(); }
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

TEST(SourcesInWindow, ProblemsAreShownOnceInANotice) {
  const std::string bad =
      Rule("好的", "/ok.html") + "[[source]]\nname = \"坏的\"\nurl = \"ftp://x\"\n";
  SourcesWindow w(bad);
  NoticeWindow* notice = w->Notice();
  ASSERT_TRUE(notice->isVisible());
  EXPECT_EQ(w.Entries().size(), 9u);  // the good source is there
  const QString body = notice->BodyLabel()->text();
  EXPECT_TRUE(body.contains(QStringLiteral("sources.toml:"))) << body.toStdString();
  EXPECT_TRUE(body.contains(Utf("坏的"))) << body.toStdString();

  // The same problems again after an edit: not shown a second time; a new problem is.
  notice->hide();
  Write(w.file, bad + "\n");
  WaitUntil([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_FALSE(notice->isVisible());
  Write(w.file, bad + "[[source]]\nname = \"拼错\"\nurl = \"http://x\"\ntitel = 'x'\n");
  ASSERT_TRUE(WaitUntil([&] { return notice->isVisible(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(notice->BodyLabel()->text().contains(Utf("拼错")));
}

TEST(SourcesInWindow, AnEmptyRunSaysWhyOverTheListAndLeadsToTheFile) {
  Site().Serve("/moved.html", "<html><ul class=\"new-layout\"></ul></html>");
  SourcesWindow w(Rule("改版的源", "/moved.html"), /*writeFile=*/true);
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

TEST(SourcesInWindow, EveryEmptyCauseInAUsersWords) {
  struct Case {
    std::string cause;
    const char* says;
  };
  const Case cases[] = {
      {"request failed: HTTP 404", "网页没有下载成功（HTTP 404）"},
      {"request failed: the page came back empty", "空白页面"},
      {"the start marker of the list was not found (the site may have changed its layout)",
       "开头标记，网站可能改了版面"},
      {"the end marker of the list was not found (the site may have changed its layout)",
       "结尾标记，网站可能改了版面"},
      {"the list section was found but no title matched", "标题规则一条也没有匹配"},
      {"the title pattern is too complex for this page", "太复杂"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(EmptyReasonText(c.cause).contains(Utf(c.says)))
        << c.cause << " -> " << EmptyReasonText(c.cause).toStdString();
  }
}

}  // namespace
}  // namespace harvester
