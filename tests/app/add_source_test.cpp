// Adding a site from the window: the selector's menu opens the dialog, the page is fetched off the
// window thread, its lists are offered with a preview and narrowed by a title the user sees, and
// 保存 appends the source to the user's sources file, chooses it and runs it. The same menu
// takes a source out of the file again, leaving everything else as the user wrote it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/add_source_dialog.h"
#include "app/controls.h"
#include "app/main_window.h"
#include "app/selector_menu.h"
#include "app/window_gate.h"
#include "harvest/sources_file_edit.h"
#include "tests/app/app_testing.h"
#include "tests/common/fault_server.h"

namespace harvester {
namespace {

using testing::App;
using testing::Site;
using testing::Utf;
using testing::WaitUntil;

// A page with three tabs of the same markup (one list each) and a ranking box without dates.
const std::string kTabsPage = R"(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>游戏活动中心</title></head><body>
<div class="topbar"><a href="/">活动中心</a><a href="/game/">游戏</a><a href="/vip/">会员</a></div>
<div class="tab-box">
<div class="tab-pane"><ul class="list">
<li><a href="/news/1801.html">QQ飞车手游 新版本上线 登录领永久A车</a><em>[03-18]</em></li>
<li><a href="/news/1799.html">QQ炫舞 周年庆 累计登录送时装</a><em>[03-18]</em></li>
<li><a href="/news/1795.html">QQ三国 老玩家回归 领取豪华礼包</a><em>[03-17]</em></li>
<li><a href="/news/1790.html">QQ宠物 复活活动 免费领取宠物蛋</a><em>[03-17]</em></li>
</ul></div>
<div class="tab-pane" style="display:none"><ul class="list">
<li><a href="/news/1802.html">英雄联盟 春季赛竞猜 猜中得皮肤</a><em>[03-18]</em></li>
<li><a href="/news/1796.html">穿越火线 每日任务 领取永久武器</a><em>[03-17]</em></li>
<li><a href="/news/1793.html">地下城与勇士 春节套 限时返场</a><em>[03-17]</em></li>
<li><a href="/news/1787.html">逆战 新赛季 签到送角色</a><em>[03-16]</em></li>
<li><a href="/news/1780.html">天涯明月刀 新门派 预约有礼</a><em>[03-15]</em></li>
</ul></div>
<div class="tab-pane" style="display:none"><ul class="list">
<li><a href="/news/1803.html">腾讯视频 好莱坞会员 月卡半价</a><em>[03-18]</em></li>
<li><a href="/news/1797.html">QQ阅读 包月 首月一元</a><em>[03-17]</em></li>
<li><a href="/news/1786.html">全民K歌 VIP 连续包月立减</a><em>[03-16]</em></li>
</ul></div>
</div>
<div class="copyright">© 2018 活动中心 <a href="/about/">关于</a></div>
</body></html>
)";

const char* kUtf8Html = "text/html; charset=utf-8";

std::string Read(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const QString& path, const std::string& text) {
  std::ofstream(path.toStdString(), std::ios::binary | std::ios::trunc) << text;
}

// The window over a scratch user's sources file (not there unless content is given).
struct AddSourceWindow : testing::WindowFixture {
  QString file;
  std::vector<std::string> confirmations;
  bool confirmAnswer = true;

  explicit AddSourceWindow(const std::string* content = nullptr) {
    const std::filesystem::path path =
        folder.Path() / "config" / "activity-harvester" / "sources.toml";
    file = QString::fromStdString(path.string());
    if (content != nullptr) {
      std::filesystem::create_directories(path.parent_path());
      Write(file, *content);
    }
    Start([&](AppServices& made) {
      testing::ReadSourcesFrom(made, path);
      made.confirm = [this](const QString& title, const QString& text) {
        confirmations.push_back(title.toStdString() + "|" + text.toStdString());
        return confirmAnswer;
      };
    });
  }

  AddSourceDialog* OpenDialog() {
    window->AddSource();
    AddSourceDialog* dialog = window->AddDialog();
    EXPECT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog != nullptr && dialog->isVisible());
    return dialog;
  }
  std::vector<QString> Entries() const {
    std::vector<QString> entries;
    for (int i = 0; i < window->Selector()->count(); ++i)
      entries.push_back(window->Selector()->itemText(i));
    return entries;
  }
};

// Types text as key presses (QTest's typing knows only Latin-1 keys).
void Type(QWidget* field, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(field, &release);
  }
}

// Types an address and presses Enter in the field, as a person does, and waits for the lists.
void FetchTyped(AddSourceDialog* dialog, const std::string& url) {
  dialog->Address()->clear();
  QTest::keyClicks(dialog->Address(), QString::fromStdString(url));
  QTest::keyClick(dialog->Address(), Qt::Key_Return);
  EXPECT_TRUE(dialog->Fetching());
  ASSERT_TRUE(WaitUntil([&] { return !dialog->Fetching(); }));
}

QAction* MenuAction(QMenu* menu, const QString& start) {
  for (QAction* action : menu->actions()) {
    if (action->text().startsWith(start)) return action;
  }
  return nullptr;
}

TEST(AddSource, AddressToListsToSavedSourceThatRuns) {
  Site().Serve("/add/tabs.html", kTabsPage, 200, kUtf8Html);
  AddSourceWindow w;
  ASSERT_EQ(w.Entries().size(), 8u);

  // The selector's menu opens the dialog, from the keyboard too.
  w->Selector()->setFocus();
  QTest::keyClick(w->Selector(), Qt::Key_Menu);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->objectName(), QStringLiteral("sourceMenu"));
  QAction* add = MenuAction(menu, Utf("添加来源"));
  ASSERT_NE(add, nullptr);
  EXPECT_FALSE(MenuAction(menu, Utf("删除来源"))->isEnabled());  // nothing of the user's chosen
  menu->close();
  add->trigger();
  AddSourceDialog* dialog = w->AddDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isVisible());

  FetchTyped(dialog, Site().Root() + "/add/tabs.html");
  // The three panes are separate lists, each with its first titles and dates.
  ASSERT_GE(dialog->Lists()->count(), 3) << dialog->Status()->text().toStdString();
  EXPECT_TRUE(dialog->Lists()->item(0)->text().contains(Utf("5 条，带日期：英雄联盟")))
      << dialog->Lists()->item(0)->text().toStdString();
  EXPECT_EQ(dialog->Lists()->currentRow(), 0);
  const QTableWidget* preview = dialog->Preview();
  ASSERT_EQ(preview->rowCount(), 3);
  EXPECT_TRUE(preview->item(0, 1)->text().contains(Utf("03-18")));
  EXPECT_EQ(dialog->Name()->text(), Utf("游戏活动中心"));  // the page's <title>
  EXPECT_TRUE(dialog->SaveButton()->isEnabled());

  // A title seen on the page narrows the lists to the one that holds it.
  Type(dialog->Hint(), Utf("QQ炫舞 周年庆"));
  ASSERT_TRUE(WaitUntil([&] { return !dialog->Fetching() && dialog->Lists()->count() == 1; }));
  EXPECT_EQ(dialog->Preview()->item(1, 0)->text(), Utf("QQ炫舞 周年庆 累计登录送时装"));

  dialog->Name()->selectAll();
  Type(dialog->Name(), Utf("游戏活动（手游）"));
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);

  // Saved, chosen and run: the list fills with the hinted pane's rows.
  EXPECT_TRUE(WaitUntil([&] { return w->AddDialog() == nullptr; }));
  ASSERT_TRUE(
      WaitUntil([&] { return w->Gate()->RunsInProgress() == 0 && !w->Selector()->RunFlag(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(w->Selector()->currentText(), Utf("游戏活动（手游）"));
  ASSERT_EQ(w->List()->RowCount(), 4);
  EXPECT_EQ(w->List()->item(0, 1)->text(), Utf("QQ飞车手游 新版本上线 登录领永久A车"));
  EXPECT_TRUE(w->List()->item(3, 2)->text().contains(Utf("03-17")));
  EXPECT_EQ(w->List()->item(0, 3)->text(),
            QString::fromStdString(Site().Root() + "/news/1801.html"));

  // The missing file was made from the example, and the new table follows it.
  const std::string content = Read(w.file);
  EXPECT_EQ(content.rfind("# Sources file of the activity harvester", 0), 0u) << content;
  const SourcesFileContent read = ReadSourcesFile(w.file.toStdString());
  ASSERT_TRUE(read.problems.empty()) << ProblemText(read.problems.front());
  ASSERT_FALSE(read.rules.empty());
  EXPECT_EQ(read.rules.back().name, "游戏活动（手游）");
  EXPECT_TRUE(read.rules.back().selector.has_value());
  EXPECT_EQ(w.Entries().back(), Utf("游戏活动（手游）"));
}

TEST(AddSource, RemovingTakesOutOnlyThatTableAfterAsking) {
  Site().Serve("/add/tabs.html", kTabsPage, 200, kUtf8Html);
  const std::string mine =
      "# my own notes   \n\n[[source]]  # keep me\nname = \"Mine\"\nurl = \"" + Site().Root() +
      "/mine.html\"\nstart = '<ul>'\nend = '</ul>'\ntitle = '(.*?)'\ndate = '()'\nlink = '()'\n";
  AddSourceWindow w(&mine);
  AddSourceDialog* dialog = w.OpenDialog();
  FetchTyped(dialog, Site().Root() + "/add/tabs.html");
  dialog->Name()->setText(Utf("要删的源"));
  dialog->Save();
  ASSERT_TRUE(
      WaitUntil([&] { return w->Gate()->RunsInProgress() == 0 && !w->Selector()->RunFlag(); }));
  ASSERT_EQ(w->Selector()->currentText(), Utf("要删的源"));
  ASSERT_NE(Read(w.file), mine);

  // Answering 取消 keeps the source.
  w.confirmAnswer = false;
  QMenu* menu = w->SourceMenu()->ShowMenu(QPoint(4, 4));
  QAction* remove = MenuAction(menu, Utf("删除来源“要删的源”"));
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(remove->isEnabled());
  menu->close();
  remove->trigger();
  ASSERT_EQ(w.confirmations.size(), 1u);
  EXPECT_NE(w.confirmations[0].find("要删的源"), std::string::npos) << w.confirmations[0];
  EXPECT_NE(Read(w.file), mine);

  // 确定 takes exactly its table out: the file is the user's again, byte for byte.
  w.confirmAnswer = true;
  w->RemoveChosenSource();
  EXPECT_EQ(Read(w.file), mine);
  EXPECT_EQ(w.Entries().back(), Utf("Mine"));
  EXPECT_EQ(w->Selector()->CurrentEntry(), 0);

  // A built-in is not the user's to remove.
  w->Selector()->setCurrentIndex(2);
  menu = w->SourceMenu()->ShowMenu(QPoint(4, 4));
  EXPECT_FALSE(MenuAction(menu, Utf("删除来源"))->isEnabled());
  menu->close();
  w.confirmations.clear();
  w->RemoveChosenSource();
  EXPECT_TRUE(w.confirmations.empty());
}

TEST(AddSource, FetchFailuresAndCancelAreShownInWords) {
  Site().Serve("/add/empty.html", "<html><body><p>没有列表</p></body></html>", 200, kUtf8Html);
  AddSourceWindow w;
  AddSourceDialog* dialog = w.OpenDialog();

  dialog->Address()->setText(QStringLiteral("ftp://127.0.0.1/x"));
  dialog->Fetch();
  EXPECT_FALSE(dialog->Fetching());
  EXPECT_TRUE(dialog->Status()->text().contains(QStringLiteral("http://")));

  FetchTyped(dialog, Site().Root() + "/add/missing.html");
  EXPECT_TRUE(dialog->Status()->text().startsWith(Utf("获取失败：")));
  EXPECT_TRUE(
      dialog->Status()->text().contains(Utf("网站回答了 HTTP 404：这个页面不存在，请检查网址")))
      << dialog->Status()->text().toStdString();
  EXPECT_FALSE(dialog->SaveButton()->isEnabled());

  FetchTyped(dialog, Site().Root() + "/add/empty.html");
  EXPECT_EQ(dialog->Lists()->count(), 0);
  EXPECT_TRUE(dialog->Status()->text().contains(Utf("没有找到链接列表")));

  // A page that never comes: the busy bar shows, 取消 stops the download itself.
  testing::FaultServer silent(testing::Fault::kNeverAnswers,
                              [](const std::string&) { return std::string_view(); });
  dialog->Address()->setText(QString::fromStdString(silent.Url("/slow.html")));
  dialog->Fetch();
  ASSERT_TRUE(dialog->Fetching());
  ASSERT_TRUE(WaitUntil([&] { return silent.Requests() == 1; }));
  EXPECT_TRUE(dialog->Busy()->isVisible());
  EXPECT_FALSE(dialog->FetchButton()->isEnabled());
  ASSERT_TRUE(dialog->CancelButton()->isEnabled());
  QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->Fetching());
  EXPECT_FALSE(dialog->Busy()->isVisible());
  EXPECT_EQ(dialog->Status()->text(), Utf("已取消。"));
  EXPECT_TRUE(silent.WaitForClientCloses(1, std::chrono::seconds(10)));
  EXPECT_TRUE(WaitUntil([&] { return w->Gate()->RunsInProgress() == 0; }));

  // Closing the dialog during a fetch drops it the same way.
  dialog->Fetch();
  ASSERT_TRUE(WaitUntil([&] { return silent.Requests() == 2; }));
  dialog->reject();
  EXPECT_TRUE(silent.WaitForClientCloses(2, std::chrono::seconds(10)));
  EXPECT_TRUE(
      WaitUntil([&] { return w->AddDialog() == nullptr && w->Gate()->RunsInProgress() == 0; }));
}

TEST(AddSource, AFileThatCannotBeWrittenIsReportedAndNothingIsLost) {
  Site().Serve("/add/tabs.html", kTabsPage, 200, kUtf8Html);
  const std::string mine = "# read-only on purpose\n";
  AddSourceWindow w(&mine);
  std::filesystem::permissions(w.file.toStdString(), std::filesystem::perms::owner_read);
  AddSourceDialog* dialog = w.OpenDialog();
  FetchTyped(dialog, Site().Root() + "/add/tabs.html");

  // A name already listed, another source's slug, a number or "all" is refused before anything
  // is written.
  for (const char* taken : {"爱Q生活网（QB活动）", "iqshw-qb", "42", "all"}) {
    dialog->Name()->setText(Utf(taken));
    dialog->Save();
    EXPECT_TRUE(dialog->Status()->text().contains(Utf("请换一个名称"))) << taken;
    EXPECT_EQ(w->AddDialog(), dialog) << taken;
  }

  dialog->Name()->setText(Utf("新来源"));
  dialog->Save();
  EXPECT_TRUE(dialog->Status()->text().startsWith(Utf("保存失败，来源文件没有改动：")));
  EXPECT_TRUE(dialog->Status()->text().contains(QStringLiteral("read-only")))
      << dialog->Status()->text().toStdString();
  EXPECT_EQ(w->AddDialog(), dialog);  // still open with everything the user entered
  EXPECT_EQ(dialog->Name()->text(), Utf("新来源"));
  EXPECT_EQ(Read(w.file), mine);
  EXPECT_EQ(w.Entries().size(), 8u);
  EXPECT_EQ(w->Selector()->CurrentEntry(), 0);
}

}  // namespace
}  // namespace harvester
